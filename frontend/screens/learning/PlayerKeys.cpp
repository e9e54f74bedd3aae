/*
 * Turns key presses into player actions and does the arithmetic on the offered speeds. Nothing
 * here touches the player or keeps state: the caller carries out the returned action. The speed
 * functions all work through an index into the speed table, which must stay sorted for stepping to
 * mean faster or slower.
 */
#include "frontend/screens/learning/PlayerKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace kestrova::learning {
namespace {

constexpr double kShortSeek = 5;
constexpr double kLongSeek = 10;
constexpr double kVolumeStep = 0.1;

std::size_t rateIndex(double rate) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < std::size(kPlaybackRates); ++i) {
    if (std::abs(kPlaybackRates[i] - rate) < std::abs(kPlaybackRates[best] - rate)) best = i;
  }
  return best;
}

// Text for the dialog only; a key changed in `playerKeyAction` must be changed here too. Ctrl + K
// is listed although that function leaves it alone.
constexpr std::array<ShortcutLine, 10> kLines{{
    {"Space or K", "Play or pause"},
    {"← / →", "Back or forward 5 seconds"},
    {"J / L", "Back or forward 10 seconds"},
    {"↑ / ↓", "Volume up or down"},
    {"M", "Mute or unmute"},
    {"F", "Full screen"},
    {"0 – 9", "Jump to that tenth of the video"},
    {"Shift + > / Shift + <", "Faster or slower"},
    {"?", "Show these shortcuts"},
    {"Ctrl + K", "Search courses"},
}};

}  // namespace

double nearestRate(double rate) {
  return kPlaybackRates[rateIndex(rate)];
}

double stepRate(double rate, int steps) {
  const auto last = static_cast<long>(std::size(kPlaybackRates)) - 1;
  // Signed arithmetic lets a step below index 0 become -1 and be clamped, where an unsigned index
  // would wrap. From 1.75 one step up gives 2, and another stays at 2.
  const long at = std::clamp(static_cast<long>(rateIndex(rate)) + steps, 0L, last);
  return kPlaybackRates[at];
}

std::string rateLabel(double rate) {
  // Two decimals at most, trailing zeros dropped: 0.75, 1.5, 2.
  std::string text = std::to_string(std::round(rate * 100) / 100);
  // The decimal point stops the trimming: "1.500000" becomes "1.5" and "2.000000" becomes "2.",
  // whose point goes next.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + "×";
}

std::optional<PlayerKeyAction> playerKeyAction(const KeyPress& press) {
  // Comes first, or Ctrl + K would be taken for play or pause.
  if (press.ctrl || press.alt || press.meta) return std::nullopt;
  const std::string& k = press.key;
  using C = PlayerCommand;
  if (k == " " || k == "k" || k == "K") return PlayerKeyAction{C::TogglePlay};
  if (k == "ArrowLeft") return PlayerKeyAction{C::SeekBy, -kShortSeek};
  if (k == "ArrowRight") return PlayerKeyAction{C::SeekBy, kShortSeek};
  if (k == "j" || k == "J") return PlayerKeyAction{C::SeekBy, -kLongSeek};
  if (k == "l" || k == "L") return PlayerKeyAction{C::SeekBy, kLongSeek};
  if (k == "ArrowUp") return PlayerKeyAction{C::VolumeBy, kVolumeStep};
  if (k == "ArrowDown") return PlayerKeyAction{C::VolumeBy, -kVolumeStep};
  if (k == "m" || k == "M") return PlayerKeyAction{C::ToggleMute};
  if (k == "f" || k == "F") return PlayerKeyAction{C::FullScreen};
  // The length test keeps an empty or multi-character key name out. "7" gives 0.7, and "0" the
  // start.
  if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
    return PlayerKeyAction{C::JumpTo, (k[0] - '0') / 10.0};
  }
  // Shift with "." and "," gives ">" and "<" on most layouts; some report
  // the unshifted character with the Shift flag.
  if (k == ">" || (press.shift && k == ".")) return PlayerKeyAction{C::RateBy, 1};
  if (k == "<" || (press.shift && k == ",")) return PlayerKeyAction{C::RateBy, -1};
  if (k == "?") return PlayerKeyAction{C::ShowKeys};
  return std::nullopt;
}

std::span<const ShortcutLine> shortcutLines() {
  return kLines;
}

}  // namespace kestrova::learning
