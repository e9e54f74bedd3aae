# Turns the listed Lucide SVGs into a C++ table of data addresses, so icons
# travel inside the executable with the code that draws them.
# Inputs: ICON_DIR (lucide-static/icons), ICONS (list of icon names), OUT_H, OUT_CPP.
set(enum_lines "")
set(table_lines "")
foreach(name IN LISTS ICONS)
  set(file "${ICON_DIR}/${name}.svg")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "icon ${name} is not in ${ICON_DIR}")
  endif()
  file(READ "${file}" svg)
  # The licence comment and the class names are of no use inside a mask.
  string(REGEX REPLACE "<!--[^>]*-->" "" svg "${svg}")
  string(REGEX REPLACE "[ \n]*class=\"[^\"]*\"" "" svg "${svg}")
  string(REGEX REPLACE "[ \t\r\n]+" " " svg "${svg}")
  string(REPLACE "> <" "><" svg "${svg}")
  string(REPLACE " />" "/>" svg "${svg}")
  string(STRIP "${svg}" svg)
  string(REPLACE "\"" "'" svg "${svg}")
  string(REPLACE "<" "%3C" svg "${svg}")
  string(REPLACE ">" "%3E" svg "${svg}")
  string(REPLACE "#" "%23" svg "${svg}")
  # house -> House, circle-check -> CircleCheck
  string(REPLACE "-" ";" parts "${name}")
  set(enum_name "")
  foreach(part IN LISTS parts)
    string(SUBSTRING "${part}" 0 1 first)
    string(SUBSTRING "${part}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND enum_name "${first}${rest}")
  endforeach()
  string(APPEND enum_lines "  ${enum_name},\n")
  string(APPEND table_lines "    \"data:image/svg+xml,${svg}\",\n")
endforeach()

file(WRITE "${OUT_H}.tmp" "// Generated from lucide-static by GenerateIcons.cmake; do not edit.
#pragma once

#include <string_view>

namespace kestrova {

enum class Icon {
${enum_lines}};

// The icon as a data address of its SVG, for use as a CSS mask.
std::string_view iconAddress(Icon icon);

}  // namespace kestrova
")
file(WRITE "${OUT_CPP}.tmp" "// Generated from lucide-static by GenerateIcons.cmake; do not edit.
#include <array>
#include <string_view>

#include \"frontend/widgets/IconName.h\"

namespace kestrova {

std::string_view iconAddress(Icon icon) {
  static constexpr std::array<std::string_view, ${ICON_COUNT}> kAddresses{
${table_lines}  };
  return kAddresses[static_cast<int>(icon)];
}

}  // namespace kestrova
")
# Unchanged outputs keep their time stamps, so nothing rebuilds for nothing.
file(COPY_FILE "${OUT_H}.tmp" "${OUT_H}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_H}.tmp" "${OUT_CPP}.tmp")
