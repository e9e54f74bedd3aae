#include "frontend/app/Frontend.h"

#include "frontend/app/EntryDocument.h"
#include "frontend/app/StartupSpinner.h"
#include "frontend/app/Theme.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Page.h"

namespace kestrova {

struct Frontend::Impl {
  explicit Impl(FrontendOptions options)
      : local(options.dataDir), page(std::make_unique<StartupSpinner>()) {}
  LocalStore local;
  Page page;
};

Frontend::Frontend(FrontendOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Frontend::~Frontend() = default;

void Frontend::connect(PageChannel& page) { impl_->page.connect(page); }
void Frontend::disconnect() { impl_->page.disconnect(); }
void Frontend::receive(std::string_view message) { impl_->page.receive(message); }

std::string Frontend::entryDocument(std::string_view indexHtml) const {
  return kestrova::entryDocument(indexHtml, storedDarkMode(impl_->local.getItem("theme-storage")));
}

}  // namespace kestrova
