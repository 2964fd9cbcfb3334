# Used by scripts/test: after a run of CTest that failed, lists the failed tests with the log of
# each (cut out of CTest's log of the run) and, for the end-to-end tests, their screenshots and
# what the program wrote to its standard error.

# pelorin_report_failed_tests <build folder>
pelorin_report_failed_tests() {
  local build="$1"
  local failed="$build/Testing/Temporary/LastTestsFailed.log"
  local log="$build/Testing/Temporary/LastTest.log"
  [ -s "$failed" ] || return 0
  local logs="$build/Testing/Failed"
  rm -rf "$logs"
  mkdir -p "$logs"
  echo
  echo "Failed tests ($(wc -l <"$failed")):"
  local number name safe file shot
  while IFS=: read -r number name; do
    # The names of files: the test's name with the characters a path or a shell would take.
    safe="$(printf '%s' "$name" | tr '/ "{},' '______')"
    file="$logs/$safe.log"
    awk -v n="$name" '
      /^[0-9]+\/[0-9]+ Testing: / {
        s = $0
        sub(/^[0-9]+\/[0-9]+ Testing: /, "", s)
        on = (s == n)
      }
      on { print }
      on && index($0, "\"" n "\" end time:") == 1 { on = 0 }
    ' "$log" >"$file"
    echo "  $name"
    echo "    log: $file"
    for shot in "$build/tests/e2e/screenshots/$safe"-*.png; do
      if [ -e "$shot" ]; then echo "    screenshot: $shot"; fi
    done
    for shot in "$build/tests/e2e/logs/$safe"-*; do
      if [ -e "$shot" ]; then echo "    program's output: $shot"; fi
    done
  done <"$failed"
}
