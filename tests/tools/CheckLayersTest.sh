#!/usr/bin/env bash
# tools/check-layers on a small tree: an include of a room above is named
# by file and line, a folder outside the table is named, includes of the
# same level, of rooms below and of other trees pass; a tree without those
# passes whole.
#   CheckLayersTest.sh <checkout>
set -euo pipefail
checkout="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$checkout/tests/fixtures/layers/." "$tree"

fail() { echo "FAILED: $*"; echo "--- output:"; echo "$out"; exit 1; }

status=0
out=$("$checkout/tools/check-layers" "$tree" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a tree with an upward include passed (status $status)"
expected=(
  "app/ground/Low.h:2: includes upper/High.h, and upper sits above ground"
  "app/stray/Odd.h: its room stray is not in tools/layers"
)
for line in "${expected[@]}"; do
  grep -qxF "$line" <<<"$out" || fail "not named: $line"
done
[ "$(grep -c ': includes ' <<<"$out")" -eq 1 ] || fail "an allowed include was named"

sed -i '/upper\/High.h/d' "$tree/app/ground/Low.h"
rm -r "$tree/app/stray"
out=$("$checkout/tools/check-layers" "$tree" 2>&1) || fail "a tree that keeps the rule failed"
echo "check-layers: names what breaks the rule, passes what keeps it"
