#!/usr/bin/env bash
# Renders the pictures of the page from the SVG sources beside this script into
# assets/. Run it after changing an SVG and commit the PNGs: the build embeds
# the PNGs as they are and needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../assets"
render() { rsvg-convert "$here/$1.svg" -o "$out/$2"; }
render favicon favicon.png
render favicon splash.png
render icon icon.png
render icon adaptive-icon.png
render logo logo.png
render logo3 logo3.png
render lock-key lock-key.png
render bgCerti bgCerti.png
mkdir -p "$here/../../packaging/linux"
cp "$out/icon.png" "$here/../../packaging/linux/com.tallowfen.kestrovalms.png"
