#!/usr/bin/env bash
# Runs ctest in a build tree and ends its output with the tests that were
# skipped and why: ctest itself names a skipped test but prints the reason
# only with -V. The reasons come from ctest's own JUnit record of the run.
# The exit status is ctest's.
#   tools/ctest-with-skips.sh BUILD_DIR [CTEST ARGUMENTS...]
set -uo pipefail
if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [CTEST ARGUMENTS...]" >&2
  exit 2
fi
build=$1
shift
record=$(mktemp "${TMPDIR:-/tmp}/ctest-junit.XXXXXX")
trap 'rm -f "$record"' EXIT

ctest --test-dir "$build" --output-junit "$record" "$@"
status=$?

# A skipped test's reason: a GoogleTest skip's message (the lines between its
# "Skipped" and "[  SKIPPED ]"), else the last line the test printed, else
# what ctest says (a disabled test, a skip by return code).
awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  function attribute(line, name,   rest) {
    if (!match(line, name "=\"[^\"]*\"")) return ""
    rest = substr(line, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return text(rest)
  }
  function flush() {
    if (skipped) {
      reason = gtest != "" ? gtest : last != "" ? last : message
      names[++count] = name
      reasons[count] = reason
    }
    skipped = 0; gtest = ""; last = ""; message = ""; in_gtest = 0; out = 0
  }
  /<testcase / { flush(); name = attribute($0, "name"); next }
  /<skipped/ { skipped = 1; message = attribute($0, "message"); next }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  /<\/testcase>/ { flush(); next }
  out {
    line = $0
    if (sub(/<\/system-out>.*/, "", line)) out = 0
    line = text(line)
    if (line ~ /^\[  SKIPPED \]/) in_gtest = 0
    else if (in_gtest) gtest = gtest == "" ? line : gtest " " line
    else if (line ~ /: Skipped$/) in_gtest = 1
    if (line ~ /[^ ]/ && line !~ /^\[/) last = line
  }
  END {
    flush()
    if (count == 0) { print "No test was skipped."; exit }
    print ""
    print count " test" (count == 1 ? " was" : "s were") " skipped:"
    for (i = 1; i <= count; ++i) print "  " names[i] ": " reasons[i]
  }
' "$record"
exit "$status"
