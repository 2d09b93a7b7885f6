#!/usr/bin/env bash
# Every tr() text of the window, the component and the platform has a Russian translation in
# translations/dtmfscope_ru.ts: lupdate on a copy finds nothing new or unfinished.
#   ts_complete_test.sh LUPDATE SOURCE_DIR DIR...
set -euo pipefail
lupdate=$1 src=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src/translations/dtmfscope_ru.ts" "$tmp/check.ts"
cd "$src"
"$lupdate" -silent -I . -locations none -no-obsolete "$@" -ts "$tmp/check.ts"
missing=$(grep -B1 'type="unfinished"' "$tmp/check.ts" | sed -n 's|.*<source>\(.*\)</source>.*|  \1|p' || true)
if [ -n "$missing" ]; then
  echo "Texts without a Russian translation in translations/dtmfscope_ru.ts:"
  echo "$missing"
  echo "Refresh the file (cmake --build BUILD --target update_translations) and translate them."
  exit 1
fi
echo "All $(grep -c '<source>' "$tmp/check.ts") texts are translated."
