/*
 * Checks how a stored theme record becomes an optional dark flag, and how such a flag is written
 * into the entry page. The flag has three states: dark, light, and nothing readable, for which the
 * html tag stays unmarked.
 */
#include <gtest/gtest.h>

#include "frontend/app/EntryDocument.h"
#include "frontend/app/Theme.h"

namespace kestrova {
namespace {

TEST(StoredDarkMode, ReadsTheRecordLikeThePageBeforeItsFirstPaint) {
  // Text that parses as JSON but holds no boolean true counts as light: the string "true", an
  // absent field and an array all give false. An absent record and text that does not parse give
  // no value.
  struct Case {
    std::optional<std::string_view> record;
    std::optional<bool> dark;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {R"({"state":{"isDarkMode":true},"version":0})", true},
      {R"({"state":{"isDarkMode":false},"version":0})", false},
      {R"({"state":{"isDarkMode":"true"},"version":0})", false},
      {R"({"state":{}})", false},
      {R"([1,2])", false},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedDarkMode(c.record), c.dark) << c.record.value_or("(missing)");
  }
}

TEST(EntryDocument, MarksTheDocumentAndCarriesBothPalettes) {
  const std::string page =
      R"(<!doctype html><html lang="en"><head><link rel="stylesheet" href="/assets/index.css" /></head><body></body></html>)";

  auto dark = entryDocument(page, true);
  EXPECT_NE(dark.find(R"(<html class="dark" data-theme="dark" lang="en">)"), std::string::npos);
  EXPECT_NE(dark.find("--background:#f9fafb"), std::string::npos);
  EXPECT_NE(dark.find(":root.dark{color-scheme:dark;--primary:#3b82f6"), std::string::npos);
  // The frame's sheet follows the base sheet so that it wins the cascade.
  EXPECT_LT(dark.find("/assets/index.css"), dark.find("/assets/frame.css"));
  // Were the frame sheet absent, find would return npos, the largest value, and this comparison
  // would fail as well.
  EXPECT_LT(dark.find("/assets/frame.css"), dark.find("</head>"));

  EXPECT_NE(entryDocument(page, false).find(R"(<html data-theme="light" lang="en">)"),
            std::string::npos);
  EXPECT_NE(entryDocument(page, std::nullopt).find(R"(<html lang="en">)"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
