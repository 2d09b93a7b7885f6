#!/usr/bin/env bash
# Every tr() text of the window, the component and the platform has a Russian translation in
# translations/dtmfscope_ru.ts: lupdate on a copy finds nothing new or unfinished, and drops
# nothing (a text passed to tr() through a helper of one's own is invisible to lupdate: marked
# with QT_TRANSLATE_NOOP, it is found).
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
sources() { sed -n 's|.*<source>\(.*\)</source>.*|  \1|p' "$1" | sort -u; }
dropped=$(comm -23 <(sources "$src/translations/dtmfscope_ru.ts") <(sources "$tmp/check.ts"))
if [ -n "$dropped" ]; then
  echo "Texts translated in translations/dtmfscope_ru.ts that lupdate no longer finds in the code"
  echo "(a refresh would drop them; mark them with QT_TRANSLATE_NOOP where they are written):"
  echo "$dropped"
  exit 1
fi
echo "All $(grep -c '<source>' "$tmp/check.ts") texts are translated."
