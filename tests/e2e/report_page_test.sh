#!/bin/sh
# The report page of a roll-up as a real browser renders and prints it: a
# small generated base rolled up by the built program (currency amounts
# denominated), its zebwrap-report.html rendered by headless Chromium
# (scripts/render-page) in windows of 1,280 and 800 pixels into pictures of
# the size asked for, with more than the white of an empty page in them, and
# printed (scripts/print-page) to A4 portrait pages that each carry the
# balance table's column headers and nothing cut at the right edge.
# Usage: report_page_test.sh SOURCE_DIR BIN_DIR OUTPUT_DIR
set -eu
top=$1
bin=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/zebwrap-sample" --dir "$work/old" --operations 3000 --seed 5 >/dev/null
"$bin/zebwrap" --batch --yes --path-from "$work/old" --path-to "$work/new" \
  --date 01.07.1999 --divisor 1000 --account 00 --difference-account 91 --base-currency 840 \
  --no-denominate "" --prices "" --parameters "" 2>"$work/err.txt" || {
  cat "$work/err.txt"
  exit 1
}
mkdir -p "$out"
page=$work/new/zebwrap-report.html
for width in 1280 800; do
  picture=$out/report_page_$width.png
  "$top/scripts/render-page" "$page" "$picture" "$width" 1600
  size=$(identify -format '%wx%h' "$picture")
  test "$size" = "${width}x1600" || { echo "picture of $size"; exit 1; }
  # A page with its tables has many colours of grey; an empty one has one.
  colours=$(convert "$picture" -format '%k' info:)
  test "$colours" -gt 10 || { echo "only $colours colours at $width px"; exit 1; }
  echo "rendered $picture ($size, $colours colours)"
done
pdf=$out/report_page.pdf
"$top/scripts/print-page" "$page" "$pdf"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
paper=$(pdfinfo "$pdf" | sed -n 's/^Page size: *//p')
case "$paper" in *"(A4)"*) ;; *) echo "printed on $paper"; exit 1 ;; esac
test "$pages" -ge 3 || { echo "only $pages pages"; exit 1; }
# Every page from the table's first on shows the column headers; the text
# of the right-most column ("Кредит" after "Дебет") is on the page.
first=$(pdftotext -layout "$pdf" - | awk '/\f/{p++} /После деноминации/{print p+1; exit}')
n=$first
while [ "$n" -le "$pages" ]; do
  text=$(pdftotext -f "$n" -l "$n" -layout "$pdf" -)
  case "$text" in *"После деноминации"*"Дебет"*"Кредит"*"Дебет"*"Кредит"*) ;;
    *) echo "page $n of $pages lacks the column headers"; exit 1 ;; esac
  n=$((n + 1))
done
# Nothing runs past the right edge of the paper: every text box ends
# inside the page's width.
widest=$(pdftotext -bbox "$pdf" - | sed -n 's/.*xMax="\([0-9.]*\)".*/\1/p' | sort -g | tail -n 1)
width=$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]*\) x.*/\1/p')
awk -v w="$widest" -v p="$width" 'BEGIN { exit !(w < p) }' ||
  { echo "text reaches $widest pt on a page $width pt wide"; exit 1; }
echo "printed $pdf: $pages A4 pages, headers on pages $first to $pages, text up to $widest of $width pt"
