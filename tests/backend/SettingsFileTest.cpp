/*
 * Feeds settings texts to the parser and compares both the values it accepts and its report on the
 * lines it ignores, then checks the documented example file and the choice of the settings path. A
 * bad line costs only itself: the parser reports it and goes on with the next.
 */
#include "frontend/backend/SettingsFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

using Values = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// One settings text with its full expected outcome. Both parts are compared exactly, so an extra
// value or an extra report fails the case.
struct ParseCase {
  const char* name;
  const char* text;
  Values expected;
  // Empty unless given, so the shorter cases also assert that no line was reported.
  Lines ignored = {};
};

class ParseSettingsFile : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsFile, ReadsTheConnectionSettingsAndNamesEveryLineItIgnores) {
  auto reading = parseSettingsFile(GetParam().text);
  EXPECT_EQ(reading.values, GetParam().expected);
  EXPECT_EQ(reading.ignored, GetParam().ignored);
}

// A line is split at its first equals sign, so "SupabaseKey = a=b=" keeps the value a=b=. Blanks
// and the carriage return around keys and values are trimmed, and key names are case-sensitive.
// Plain http is accepted only for this computer, as with localhost or [::1]. A rejected line
// leaves its key unset, and reports count lines from 1. Text encoding is checked line by line, so
// a valid line after a broken one still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsFile,
    testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"all_four",
                  "SupabaseUrl = https://abcd.supabase.co\nSupabaseKey=anon\nApiBaseUrl = "
                  "https://api.example.org/\nRazorpayCheckoutUrl = "
                  "https://checkout.razorpay.com/v1/checkout.js\n",
                  {{"SupabaseUrl", "https://abcd.supabase.co"},
                   {"SupabaseKey", "anon"},
                   {"ApiBaseUrl", "https://api.example.org/"},
                   {"RazorpayCheckoutUrl", "https://checkout.razorpay.com/v1/checkout.js"}}},
        ParseCase{"blanks_and_crlf",
                  "  \tSupabaseUrl\t=  http://127.0.0.1:1  \r\n\r\n",
                  {{"SupabaseUrl", "http://127.0.0.1:1"}}},
        ParseCase{"comments",
                  "# SupabaseUrl = a\n; SupabaseKey = b\nSupabaseKey = c",
                  {{"SupabaseKey", "c"}}},
        ParseCase{"value_keeps_its_equals_signs", "SupabaseKey = a=b=", {{"SupabaseKey", "a=b="}}},
        ParseCase{"later_line_wins",
                  "SupabaseKey = first\nSupabaseKey = second\n",
                  {{"SupabaseKey", "second"}}},
        ParseCase{
            "plain_http_to_this_computer",
            "SupabaseUrl = http://localhost:54321\nApiBaseUrl = http://[::1]:9/api/\n",
            {{"SupabaseUrl", "http://localhost:54321"}, {"ApiBaseUrl", "http://[::1]:9/api/"}}},
        ParseCase{"unknown_keys_and_junk",
                  "LogoUrl = x\nsupabaseurl = y\nno equals sign\n= z\n",
                  {},
                  {"line 1: unknown setting \"LogoUrl\"", "line 2: unknown setting \"supabaseurl\"",
                   "line 3: not a \"Key = value\" line", "line 4: unknown setting \"\""}},
        ParseCase{"missing_value", "SupabaseUrl =\n", {}, {"line 1: SupabaseUrl has no value"}},
        ParseCase{"bad_addresses_keep_the_built_in_value",
                  "SupabaseUrl = abcd.supabase.co\nApiBaseUrl = http://api.example.org/\n"
                  "RazorpayCheckoutUrl = /v1/checkout.js\nSupabaseUrl = https:///x\n",
                  {},
                  {"line 1: SupabaseUrl is not an absolute http or https address",
                   "line 2: ApiBaseUrl is plain http to another computer; use https",
                   "line 3: RazorpayCheckoutUrl is not an absolute http or https address",
                   "line 4: SupabaseUrl has no host"}},
        ParseCase{"not_utf8",
                  "SupabaseKey = caf\xe9\nApiBaseUrl = https://api.example.org/\n",
                  {{"ApiBaseUrl", "https://api.example.org/"}},
                  {"line 1: not UTF-8 text"}},
        ParseCase{"overlong_and_surrogate_utf8",
                  "SupabaseKey = \xc0\xaf\nSupabaseKey = \xed\xa0\x80\nSupabaseKey = \xe2\x82\xac",
                  {{"SupabaseKey", "\xe2\x82\xac"}},
                  {"line 1: not UTF-8 text", "line 2: not UTF-8 text"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the example in step with the parser: a renamed or misspelt key in it would show up as an
// ignored line.
TEST(ExampleSettingsFile, EveryLineItDocumentsIsUsed) {
  std::ifstream file(KESTROVA_EXAMPLE_SETTINGS);
  // A missing file would otherwise read as empty text; the path is printed to help find the cause.
  ASSERT_TRUE(file) << KESTROVA_EXAMPLE_SETTINGS;
  std::ostringstream text;
  text << file.rdbuf();
  auto reading = parseSettingsFile(text.str());
  EXPECT_EQ(reading.ignored, Lines{});
  // The values are held by key, so four means four different settings and a repeated one would not
  // count twice.
  EXPECT_EQ(reading.values.size(), 4u);
}

// For the two folder inputs nullptr stands for an unset variable and "" for one set to nothing;
// the path function must accept both.
struct PathCase {
  const char* name;
  const char* xdgConfigHome;
  const char* home;
  const char* expected;
};

class SettingsFilePath : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFilePath, FollowsTheXdgConfigFolder) {
  const auto& c = GetParam();
  // Compared as paths, and takes both variables as arguments so the test need not change the
  // process environment.
  EXPECT_EQ(settingsFilePath(c.xdgConfigHome, c.home), std::filesystem::path(c.expected));
}

// Only an absolute XDG folder is used: "/cfg" gives /cfg/kestrova/settings.ini, while "cfg", ""
// and nullptr fall back to .config below the home folder. With neither folder the result is an
// empty path.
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
