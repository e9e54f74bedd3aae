/*
 * Maps an address path to the screen and layout that Root draws, from one table for signed-in
 * students and another for signed-out ones. resolveRoute picks the table, looks for an exact path
 * and falls back to a default screen, so its caller gets a route for any path. Root calls it both
 * to draw and to move the address, which keeps the two in step.
 */
#include "frontend/app/Routes.h"

#include <algorithm>
#include <array>
#include <span>

#include "frontend/screens/account/AboutScreen.h"
#include "frontend/screens/account/EditProfileScreen.h"
#include "frontend/screens/account/FaqScreen.h"
#include "frontend/screens/account/HelpScreen.h"
#include "frontend/screens/account/LegalScreen.h"
#include "frontend/screens/account/LoginScreen.h"
#include "frontend/screens/account/OnboardingScreen.h"
#include "frontend/screens/account/ProfileScreen.h"
#include "frontend/screens/account/ResetPasswordScreen.h"
#include "frontend/screens/account/SetNewPasswordScreen.h"
#include "frontend/screens/account/SignUpScreen.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "frontend/screens/catalog/CourseListScreen.h"
#include "frontend/screens/catalog/MyCoursesScreen.h"
#include "frontend/screens/learning/AnalyticsScreen.h"
#include "frontend/screens/learning/AttachmentViewerScreen.h"
#include "frontend/screens/learning/CertificatesScreen.h"
#include "frontend/screens/learning/ChapterPlayerScreen.h"
#include "frontend/screens/learning/DashboardScreen.h"
#include "frontend/screens/purchases/CouponsScreen.h"
#include "frontend/screens/purchases/PaymentsScreen.h"
#include "frontend/screens/purchases/PurchaseScreen.h"
#include "frontend/screens/support/ChatScreen.h"
#include "frontend/screens/support/NotificationsScreen.h"
#include "frontend/screens/support/SupportTicketsScreen.h"

namespace kestrova {
namespace {

// Gives screens built from the context alone a common function shape, so that a table entry can
// name one directly.
template <class Screen>
Element screen(const AppContext& app) {
  return component<Screen>(app);
}

// The legal pages share one screen and differ in the document passed by pointer. That extra
// argument is why they cannot use the template above.
Element privacy(const AppContext& app) {
  return component<LegalScreen>(app, &privacyPolicy());
}
Element terms(const AppContext& app) {
  return component<LegalScreen>(app, &termsOfService());
}

constexpr auto kSidebar = Layout::SidebarFrame;
constexpr auto kFull = Layout::FullWindow;

// "/dashboard" must stay listed: resolveRoute falls back to it without checking for null, and Root
// dereferences the result. Paths are unique within the table, so the order of entries does not
// affect the lookup.
const std::array kSignedIn{
    Route{"/dashboard", kSidebar, screen<DashboardScreen>},
    Route{"/courses", kSidebar, screen<CourseListScreen>},
    Route{"/mycourses", kSidebar, screen<MyCoursesScreen>},
    Route{"/profile", kSidebar, screen<ProfileScreen>},
    Route{"/coursedetails", kSidebar, screen<CourseDetailsScreen>},
    Route{"/editprofile", kSidebar, screen<EditProfileScreen>},
    Route{"/faq", kSidebar, screen<FaqScreen>},
    Route{"/help", kSidebar, screen<HelpScreen>},
    Route{"/privacypolicy", kSidebar, privacy},
    Route{"/termsofservice", kSidebar, terms},
    Route{"/aboutus", kSidebar, screen<AboutScreen>},
    Route{"/certificates", kSidebar, screen<CertificatesScreen>},
    Route{"/chatdetail", kSidebar, screen<ChatScreen>},
    Route{"/coupons", kSidebar, screen<CouponsScreen>},
    Route{"/myanalytics", kSidebar, screen<AnalyticsScreen>},
    Route{"/mypayments", kSidebar, screen<PaymentsScreen>},
    Route{"/notifications", kSidebar, screen<NotificationsScreen>},
    Route{"/supporttickets", kSidebar, screen<SupportTicketsScreen>},
    Route{"/resetpassword", kSidebar, screen<ResetPasswordScreen>},
    // A password-reset link's recovery session has signed the student in.
    Route{"/setnewpassword", kFull, screen<SetNewPasswordScreen>},
    Route{"/chapterplayer", kFull, screen<learning::ChapterPlayerScreen>},
    Route{"/attachmentviewer", kFull, screen<learning::AttachmentViewerScreen>},
    Route{"/purchase", kFull, screen<PurchaseScreen>},
};

// "/login" must stay listed for the same reason. Paths found in both tables, such as "/aboutus",
// fill the window here but sit beside the sidebar when signed in.
const std::array kSignedOut{
    Route{"/login", kFull, screen<LoginScreen>},
    Route{"/signup", kFull, screen<SignUpScreen>},
    Route{"/resetpassword", kFull, screen<ResetPasswordScreen>},
    Route{"/onboarding", kFull, screen<OnboardingScreen>},
    Route{"/aboutus", kFull, screen<AboutScreen>},
    Route{"/termsofservice", kFull, terms},
    Route{"/privacypolicy", kFull, privacy},
};

// The match is exact, so "/courses/" does not find "/courses". The pointer leads into the table
// itself and stays good after the span is gone, as the tables last as long as the program.
const Route* find(std::span<const Route> routes, std::string_view path) {
  auto it =
      std::find_if(routes.begin(), routes.end(), [&](const Route& r) { return r.path == path; });
  return it == routes.end() ? nullptr : &*it;
}

}  // namespace

Resolution resolveRoute(bool signedIn, std::string_view path) {
  if (signedIn) {
    if (auto* route = find(kSignedIn, path)) return {route, std::nullopt};
    // The second value asks the caller to change the address as well: a signed-in student at "/"
    // gets the dashboard drawn, and Root then replaces the address with "/dashboard".
    return {find(kSignedIn, "/dashboard"), "/dashboard"};
  }
  if (auto* route = find(kSignedOut, path)) return {route, std::nullopt};
  // No replacement is given, so the address is kept under the login screen. Signed out at
  // "/profile", the student sees the login form, and once signed in the same path resolves to the
  // profile. Root itself sends the address to "/login" when a sign-out happens while it is
  // running.
  return {find(kSignedOut, "/login"), std::nullopt};
}

}  // namespace kestrova
