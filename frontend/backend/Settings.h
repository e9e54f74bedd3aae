#pragma once

#include <string>

namespace kestrova {

// The front end's build-time settings. Values come from the build (CMake cache
// variables); a development build also accepts KESTROVA_-prefixed environment
// variables for the connection settings so one binary can be pointed at a
// test stack.
struct Settings {
  std::string SupabaseUrl;
  std::string SupabaseKey;
  std::string ApiBaseUrl;  // ends with '/': endpoint paths are appended to it
  // The Razorpay Checkout script the purchase screen loads into the page.
  std::string RazorpayCheckoutUrl;
  std::string AvatarServiceUrl;
  std::string NameAvatarServiceUrl;
  std::string CoursePlaceholderImageUrl;
  std::string CoursePageBaseUrl;
  std::string LogoUrl;
  std::string SupportEmail;
  std::string SupportPhone;
  std::string WebsiteUrl;
  std::string OfficeAddress;  // lines separated by "\n"
  std::string MakerName;
  std::string ContactPerson;

  // The settings of this build, with the environment overrides applied.
  static const Settings& current();

  // "abcd" for https://abcd.supabase.co, "127" for http://127.0.0.1:54321:
  // the first label of the host, as the official client names its storage key.
  std::string projectReference() const;
};

}  // namespace kestrova
