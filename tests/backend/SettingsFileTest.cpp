#include "frontend/backend/SettingsFile.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Values = std::map<std::string, std::string>;

struct ParseCase {
  const char* name;
  const char* text;
  Values expected;
};

class ParseSettingsFile : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsFile, ReadsTheConnectionSettings) {
  EXPECT_EQ(parseSettingsFile(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsFile,
    testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"all_three",
                  "SupabaseUrl = https://abcd.supabase.co\nSupabaseKey=anon\nApiBaseUrl = "
                  "https://api.example.org/\n",
                  {{"SupabaseUrl", "https://abcd.supabase.co"},
                   {"SupabaseKey", "anon"},
                   {"ApiBaseUrl", "https://api.example.org/"}}},
        ParseCase{"blanks_and_crlf",
                  "  \tSupabaseUrl\t=  http://h:1  \r\n\r\n",
                  {{"SupabaseUrl", "http://h:1"}}},
        ParseCase{"comments",
                  "# SupabaseUrl = a\n; SupabaseKey = b\nApiBaseUrl = c",
                  {{"ApiBaseUrl", "c"}}},
        ParseCase{
            "unknown_keys_and_junk", "LogoUrl = x\nsupabaseurl = y\nno equals sign\n= z\n", {}},
        ParseCase{"value_keeps_its_equals_signs", "SupabaseKey = a=b=", {{"SupabaseKey", "a=b="}}},
        ParseCase{"later_line_wins",
                  "SupabaseUrl = first\nSupabaseUrl = second\n",
                  {{"SupabaseUrl", "second"}}},
        ParseCase{"empty_value_is_kept_as_empty", "SupabaseUrl =\n", {{"SupabaseUrl", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  const char* xdgConfigHome;
  const char* home;
  const char* expected;
};

class SettingsFilePath : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFilePath, FollowsTheXdgConfigFolder) {
  const auto& c = GetParam();
  EXPECT_EQ(settingsFilePath(c.xdgConfigHome, c.home), std::filesystem::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFilePath,
    testing::Values(
        PathCase{"xdg_config_home", "/cfg", "/home/u", "/cfg/kestrova/settings.ini"},
        PathCase{"unset_uses_home", nullptr, "/home/u", "/home/u/.config/kestrova/settings.ini"},
        PathCase{"empty_uses_home", "", "/home/u", "/home/u/.config/kestrova/settings.ini"},
        PathCase{"relative_is_ignored", "cfg", "/home/u", "/home/u/.config/kestrova/settings.ini"},
        PathCase{"no_folder_at_all", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
