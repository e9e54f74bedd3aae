/*
 * Checks the player's stand-alone rules with tables of inputs and expected results: which key
 * press asks for which command, how playback speeds step, which text passes as WebVTT, and where
 * captions are looked for. The functions take and return plain values, so no page, store or server
 * is set up.
 */
#include <gtest/gtest.h>

#include "frontend/screens/learning/Captions.h"
#include "frontend/screens/learning/PlayerKeys.h"

namespace kestrova::learning {
namespace {

TEST(PlayerKeys, EachKeyAsksForItsAction) {
  using C = PlayerCommand;
  // The first flag after the key is Shift and the second is Ctrl. Digits jump to tenths of the
  // video, so "4" gives 0.4. An empty action means that the press is not the player's and is left
  // to others.
  struct Case {
    KeyPress press;
    std::optional<PlayerKeyAction> action;
  } cases[] = {
      {{" "}, PlayerKeyAction{C::TogglePlay}},
      {{"k"}, PlayerKeyAction{C::TogglePlay}},
      {{"K", true}, PlayerKeyAction{C::TogglePlay}},
      {{"ArrowLeft"}, PlayerKeyAction{C::SeekBy, -5}},
      {{"ArrowRight"}, PlayerKeyAction{C::SeekBy, 5}},
      {{"j"}, PlayerKeyAction{C::SeekBy, -10}},
      {{"l"}, PlayerKeyAction{C::SeekBy, 10}},
      {{"ArrowUp"}, PlayerKeyAction{C::VolumeBy, 0.1}},
      {{"ArrowDown"}, PlayerKeyAction{C::VolumeBy, -0.1}},
      {{"m"}, PlayerKeyAction{C::ToggleMute}},
      {{"f"}, PlayerKeyAction{C::FullScreen}},
      {{"0"}, PlayerKeyAction{C::JumpTo, 0}},
      {{"4"}, PlayerKeyAction{C::JumpTo, 0.4}},
      {{"9"}, PlayerKeyAction{C::JumpTo, 0.9}},
      {{">", true}, PlayerKeyAction{C::RateBy, 1}},
      {{"<", true}, PlayerKeyAction{C::RateBy, -1}},
      {{".", true}, PlayerKeyAction{C::RateBy, 1}},  // layouts that report the unshifted key
      {{"."}, std::nullopt},
      {{"?", true}, PlayerKeyAction{C::ShowKeys}},
      // Ctrl+K is the search; the program's and the system's keys pass.
      {{"k", false, true}, std::nullopt},
      {{"f", false, false, true}, std::nullopt},
      {{"l", false, false, false, true}, std::nullopt},
      {{"Tab"}, std::nullopt},
      {{"Enter"}, std::nullopt},
      {{"x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playerKeyAction(c.press), c.action) << "key " << c.press.key;
  }
}

TEST(PlayerKeys, SpeedsStepThroughTheOfferedOnesAndHoldAtTheEnds) {
  // The start is first moved to the nearest offered speed and then stepped: 1.3 counts as 1.25 and
  // one step up gives 1.5, while 9 counts as 2 and one step down gives 1.75. At 0.5 and 2 a
  // further step outwards changes nothing.
  struct Case {
    double from;
    int steps;
    double to;
    const char* label;
  } cases[] = {
      {1, 1, 1.25, "1.25×"},
      {1.25, 1, 1.5, "1.5×"},
      {1.75, 1, 2, "2×"},
      {2, 1, 2, "2×"},
      {1, -1, 0.75, "0.75×"},
      {0.75, -1, 0.5, "0.5×"},
      {0.5, -1, 0.5, "0.5×"},
      {1.3, 1, 1.5, "1.5×"},  // a stored odd value counts as the nearest
                              // offered one
      {9, -1, 1.75, "1.75×"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stepRate(c.from, c.steps), c.to) << c.from << " by " << c.steps;
    // The label belongs to the resulting speed, not to the starting one.
    EXPECT_EQ(rateLabel(c.to), c.label);
  }
  EXPECT_EQ(rateLabel(1), "1×");
  // Zero lies below the offered range and ends up at its lowest speed.
  EXPECT_EQ(nearestRate(0), 0.5);
}

TEST(Captions, OnlyWebVttWithinTheLimitIsHandedOn) {
  // Begins with the blank line that separates header and cues, so it can be joined directly to a
  // signature.
  const std::string cue = "\n\n00:00.000 --> 00:02.000\nHello\n";
  // Most rejected texts differ from a valid one in a single point. The oversized one is a correct
  // file with the full limit of bytes added, so only its length can rule it out.
  struct Case {
    std::string text;
    bool valid;
    const char* what;
  } cases[] = {
      {"WEBVTT" + cue, true, "minimal"},
      {"\xEF\xBB\xBFWEBVTT - Lesson one" + cue, true, "byte order mark and a header text"},
      {"WEBVTT\r\n\r\n1\r\n00:01:00.500 --> 01:02:03.250 align:start\r\nHi\r\n", true,
       "hours, cue id, settings, CRLF"},
      {"", false, "empty"},
      {"<!doctype html><html><body>Not found</body></html>", false, "an HTML error page"},
      {"WEBVTTX" + cue, false, "signature run on"},
      {"WEBVTT\n\nno cues at all\n", false, "no cue"},
      {"WEBVTT\n\n00:00 --> 00:02.000\nHi\n", false, "timestamp without milliseconds"},
      {"WEBVTT\n\n00:00.000 -> 00:02.000\n00:03.000 --> soon\n", false, "broken timing line"},
      {"WEBVTT" + cue + std::string(kCaptionMaxBytes, 'x'), false, "over the size limit"},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebVtt(c.text), c.valid) << c.what;
}

TEST(Captions, LookedForBesideTheVideoThenAmongTheAttachments) {
  // A null address or type stays null in the record; the cases below use both.
  auto attachment = [](Text url, Text type) {
    Attachment a;
    a.id = "a";
    a.file_url = std::move(url);
    a.file_type = std::move(type);
    return a;
  };
  // The second entry qualifies by its extension, despite the capitals and the query, and the third
  // by its type alone. The other three must not appear in any result.
  const std::vector<Attachment> attachments{
      attachment("https://cdn.test/notes.pdf", "pdf"),
      attachment("https://cdn.test/subs/Lesson.VTT?sig=1", std::nullopt),
      attachment("https://cdn.test/subs/plain", "text/vtt"),
      attachment(std::nullopt, "vtt"),               // locked: no address
      attachment("javascript:alert(1).vtt", "vtt"),  // not a web address
  };
  // The address beside the video swaps the file extension for "vtt" and keeps the query, so signed
  // parameters go along. With no file extension to swap there is no such address.
  struct Case {
    std::string video;
    std::vector<std::string> beside;
  } cases[] = {
      {"https://cdn.test/media/lesson.mp4", {"https://cdn.test/media/lesson.vtt"}},
      {"https://cdn.test/media/lesson.mp4?expires=1&signature=ab",
       {"https://cdn.test/media/lesson.vtt?expires=1&signature=ab"}},
      {"https://cdn.test/hls/intro.m3u8", {"https://cdn.test/hls/intro.vtt"}},
      {"https://youtu.be/abcdefgh", {}},  // no file name with an extension
      {"https://cdn.test", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The order matters: the address beside the video comes first, then the two attachments in
    // their own order. They are expected even when the video address is empty.
    auto expected = c.beside;
    expected.push_back("https://cdn.test/subs/Lesson.VTT?sig=1");
    expected.push_back("https://cdn.test/subs/plain");
    EXPECT_EQ(captionAddresses(c.video, attachments), expected) << c.video;
  }
}

}  // namespace
}  // namespace kestrova::learning
