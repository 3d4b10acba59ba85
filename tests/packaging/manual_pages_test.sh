#!/bin/bash
# The manual pages as built: man renders each without a warning, and the
# Russian zebwrap(1), written by hand, names every message that the README's
# "What happens when ..." table quotes (the English page takes the table
# itself at build time).
#
#   manual_pages_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
pages=$build/packaging/man
failed=0
for page in zebwrap zebwrap.ru zebwrap-sample zebwrap-sample.ru; do
  file=$pages/$page.1
  [ -f "$file" ] || { echo "missing $file"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page.1: $warnings"
    failed=1
  fi
done
grep -q '^\.SH "WHAT HAPPENS WHEN \.\.\."' "$pages/zebwrap.1" || { echo "no table section"; exit 1; }
# The README's markdown became roff: no heading marks, bullets or code
# marks show in the rendered page, its subsection is one, and its bullets
# are items of their own.
for page in zebwrap zebwrap.ru zebwrap-sample zebwrap-sample.ru; do
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l -Tutf8 "$pages/$page.1" 2>/dev/null | col -b)
  leftovers=$(printf '%s\n' "$rendered" | grep -nE '(^|[[:space:]])#{2,}[[:space:]]|^[[:space:]]*- |`' || true)
  if [ -n "$leftovers" ]; then
    echo "$page.1 shows markdown: $leftovers"
    failed=1
  fi
done
grep -q '^\.SS "Sharing a base with other programs"' "$pages/zebwrap.1" ||
  { echo "zebwrap.1: the README's subsection is no subsection"; exit 1; }
[ "$(grep -c '^\.IP \\(bu 2' "$pages/zebwrap.1")" -ge 7 ] ||
  { echo "zebwrap.1: the README's bullets are not items"; exit 1; }
grep -q '@ZEB_' "$pages"/*.1 && { echo "a placeholder left in a page"; exit 1; }

# The hand-written page as one line of text, roff's minus signs as hyphens.
russian=$(sed 's/\\-/-/g' "$pages/zebwrap.ru.1" | tr '\n' ' ' | tr -s ' ')
count=0
while IFS= read -r message; do
  count=$((count + 1))
  case "$russian" in
    *"$message"*) ;;
    *)
      echo "zebwrap.ru.1 lacks \"$message\" of README.md's table: add its row to" \
        "packaging/man/zebwrap.ru.1.in"
      failed=1
      ;;
  esac
done < <(/usr/bin/python3 "$source/packaging/man/readme_table.py" messages "$source/README.md")
[ "$count" -gt 0 ] || { echo "no messages read from README.md"; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "4 pages without warnings; the Russian page names all $count messages of the table"
