#include "frontend/backend/Settings.h"

#include <cstdlib>

namespace kestrova {

namespace {

std::string fromEnvironment(const char* name, const char* builtIn) {
#if KESTROVA_SETTINGS_FROM_ENVIRONMENT
  if (const char* value = std::getenv(name); value && *value) return value;
#else
  (void)name;
#endif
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
  Settings s;
  s.SupabaseUrl =
      withoutTrailingSlash(fromEnvironment("KESTROVA_SUPABASE_URL", KESTROVA_SUPABASE_URL));
  s.SupabaseKey = fromEnvironment("KESTROVA_SUPABASE_KEY", KESTROVA_SUPABASE_KEY);
  s.ApiBaseUrl = withTrailingSlash(fromEnvironment("KESTROVA_API_BASE_URL", KESTROVA_API_BASE_URL));
  s.AvatarServiceUrl = "https://api.dicebear.com/";
  s.NameAvatarServiceUrl = "https://ui-avatars.com/api/";
  s.CoursePlaceholderImageUrl =
      "https://images.unsplash.com/photo-1516321318423-f06f85e504b3?w=800&q=80";
  s.CoursePageBaseUrl = "https://kestrova.app/courses/";
  s.LogoUrl = "https://kestrova.app/logo.png";
  s.SupportEmail = "support@kestrova.app";
  s.SupportPhone = "+91 80000 00000";
  s.WebsiteUrl = "https://kestrova.app";
  s.OfficeAddress = "Kestrova Learning, Bengaluru, Karnataka, India";
  s.MakerName = "Tallowfen";
  s.ContactPerson = "Kestrova Support Team";
  return s;
}

}  // namespace

const Settings& Settings::current() {
  static const Settings settings = build();
  return settings;
}

std::string hostOf(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

std::string Settings::projectReference() const {
  auto host = hostOf(SupabaseUrl);
  return host.substr(0, host.find('.'));
}

}  // namespace kestrova
