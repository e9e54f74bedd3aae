#include "frontend/app/Routes.h"

#include <algorithm>
#include <array>

#include "frontend/app/PlaceholderScreen.h"
#include "frontend/screens/account/LoginScreen.h"
#include "frontend/screens/account/OnboardingScreen.h"
#include "frontend/screens/account/ResetPasswordScreen.h"
#include "frontend/screens/account/SetNewPasswordScreen.h"
#include "frontend/screens/account/SignUpScreen.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "frontend/screens/catalog/CourseListScreen.h"
#include "frontend/screens/catalog/MyCoursesScreen.h"
#include "frontend/screens/learning/AnalyticsScreen.h"
#include "frontend/screens/learning/CertificatesScreen.h"
#include "frontend/screens/learning/AttachmentViewerScreen.h"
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

Element placeholder(const AppContext& app, HeaderOptions header) {
  return component<PlaceholderScreen>(app, std::move(header));
}

template <class Screen>
Element screen(const AppContext& app) {
  return component<Screen>(app);
}

constexpr auto kSidebar = Layout::SidebarFrame;
constexpr auto kFull = Layout::FullWindow;

const std::array kSignedIn{
    Route{"/dashboard", kSidebar, screen<DashboardScreen>},
    Route{"/courses", kSidebar, screen<CourseListScreen>},
    Route{"/mycourses", kSidebar, screen<MyCoursesScreen>},
    Route{"/profile", kSidebar,
          [](const AppContext& a) {
            return placeholder(
                a, {.title = "Profile", .subtitle = "Manage your account", .showStreak = false});
          }},
    Route{"/coursedetails", kSidebar, screen<CourseDetailsScreen>},
    Route{"/editprofile", kSidebar,
          [](const AppContext& a) {
            return placeholder(a, {.title = "Edit Profile", .showBack = true});
          }},
    Route{"/faq", kSidebar,
          [](const AppContext& a) { return placeholder(a, {.title = "FAQ", .showBack = true}); }},
    Route{"/help", kSidebar,
          [](const AppContext& a) { return placeholder(a, {.title = "Help", .showBack = true}); }},
    Route{"/privacypolicy", kSidebar,
          [](const AppContext& a) {
            return placeholder(a, {.title = "Privacy Policy", .showBack = true});
          }},
    Route{"/termsofservice", kSidebar,
          [](const AppContext& a) {
            return placeholder(a, {.title = "Terms of Service", .showBack = true});
          }},
    Route{"/aboutus", kSidebar,
          [](const AppContext& a) {
            return placeholder(a, {.title = "About Us", .showBack = true});
          }},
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

const std::array kSignedOut{
    Route{"/login", kFull, screen<LoginScreen>},
    Route{"/signup", kFull, screen<SignUpScreen>},
    Route{"/resetpassword", kFull, screen<ResetPasswordScreen>},
    Route{"/onboarding", kFull, screen<OnboardingScreen>},
    Route{"/aboutus", kFull,
          [](const AppContext& a) {
            return placeholder(a, {.title = "About Us", .showBack = true});
          }},
    Route{"/termsofservice", kFull,
          [](const AppContext& a) {
            return placeholder(a, {.title = "Terms of Service", .showBack = true});
          }},
    Route{"/privacypolicy", kFull,
          [](const AppContext& a) {
            return placeholder(a, {.title = "Privacy Policy", .showBack = true});
          }},
};

const Route* find(std::span<const Route> routes, std::string_view path) {
  auto it = std::find_if(routes.begin(), routes.end(),
                         [&](const Route& r) { return r.path == path; });
  return it == routes.end() ? nullptr : &*it;
}

}  // namespace

std::span<const Route> signedInRoutes() { return kSignedIn; }
std::span<const Route> signedOutRoutes() { return kSignedOut; }

Resolution resolveRoute(bool signedIn, std::string_view path) {
  if (signedIn) {
    if (auto* route = find(kSignedIn, path)) return {route, std::nullopt};
    return {find(kSignedIn, "/dashboard"), "/dashboard"};
  }
  if (auto* route = find(kSignedOut, path)) return {route, std::nullopt};
  return {find(kSignedOut, "/login"), std::nullopt};
}

}  // namespace kestrova
