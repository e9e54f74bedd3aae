#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::learning {

// The speeds the player offers, slowest first; 1 is the start.
inline constexpr double kPlaybackRates[] = {0.5, 0.75, 1, 1.25, 1.5, 1.75, 2};

// The offered speed nearest to `rate` (a stored value from another build
// may be any number).
double nearestRate(double rate);
// The next offered speed up (`steps` 1) or down (-1), held at the ends.
double stepRate(double rate, int steps);
// "1×", "1.25×", "0.5×".
std::string rateLabel(double rate);

// What a key pressed in the player asks for.
enum class PlayerCommand {
  TogglePlay,
  SeekBy,    // value: seconds, negative back
  VolumeBy,  // value: change of the volume (0 to 1)
  ToggleMute,
  FullScreen,
  JumpTo,  // value: fraction of the duration
  RateBy,  // value: steps through the offered speeds
  ShowKeys,
};

struct PlayerKeyAction {
  PlayerCommand command;
  double value = 0;
  bool operator==(const PlayerKeyAction&) const = default;
};

// A key as the page reports it (`key` is the produced character or the
// key's name, "ArrowLeft", " ").
struct KeyPress {
  std::string key;
  bool shift = false, ctrl = false, alt = false, meta = false;
};

// The action of a key, or nothing for keys the player leaves alone
// (anything with Ctrl, Alt or Meta held belongs to the program and the system).
std::optional<PlayerKeyAction> playerKeyAction(const KeyPress& press);

// The keys as the "Keyboard shortcuts" dialog lists them.
struct ShortcutLine {
  std::string_view keys, does;
};
std::span<const ShortcutLine> shortcutLines();

}  // namespace kestrova::learning
