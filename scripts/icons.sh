#!/usr/bin/env bash
# Renders the icon's PNG sizes from packaging/icons/quillmark.svg (needs rsvg-convert, Debian
# package librsvg2-bin). Run after changing the SVG; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for n in 16 32 48 64 128 256; do
  rsvg-convert -w "$n" -h "$n" quillmark.svg -o "quillmark-$n.png"
done
