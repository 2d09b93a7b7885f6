#!/usr/bin/env bash
# The programs as installed: help and version on any terminal, `cmake --install` into a fresh
# prefix with everything a desktop and `man` look for, and the installed command line working
# from there (dtmfscope-cli finds dtmfscope-cli-qt beside it).
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { if ! eval "$1"; then fail "$2"; fi; }

# No display at all: help and version still print and exit.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
rc=0; out=$("${nodisplay[@]}" "$build/app/dtmfscope" --help 2>"$tmp/err") || rc=$?
check '[ "$rc" -eq 0 ] && [ ! -s "$tmp/err" ]' "dtmfscope --help exited $rc: $(cat "$tmp/err")"
check '[[ "$out" == "Usage: dtmfscope "* ]] && [[ "$out" == *"--version"* ]]' "dtmfscope --help printed: $out"
# dtmfscope-cli-qt is dtmfscope-cli to its user.
for entry in app/dtmfscope:dtmfscope cli/dtmfscope-cli:dtmfscope-cli cli/dtmfscope-cli-qt:dtmfscope-cli; do
  program=${entry%%:*} name=${entry##*:}
  rc=0; out=$("${nodisplay[@]}" "$build/$program" --version) || rc=$?
  check '[ "$rc" -eq 0 ] && [ "$out" = "$name $version" ]' "$program --version: $rc, '$out'"
done
# An argument the window does not know is refused, not ignored.
rc=0; QT_QPA_PLATFORM=offscreen "$build/app/dtmfscope" --no-such-option 2>"$tmp/err" || rc=$?
check '[ "$rc" -eq 2 ] && grep -q "no-such-option" "$tmp/err"' "dtmfscope --no-such-option exited $rc"

# Install into a fresh prefix.
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
for f in bin/dtmfscope bin/dtmfscope-cli bin/dtmfscope-cli-qt share/applications/dtmfscope.desktop \
  share/icons/hicolor/scalable/apps/dtmfscope.svg share/man/man1/dtmfscope.1.gz share/man/man1/dtmfscope-cli.1.gz; do
  check '[ -s "$prefix/$f" ]' "not installed: $f"
done
check 'desktop-file-validate "$prefix/share/applications/dtmfscope.desktop"' "the desktop entry is not valid"
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/dtmfscope.png
  check '[ "$(identify -format %wx%h "$png" 2>/dev/null)" = ${size}x${size} ]' "no ${size}x${size} icon"
done

# The manual pages render without warnings and hold the help of every option and command.
for page in dtmfscope dtmfscope-cli; do
  text=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>"$tmp/man.err" | col -b)
  check '[ ! -s "$tmp/man.err" ]' "$page.1 renders with warnings: $(cat "$tmp/man.err")"
  check 'grep -q "^NAME" <<<"$text" && grep -q -- "--version" <<<"$text"' "$page.1 lacks NAME or --version"
done
cli_page=$(MANWIDTH=100 man -l "$prefix/share/man/man1/dtmfscope-cli.1.gz" 2>/dev/null | col -b)
for command in analyze decode send listen noise; do
  check 'grep -q "usage: dtmfscope-cli $command" <<<"$cli_page"' "dtmfscope-cli.1 lacks the help of $command"
done

# The installed command line: a command of dtmfscope-cli-qt and one of dtmfscope-cli itself.
rc=0; "$prefix/bin/dtmfscope-cli" send 159 -o "$tmp/keys.wav" >"$tmp/send.log" 2>&1 || rc=$?
check '[ "$rc" -eq 0 ] && [ -s "$tmp/keys.wav" ]' "installed send -o exited $rc: $(cat "$tmp/send.log")"
keys=$("$prefix/bin/dtmfscope-cli" decode "$tmp/keys.wav" 2>/dev/null | awk '{printf "%s", $2}') || true
check '[ "$keys" = 159 ]' "installed decode found '$keys' instead of 159"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: help, version, install, manual pages, desktop entry, icons and the installed command line"
