# The X server of a window test and the program's window on it; sourced by
# the scripts that look at it.

# A display number no X server on this machine holds, drawn at random: other
# test runs start X servers at the same time, and xvfb-run -a lets two of them
# race for the same free number.
free_display() {
  local display=$((100 + RANDOM % 800))
  while [[ -e /tmp/.X$display-lock ]]; do display=$((100 + RANDOM % 800)); done
  echo "$display"
}

# The ids of the shown windows named "Kestrova Desktop", one a line (GTK names
# an unmapped group-leader window like the real one: it is left out).
shown_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Kestrova Desktop"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
  return 0
}

# The first of them, or nothing (sed reads to the end: no broken pipe).
shown_window() { shown_windows | sed -n 1p; }

# How many pixels of a picture have the colour $2, give or take $3 (1% by default).
pixels_of() {
  convert "$1" -alpha off -fuzz "${3:-1%}" -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info:
}

# The same, counted in the part $2 of the picture (an ImageMagick geometry, WxH+X+Y).
pixels_in() {
  local part
  part=$(mktemp --suffix=.png)
  convert "$1" -crop "$2" +repage "$part"
  pixels_of "$part" "$3" "${4:-1%}"
  rm -f "$part"
}
