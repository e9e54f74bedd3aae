#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/app/AuthLink.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Watch.h"

namespace kestrova {

class BackendClient;
class Router;
class SessionStore;
class Ui;

// Follows the mailed sign-in and password-reset links the program is handed
// (at start, by a later start of the program, or through browser mode). A
// link's session is kept only once the Auth service recognises its access
// token, and replaces another signed-in student only when the student says
// so. A sign-in lands on the dashboard, a password reset on the form for the
// new password; a dead link is reported on the login screen's toast.
class LinkOpener {
 public:
  static constexpr const char* kNewPasswordPath = "/setnewpassword";

  LinkOpener(BackendClient& backend, SessionStore& session, Ui& ui, Router& router);
  LinkOpener(const LinkOpener&) = delete;
  LinkOpener& operator=(const LinkOpener&) = delete;

  // Any address; those not of the program's own link shapes are dropped with
  // one line on standard error.
  void open(std::string_view address);

 private:
  Task<void> follow(AuthLink link);
  void tell(std::string message);

  BackendClient& backend_;
  SessionStore& session_;
  Ui& ui_;
  Router& router_;
  // Links that arrive before the stored session has been restored wait for
  // it: whether another student is signed in is not known until then.
  std::vector<AuthLink> waiting_;
  Scope tasks_;
  Watch whenRestored_;
};

}  // namespace kestrova
