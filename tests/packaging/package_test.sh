#!/bin/bash
# The Debian package as a user gets it: cpack builds it from this build
# tree, dpkg-deb unpacks it into a scratch root, and from there the
# unpacked commands answer --version, write a small sample base and roll it
# up (checked by the independent reader), and the unpacked dialog keeps its
# settings in the user's configuration directory. lintian must find no
# error; its warnings are printed.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
step() { echo "== $*"; }

# Nothing of the test runner's own settings may be read or written.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"

step "cpack"
(cd "$build" && cpack -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$scratch/out/zebwrap_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$scratch/out"; fail "no $deb"; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "control and contents"
[ "$(dpkg-deb -f "$deb" Package)" = zebwrap ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the binaries by dpkg-shlibdeps: the C library and Qt's
# widgets with their version floors.
for lib in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libstdc++6 (>= '; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib" ;; esac
done
dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }' >"$scratch/contents"
for path in \
  ./usr/lib/zebwrap/zebwrap ./usr/lib/zebwrap/libtabula.so ./usr/lib/zebwrap/zebwrap.dd \
  ./usr/lib/zebwrap/zebwrap-sample ./usr/lib/zebwrap/zebwrap.installed \
  ./usr/bin/zebwrap-\>../lib/zebwrap/zebwrap \
  ./usr/bin/zebwrap-sample-\>../lib/zebwrap/zebwrap-sample \
  ./usr/share/man/man1/zebwrap.1.gz ./usr/share/man/man1/zebwrap-sample.1.gz \
  ./usr/share/man/ru/man1/zebwrap.1.gz ./usr/share/man/ru/man1/zebwrap-sample.1.gz \
  ./usr/share/applications/zebwrap.desktop ./usr/share/icons/hicolor/scalable/apps/zebwrap.svg \
  ./usr/share/doc/zebwrap/copyright ./usr/share/doc/zebwrap/changelog.gz; do
  grep -qxF -- "$path" "$scratch/contents" || { cat "$scratch/contents"; fail "missing $path"; }
done

step "no maintainer script calls ldconfig"
# The library lies in the program's private directory, which the dynamic
# linker's cache never lists: nothing to run at installation or removal.
dpkg-deb -e "$deb" "$scratch/control"
for script in "$scratch"/control/*; do
  if grep -qw ldconfig "$script"; then
    cat "$script"
    fail "$(basename "$script") calls ldconfig"
  fi
done
echo "control files: $(ls "$scratch/control" | tr '\n' ' ')"

step "unpack"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
zebwrap=$root/usr/bin/zebwrap
sample=$root/usr/bin/zebwrap-sample
[ -z "$(find "$root" -name ZEBWRAP.INI)" ] || fail "the package carries a settings file"

step "zebwrap --version"
"$zebwrap" --version >"$scratch/version" 2>&1 || { cat "$scratch/version"; fail "--version"; }
cat "$scratch/version"
grep -qxF "zebwrap $version" "$scratch/version" || fail "--version does not say zebwrap $version"

step "a sample base rolled up by the unpacked commands"
"$sample" --dir "$scratch/old" --operations 3000 --seed 16 >"$scratch/sample.log" 2>&1 ||
  { cat "$scratch/sample.log"; fail "zebwrap-sample"; }
cat "$scratch/sample.log"
job=(--batch --yes --path-from "$scratch/old" --path-to "$scratch/new" --date 01.07.1999
     --divisor 1000 --base-currency "" --account 00 --difference-account 91
     --no-denominate "" --prices "2, 3" --parameters "2.1, 3.2")
"$zebwrap" "${job[@]}" 2>"$scratch/job.log" || { cat "$scratch/job.log"; fail "the roll-up"; }
grep -q "Перенос информации завершен успешно" "$scratch/job.log" || fail "no success message"
/usr/bin/python3 "$source/tests/rollup/check_rollup.py" --old "$scratch/old" --new "$scratch/new" \
  --date 01.07.1999 --divisor 1000 --account 00 --difference-account 91 \
  --prices "2, 3" --parameters "2.1, 3.2" || fail "check_rollup.py"
# The journal the job wrote names its code page: a reader told no encoding
# reads the opening-balance texts in Russian.
/usr/bin/python3 - "$scratch/new" <<'PY' || fail "ZEBOPER.DBF does not decode by its code page mark"
import os, sys
from dbfread import DBF
name = next(n for n in os.listdir(sys.argv[1]) if n.upper() == "ZEBOPER.DBF")
table = DBF(os.path.join(sys.argv[1], name))
texts = [v for r in table for v in r.values() if isinstance(v, str)]
found = sum("Входящий остаток" in t for t in texts)
print("ZEBOPER.DBF: %s, %d opening-balance texts read without naming an encoding"
      % (table.encoding, found))
sys.exit(0 if found > 0 else 1)
PY

step "a stopped job logs beside the user's settings"
status=0
"$zebwrap" --batch --path-from "$scratch/none" --path-to "$scratch/new2" --date 01.01.2000 \
  2>"$scratch/stopped.log" || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/stopped.log"; fail "exit status $status"; }
grep -q "Не обнаружен каталог $scratch/none" "$XDG_CONFIG_HOME/zebwrap/zebwrap.log" ||
  fail "no run log in \$XDG_CONFIG_HOME/zebwrap"

step "the unpacked dialog keeps its settings in the user's configuration directory"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
# The waits below end as soon as what they wait for has happened; their
# bounds only end a run whose program hangs, and are far beyond what a
# loaded machine takes.
for _ in $(seq 1200); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n 1 "$scratch/display")
# Qt's X11 plugin and its font libraries keep caches for the process's
# life, and libxkbcommon reads the server's keymap names with strndup from
# buffers that end without a NUL, which strict string checks report: neither
# is this test's subject, nor code of ours.
ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0:strict_string_checks=0 \
  "$zebwrap" --path-from "$scratch/from-dialog" >"$scratch/dialog.log" 2>&1 &
app=$!
window=$(timeout 300 xdotool search --sync --onlyvisible --name "Свертка остатков" | head -n 1) ||
  { cat "$scratch/dialog.log"; fail "the dialog did not show"; }
xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 1200); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  kill "$app"
  fail "the dialog did not close on Escape"
fi
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/dialog.log"; fail "the dialog ended with status $status"; }
settings=$XDG_CONFIG_HOME/zebwrap/ZEBWRAP.INI
[ -f "$settings" ] || { find "$scratch" -name ZEBWRAP.INI; fail "no $settings"; }
grep -qxF "PathFrom=$scratch/from-dialog" "$settings" || { cat "$settings"; fail "settings"; }
[ -z "$(find "$root" -iname ZEBWRAP.INI -o -name zebwrap.log)" ] ||
  fail "a settings file or a log among the installed files"
echo "settings and log written to \$XDG_CONFIG_HOME/zebwrap/, none under /usr"

step "lintian"
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
cat "$scratch/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
if grep -q maintscript-calls-ldconfig "$scratch/lintian.log"; then
  fail "lintian: a maintainer script calls ldconfig"
fi
echo "lintian: no errors, $(grep -c '^W: ' "$scratch/lintian.log" || true) warnings"
echo "package test passed"
