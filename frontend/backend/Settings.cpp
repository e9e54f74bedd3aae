#include "frontend/backend/Settings.h"

#include <cstdlib>
#include <map>

#include "frontend/backend/SettingsFile.h"

namespace kestrova {

namespace {

// The three connection settings may also come from the user's settings file
// (SettingsFile.h), so an installed program can be pointed at a hosted backend.
// A development build's environment wins over that file, which wins over what
// the program was built with.
std::string connectionSetting(const std::map<std::string, std::string>& file,
                              const std::string& key, const char* variable, const char* builtIn) {
#if KESTROVA_SETTINGS_FROM_ENVIRONMENT
  if (const char* value = std::getenv(variable); value && *value) return value;
#else
  (void)variable;
#endif
  if (auto found = file.find(key); found != file.end() && !found->second.empty())
    return found->second;
  return builtIn;
}

std::string withTrailingSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

Settings build() {
  const auto file = readUserSettingsFile();
  Settings s;
  s.SupabaseUrl = withoutTrailingSlash(
      connectionSetting(file, "SupabaseUrl", "KESTROVA_SUPABASE_URL", KESTROVA_SUPABASE_URL));
  s.SupabaseKey =
      connectionSetting(file, "SupabaseKey", "KESTROVA_SUPABASE_KEY", KESTROVA_SUPABASE_KEY);
  s.ApiBaseUrl = withTrailingSlash(
      connectionSetting(file, "ApiBaseUrl", "KESTROVA_API_BASE_URL", KESTROVA_API_BASE_URL));
  s.RazorpayCheckoutUrl =
      connectionSetting(file, "RazorpayCheckoutUrl", "KESTROVA_RAZORPAY_CHECKOUT_URL",
                        KESTROVA_RAZORPAY_CHECKOUT_URL);
  s.AvatarServiceUrl = "https://api.dicebear.com/";
  s.NameAvatarServiceUrl = "https://ui-avatars.com/api/";
  s.CoursePlaceholderImageUrl =
      "https://images.unsplash.com/photo-1516321318423-f06f85e504b3?w=800&q=80";
  s.CoursePageBaseUrl = "https://kestrova.app/courses/";
  s.LogoUrl = "https://kestrova.app/logo.png";
  s.SupportEmail = "support@kestrova.app";
  s.SupportPhone = "+91 80000 00000";
  s.WebsiteUrl = "https://kestrova.app";
  // One line per "\n": the company, the street, the city with its country.
  s.OfficeAddress =
      "Kestrova Learning Pvt. Ltd.\n4th Floor, 80 Feet Road, Koramangala\n"
      "Bengaluru, Karnataka 560034, India";
  s.MakerName = "Tallowfen";
  s.ContactPerson = "Kestrova Support Team";
  return s;
}

// The host of an http(s)/ws(s) address, without port or credentials.
std::string hostOf(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  auto end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

const Settings& Settings::current() {
  static const Settings settings = build();
  return settings;
}

std::string Settings::projectReference() const {
  auto host = hostOf(SupabaseUrl);
  return host.substr(0, host.find('.'));
}

}  // namespace kestrova
