#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// One of the named colours every screen draws with; the dark theme replaces
// them all. Style sheets refer to them as CSS variables (`var(--primary)`).
struct ThemeColor {
  std::string_view name;
  std::string_view light;
  std::string_view dark;
};

inline constexpr std::array<ThemeColor, 10> kThemeColors{{
    {"primary", "#2563eb", "#3b82f6"},
    {"secondary", "#3b82f6", "#60a5fa"},
    {"background", "#f9fafb", "#111827"},
    {"card", "#ffffff", "#1f2937"},
    {"text", "#1f2937", "#f9fafb"},
    {"textLight", "#6b7280", "#9ca3af"},
    {"border", "#e5e7eb", "#374151"},
    {"error", "#ef4444", "#f87171"},
    {"success", "#10b981", "#34d399"},
    {"inputBackground", "#f3f4f6", "#374151"},
}};

// The colour variables of both themes as a style sheet: light on the document
// element, dark when it carries the class "dark".
std::string themeVariables();

// Reads the persisted theme record the way the page must before its first
// paint: true or false when the text is a readable record (dark only when
// `state.isDarkMode` is true), nothing when it is missing or unreadable.
std::optional<bool> storedDarkMode(std::optional<std::string_view> themeRecord);

}  // namespace kestrova
