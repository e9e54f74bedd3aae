/*
 * Builds the stores, the page and the link opener as one object graph and forwards the host's
 * calls to it. Page messages go to Page and addresses to LinkOpener, which shares the page's Ui
 * and Router. The stores share one LocalStore and one BackendClient by reference, so construction
 * order matters.
 */
#include "frontend/app/Frontend.h"

#include "frontend/app/EntryDocument.h"
#include "frontend/app/LinkOpener.h"
#include "frontend/app/MakeRoot.h"
#include "frontend/app/Theme.h"
#include "frontend/backend/BackendClient.h"
#include "frontend/backend/CurlTransport.h"
#include "frontend/backend/LocalStoreKeyValues.h"
#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/FileWatch.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Page.h"
#include "frontend/runtime/Watch.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/PendingPayments.h"
#include "frontend/stores/ProgressOutbox.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"

namespace kestrova {

// Members are built in declaration order, whatever the initialiser list says, and destroyed in
// reverse. Each must stay below those it is given, so the links, the page and the downloads watch
// go before the stores they use.
struct Frontend::Impl {
  explicit Impl(const FrontendOptions& options)
      : local(options.dataDir),
        localWatch(Loop::current(), local.file(), [this] { local.reload(); }),
        backend(Settings::current(), std::make_shared<CurlTransport>(),
                std::make_shared<LocalStoreKeyValues>(local), beastWebSockets()),
        session(backend),
        theme(local),
        ui(local),
        notifications(backend),
        courses(backend),
        connectivity(backend),
        payments(backend, local, session, courses, connectivity),
        outbox(local, session, courses, connectivity),
        downloads(options.dataDir / "downloads"),
        // Each student sees their own downloads; a sign-out keeps them.
        downloadsOwner([this] {
          // With nobody signed in, the download store is opened with no owner.
          const auto& user = session.user();
          downloads.open(user ? std::optional(user->id) : std::nullopt);
        }),
        page(makeRoot(AppContext{backend, local, session, theme, ui, notifications, courses,
                                 connectivity, payments, outbox, &downloads})),
        links(backend, session, page.ui(), page.router()),
        desktopDark(startsDark(std::nullopt, options.desktop)) {
    // Runs in the body because desktopDark is the last member to be set. The page's root exists by
    // now, but no channel can be connected before the constructor returns.
    theme.followDesktop(desktopDark);
  }

  LocalStore local;
  // Another window over the same data folder writes the same file: what it
  // changes reaches this window's stores through the watch.
  FileWatch localWatch;
  BackendClient backend;
  SessionStore session;
  ThemeStore theme;
  UiStore ui;
  NotificationStore notifications;
  // Kept across sign-out: every screen reloads what it shows when it opens.
  CourseStore courses;
  ConnectivityStore connectivity;
  PendingPayments payments;
  ProgressOutbox outbox;
  downloads::DownloadStore downloads;
  Watch downloadsOwner;
  Page page;
  LinkOpener links;
  // The desktop's verdict without any stored choice, fixed at construction; entryDocument falls
  // back to it.
  bool desktopDark;
};

Frontend::Frontend(FrontendOptions options) : impl_(std::make_unique<Impl>(options)) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
Frontend::~Frontend() = default;

void Frontend::connect(PageChannel& page) {
  impl_->page.connect(page);
}
void Frontend::disconnect() {
  impl_->page.disconnect();
}
void Frontend::receive(std::string_view message) {
  impl_->page.receive(message);
}

void Frontend::openAddress(std::string_view address) {
  impl_->links.open(address);
}

std::string Frontend::entryDocument(std::string_view indexHtml) const {
  // Read on each call, so a choice stored since the start counts. A stored light theme is a value
  // as well, and value_or does not replace it with the desktop's.
  const auto stored = storedDarkMode(impl_->local.getItem(ThemeStore::kKey));
  // The qualification is needed: the member of the same name hides the free function.
  return kestrova::entryDocument(indexHtml, stored.value_or(impl_->desktopDark));
}

}  // namespace kestrova
