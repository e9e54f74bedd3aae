#pragma once

namespace kestrova {

class BackendClient;
class LocalStore;
class SessionStore;
class ThemeStore;
class UiStore;
class NotificationStore;
class CourseStore;
class ConnectivityStore;
class PendingPayments;
class ProgressOutbox;
namespace downloads {
class DownloadStore;
}

// The shared objects of the front end, created once at start and living
// until the program ends. Screens receive it when the route table makes them
// and keep it by value (it only holds references).
struct AppContext {
  BackendClient& backend;
  LocalStore& local;
  SessionStore& session;
  ThemeStore& theme;
  UiStore& ui;
  NotificationStore& notifications;
  CourseStore& courses;
  ConnectivityStore& connectivity;
  PendingPayments& payments;
  ProgressOutbox& outbox;
  // The student's downloaded lessons; absent where a program or test has none.
  downloads::DownloadStore* downloads = nullptr;
};

}  // namespace kestrova
