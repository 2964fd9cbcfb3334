#!/usr/bin/env bash
# scripts/check-layers on small trees: each case adds one file to a fixture tree (and lines to
# its rule table) and expects the check's exit status and a line of its output.
# Usage: tests/scripts/check_layers_test.sh <path of scripts/check-layers>
set -uo pipefail
check="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/check-layers-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The fixture's rule: low below high; only high includes Qt; inside high, base below top, and
# the files directly in high named util_* form one part above both.
base_rules='folder low
folder high low
qt high
order high base top util_*'

failures=0
# case | file added below src/ | its include line | added rule line | status | expected output
while IFS='|' read -r name file line rule status expected; do
  [ -n "$name" ] || continue
  tree="$work/$name"
  mkdir -p "$tree/src/low" "$tree/src/high/base" "$tree/src/high/top"
  printf '#pragma once\n' > "$tree/src/low/a.h"
  printf '#pragma once\n#include "low/a.h"\n' > "$tree/src/high/base/b.h"
  printf '#include "high/base/b.h"\n#include "low/a.h"\n' > "$tree/src/high/top/c.cpp"
  mkdir -p "$(dirname "$tree/src/$file")"
  printf '// a fixture file\n%s\n' "$line" >> "$tree/src/$file"
  printf '%s\n%s\n' "$base_rules" "$rule" > "$tree/rules"
  output="$("$check" --root "$tree" --rules "$tree/rules" --graph high 2>&1)"
  got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL $name: status $got (expected $status), output:"
    sed 's/^/    /' <<<"$output"
    echo "    expected a line with: $expected"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<'EOF'
lower_folder|high/top/d.cpp|#include "low/a.h"||0|top -> base (1)
lower_part|high/top/d.cpp|#include "high/base/b.h"||0|top -> base (2)
same_part|high/base/e.cpp|#include "high/base/b.h"||0|0 against it (no circle)
one_part_of_files|high/util_x.cpp|#include "high/util_y.h"||0|util_x -> util_y (1)
qt_where_allowed|high/top/q.cpp|#include <QWidget>||0|0 against it
higher_folder|low/a.cpp|#include "high/base/b.h"||1|src/low/a.cpp:2: includes "high/base/b.h": low may not include high
unknown_folder|low/a.cpp|#include "other/x.h"||1|src/low/a.cpp:2: includes "other/x.h": not a path from src/
folder_without_rule|other/x.cpp|#include "low/a.h"||1|src/other/x.cpp:2: the folder other has no line in the rule table
qt_outside|low/q.cpp|#   include <QtCore/QString>||1|src/low/q.cpp:2: includes <QtCore/QString>: only high include Qt
higher_part|high/base/f.cpp|#include "high/top/c.h"||1|src/high/base/f.cpp:2: includes "high/top/c.h": high/base may include only parts before it in the order of high
higher_part_in_graph|high/base/f.cpp|#include "high/top/c.h"||1|base -> top (1)  BREACH
part_without_place|high/extra/g.cpp|#include "high/base/b.h"||1|src/high/extra/g.cpp:2: high/extra has no place in the order of high
allowed_with_reason|high/base/f.cpp|#include "high/top/c.h"|allow high/base/f.cpp high/top  kept for a while|0|base -> top (1)  allowed: kept for a while
allowed_by_folder|high/base/f.cpp|#include "high/top/c.h"|allow high/base high/top/c.h  kept for a while|0|1 against it (a circle may pass through them)
allow_not_covering|high/base/f.cpp|#include "high/top/c.h"|allow high/base/other.cpp high/top  kept|1|high/base may include only parts before it
stale_allow_entry|high/top/d.cpp|#include "low/a.h"|allow high/base high/top  kept for a while|1|allow high/base high/top: no include needs this entry any more
unreadable_rule|high/top/d.cpp|#include "low/a.h"|folders low|2|cannot read: folders low
EOF

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
