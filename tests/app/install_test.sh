#!/bin/sh
# Installs the build into a fresh prefix and runs the installed program
# through the zebwrap command on that prefix's PATH: the program, the engine
# library and the dictionary must all be found from there.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The test runner's own settings are neither read nor written.
export HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/config"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/zebwrap/zebwrap lib/zebwrap/libtabula.so lib/zebwrap/zebwrap.dd lib/zebwrap/zebwrap-sample \
  lib/zebwrap/zebwrap.installed bin/zebwrap-sample; do
  [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
PATH="$prefix/bin:$PATH" zebwrap --batch --help | grep -q -- '--path-from'
# A job that stops at its first check: the installed program runs and answers 1.
status=0
PATH="$prefix/bin:$PATH" zebwrap --batch --path-from "$prefix/none" --path-to "$prefix/new" \
  --date 01.01.2000 2>"$prefix/err" || status=$?
[ "$status" -eq 1 ] || { echo "exit status $status"; cat "$prefix/err"; exit 1; }
grep -q "Не обнаружен каталог $prefix/none" "$prefix/err"
echo "1 passed, 0 failed"
