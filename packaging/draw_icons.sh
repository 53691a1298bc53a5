#!/usr/bin/env bash
# Draws the hicolor PNGs from the icon's geometry (tovra.svg, the same shapes
# the program writes for a per-user install). ImageMagick here has no SVG
# reader, so the shapes are drawn at 8x and scaled down for smooth edges.
# Run after changing the icon; the PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 22 24 32 48 64 128 256 512; do
  big=$((64 * 8))
  convert -size ${big}x${big} xc:none \
    -fill '#ff7a3d' -draw "roundrectangle 0,0 $((big - 1)),$((big - 1)) 112,112" \
    -fill white -draw "polygon 144,160 368,160 368,216 284,216 284,392 228,392 228,216 144,216" \
    -resize ${s}x${s} -define png:exclude-chunks=date,time -strip PNG32:icons/tovra-$s.png
done
