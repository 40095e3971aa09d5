#!/bin/bash
# The SQL grammar as the build writes it (terminals declared from the token
# list) passes bison with warnings as errors, and the same grammar with one
# ambiguous alternative added fails: a conflict fails the build.
set -u
grammar="$TARQ_BINARY_DIR/src/sql/sqlGrammar.y"
bison=${BISON:-bison}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$grammar" ] || fail "no generated grammar at $grammar"
"$bison" -Wall -Werror -o "$work/ok.tab.cpp" "$grammar" 2>"$work/ok.err" ||
  fail "the grammar itself is refused: $(cat "$work/ok.err")"

# A second way to reduce a plain value expression to a predicate.
sed 's/^  | exists_predicate$/  | exists_predicate\n  | value_expression/' "$grammar" >"$work/rr.y"
grep -c '^  | value_expression$' "$work/rr.y" | grep -q '^2$' || fail "could not add the alternative"
if "$bison" -Wall -Werror -o "$work/rr.tab.cpp" "$work/rr.y" 2>"$work/rr.err"; then
  fail "a reduce/reduce conflict was accepted"
fi
grep -q 'conflict' "$work/rr.err" || fail "no conflict reported: $(cat "$work/rr.err")"

# An operator that may bind both ways: a shift/reduce conflict.
sed 's/^  | term$/  | term\n  | additive_expression "+" additive_expression { $$ = $1; }/' "$grammar" >"$work/sr.y"
if "$bison" -Wall -Werror -o "$work/sr.tab.cpp" "$work/sr.y" 2>"$work/sr.err"; then
  fail "a shift/reduce conflict was accepted"
fi
grep -q 'conflict' "$work/sr.err" || fail "no conflict reported: $(cat "$work/sr.err")"
echo ok
