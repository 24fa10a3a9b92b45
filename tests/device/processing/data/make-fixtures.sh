#!/usr/bin/env bash
# Regenerates the code fixtures of the processing tests (one pixel a module, no quiet zone for
# the QR code; the tests scale them up and place them on synthetic pages).
set -euo pipefail
cd "$(dirname "$0")"
qrencode -o qr_text.png -s 1 -m 0 -l M "QorVistolen QR sample"
zint -b 13 -d "590123412345" --notext --scale=0.5 --height=40 --guarddescent=0 -o ean13.png
# Data holding a zero byte (8-bit mode keeps it).
printf 'Before\0After' | qrencode -8 -o qr_zero_byte.png -s 1 -m 0 -l M
