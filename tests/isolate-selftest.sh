#!/bin/sh
# Checks that isolate.sh marks a passing program that skipped a test, passes
# the exit status through and marks nothing else.
#
#   isolate-selftest.sh ISOLATE
set -u
isolate=$1
fail() { echo "isolate-selftest: $1"; exit 1; }

out=$("$isolate" sh -c 'echo "PASS   : t::a()"; echo "SKIP   : t::b() no device"; exit 0')
[ $? -eq 0 ] || fail "a passing program with a skip did not exit 0"
echo "$out" | grep -q '^stcr-test: skipped$' || fail "a skip was not marked"

out=$("$isolate" sh -c 'echo "SKIP   : t::b() no device"; echo "FAIL!  : t::c()"; exit 1')
[ $? -eq 1 ] || fail "a failing program did not keep its exit status"
echo "$out" | grep -q 'stcr-test: skipped' && fail "a failing program was marked as skipped"

out=$("$isolate" sh -c 'echo "PASS   : t::a()"; echo "stderr line" >&2; exit 0')
[ $? -eq 0 ] || fail "a passing program did not exit 0"
echo "$out" | grep -q 'stcr-test: skipped' && fail "a program without skips was marked"
echo "$out" | grep -q 'stderr line' || fail "standard error was lost"
echo "isolate-selftest: ok"
