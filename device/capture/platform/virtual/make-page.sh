#!/usr/bin/env bash
# Draws the document page that the virtual camera films: a light A4-shaped page with a coloured
# heading, lines of text, a QR code and an EAN-13 barcode. Run once; the result, page.png, is
# committed and compiled into the library. Needs Debian's qrencode, zint and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

QR_TEXT="QorVistolen virtual document camera"
EAN_DIGITS="590123412345"   # zint adds the check digit: 5901234123457

qrencode -l M -s 9 -m 4 -o "$tmp/qr.png" "$QR_TEXT"
zint -b EANX --scale=1.5 --height=50 -d "$EAN_DIGITS" -o "$tmp/ean.png"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

text=(
  "Delivery note 2026-118"
  "Customer: Harbour Street Print Shop, 14 Quay Road"
  "Order: 24 boxes of archive folders, grey, A4"
  "        12 packs of labels, 70 x 36 mm"
  "Shipped with: pallet 3 of 5, weight 182 kg"
  "Please sign and return the lower copy of this note"
  "to the driver. Claims within seven days of delivery."
  "Payment: thirty days net, bank transfer only."
)

args=( -size 1000x1414 xc:'#F7F5EE'
       -fill '#2E5C9A' -draw 'rectangle 0,0 1000,130'
       -font "$bold" -pointsize 46 -fill white -annotate +60+85 'QorVistolen Test Page'
       -font "$font" -pointsize 28 -fill '#202020' )
y=210
for line in "${text[@]}"; do
  args+=( -annotate +60+$y "$line" )
  y=$((y + 52))
done
args+=( -fill '#B03030' -draw 'rectangle 60,700 940,706' )
# Each code sits in a white box with a dark frame, so that it stands out as a shape of its own.
args+=( -fill white -stroke '#202020' -strokewidth 6 -draw 'rectangle 50,750 410,1110'
        -draw 'rectangle 520,780 930,1080' -stroke none )

convert "${args[@]}" \
  "$tmp/qr.png" -geometry +60+760 -composite \
  "$tmp/ean.png" -geometry +562+842 -composite \
  -font "$font" -pointsize 22 -fill '#404040' -annotate +60+1360 'Page 1 of 1' \
  -type TrueColor -strip "PNG24:$here/page.png"
echo "wrote $here/page.png"
