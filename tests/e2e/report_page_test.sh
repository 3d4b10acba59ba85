#!/bin/sh
# The report page of a roll-up as a real browser renders it: a small
# generated base rolled up by the built program, its zebwrap-report.html
# rendered by headless Chromium (scripts/render-page) into a picture of the
# size asked for, with more than the white of an empty page in it.
# Usage: report_page_test.sh SOURCE_DIR BIN_DIR OUTPUT_DIR
set -eu
top=$1
bin=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/zebwrap-sample" --dir "$work/old" --operations 3000 --seed 5 >/dev/null
"$bin/zebwrap" --batch --yes --path-from "$work/old" --path-to "$work/new" \
  --date 01.07.1999 --divisor 1000 --account 00 --difference-account 91 --base-currency "" \
  --no-denominate "" --prices "" --parameters "" 2>"$work/err.txt" || {
  cat "$work/err.txt"
  exit 1
}
mkdir -p "$out"
"$top/scripts/render-page" "$work/new/zebwrap-report.html" "$out/report_page.png" 1280 1600
size=$(identify -format '%wx%h' "$out/report_page.png")
test "$size" = 1280x1600 || { echo "picture of $size"; exit 1; }
# A page with its tables has many colours of grey; an empty one has one.
colours=$(convert "$out/report_page.png" -format '%k' info:)
test "$colours" -gt 10 || { echo "only $colours colours"; exit 1; }
echo "rendered $out/report_page.png ($size, $colours colours)"
