#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick: the cover, the icon and the index images.
# Run it again after changing a picture here; the PNG files are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"

font=DejaVu-Sans
bold=DejaVu-Sans-Bold
blue='#0080c0'       # the default border colour of the pages
navy='#1f4e79'
sky='#bdd7ee'        # the window's background
pale='#e8f2fb'
rule='#cfe2f3'
leaf='#3f9f6b'
leafdark='#2b7a50'

# Cover: a page card with a leaf on a soft sky gradient, 238 by 264 (the cover page's size).
convert -size 238x264 gradient:"$pale"-"$sky" \
  \( -size 238x264 xc:none -fill '#00000030' -draw "roundrectangle 47,36 197,206 10,10" \
     -blur 0x5 \) -composite \
  -fill white -stroke "$blue" -strokewidth 1 -draw "roundrectangle 44,30 194,200 10,10" \
  -stroke none -fill "$blue" -draw "path 'M 54,30 L 184,30 Q 194,30 194,40 L 194,58 L 44,58 L 44,40 Q 44,30 54,30 Z'" \
  -fill white -font "$bold" -pointsize 11 -annotate +56+49 'Pages' \
  -fill '#ffffffb0' -draw "circle 170,44 173,44" -draw "circle 180,44 183,44" \
  -stroke "$rule" -strokewidth 1 \
  -draw "line 58,76 180,76" -draw "line 58,92 180,92" -draw "line 58,108 180,108" \
  -draw "line 58,124 180,124" -draw "line 58,140 150,140" -draw "line 58,156 180,156" \
  -draw "line 58,172 130,172" \
  -stroke none -fill "$blue" -draw "rectangle 58,68 66,76" \
  -fill "$sky" -draw "rectangle 58,116 66,124" -draw "rectangle 58,148 66,156" \
  -stroke "$leafdark" -strokewidth 1 -fill "$leaf" \
  -draw "path 'M 146,192 C 150,160 178,146 206,148 C 204,176 182,196 146,192 Z'" \
  -stroke '#ffffffc0' -strokewidth 1.5 -fill none -draw "path 'M 150,189 C 164,176 180,164 198,154'" \
  -stroke none -fill "$navy" -font "$bold" -pointsize 19 -gravity north -annotate +0+214 'Desktop VEL' \
  -fill "$blue" -font "$font" -pointsize 9 -annotate +0+242 'your Tallyleaf pages at your desk' \
  cover.png

# Icon: a page with a leaf on a blue tile, 256 by 256.
convert -size 256x256 xc:none \
  \( -size 224x224 gradient:'#3a9ad9'-'#0a5f9e' \
     \( -size 224x224 xc:black -fill white -draw "roundrectangle 0,0 223,223 44,44" \) \
     -alpha off -compose copy_opacity -composite \) -geometry +16+16 -compose over -composite \
  -fill '#00000040' -draw "path 'M 72,58 L 168,58 L 196,86 L 196,214 L 72,214 Z'" \
  -fill white -draw "path 'M 66,50 L 164,50 L 192,78 L 192,206 L 66,206 Z'" \
  -fill "$rule" -draw "path 'M 164,50 L 164,78 L 192,78 Z'" \
  -stroke "$sky" -strokewidth 6 \
  -draw "line 86,102 172,102" -draw "line 86,124 172,124" -draw "line 86,146 150,146" \
  -draw "line 86,168 128,168" \
  -stroke "$leafdark" -strokewidth 3 -fill "$leaf" \
  -draw "path 'M 132,212 C 138,164 178,142 222,146 C 218,190 184,216 132,212 Z'" \
  -stroke '#ffffffc0' -strokewidth 4 -fill none -draw "path 'M 140,206 C 162,188 184,172 210,156'" \
  dvel.png
# The icon at the sizes desktops ask for; the package installs them beside the 256 one.
mkdir -p icons
for size in 16 24 32 48 64 128; do
  convert dvel.png -resize "${size}x${size}" -depth 8 -strip "PNG32:icons/dvel-${size}.png"
done

# Index images, 16 by 16, drawn pixel by pixel for a crisp look.
# 0: a template without pages (an empty binder).
convert -size 16x16 xc:none +antialias \
  -fill "$pale" -stroke "$blue" -draw "rectangle 2,1 13,14" \
  -stroke "$blue" -draw "line 4,2 4,13" \
  -stroke "$sky" -draw "line 7,5 11,5" \
  index0.png
# 1: a template with pages (a filled binder with page edges).
convert -size 16x16 xc:none +antialias \
  -fill white -stroke '#7a9cbf' -draw "rectangle 4,2 14,14" \
  -fill "$blue" -stroke "$navy" -draw "rectangle 1,1 11,13" \
  -stroke '#9cc3e6' -draw "line 3,2 3,12" \
  -stroke white -draw "line 6,5 9,5" -draw "line 6,7 9,7" \
  index1.png
# 3: a page (a sheet with a folded corner and lines).
convert -size 16x16 xc:none +antialias \
  -fill white -stroke '#6f8fb0' -draw "polygon 3,1 10,1 13,4 13,14 3,14" \
  -fill "$rule" -draw "polygon 10,1 10,4 13,4" \
  -stroke "$blue" -draw "line 5,6 11,6" -draw "line 5,8 11,8" -draw "line 5,10 11,10" \
  -draw "line 5,12 9,12" \
  index3.png
