#!/usr/bin/env bash
# The catalogue collector: literal calls are collected with their escapes,
# set 0 and non-literal calls are passed over, a conflicting text fails,
# and gencat accepts the result with texts intact.
set -euo pipefail
extract=$1
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
cat > "$t/a.cpp" <<'SRC'
// nlsGetMsg(27, 9, "in a comment")
const char* a = nlsGetMsg(27, 1, "Error on %s: %s\n");
const char* b = nlsGetMsg(27, 2, "two " "pieces \"quoted\"\t");
const char* c = nlsGetMsg(0, 5, "%s%s");
const char* d = nlsGetMsg(set, num, dflt);
static const Msg t[] = { { NLSMSG(1, 7, "  leading blanks") } };
const char* e = nlsGetMsg(27, 1, "Error on %s: %s\n");
SRC
printf '%s\n' "$t/a.cpp" > "$t/list"
"$extract" "$t/list" "$t/out.msg"
expected='$quote "
$set 1
7 "  leading blanks"
$set 27
1 "Error on %s: %s\n"
2 "two pieces \"quoted\"\t"
$set 9999
1 "catalogue"'
diff <(printf '%s\n' "$expected") "$t/out.msg"
gencat "$t/out.cat" "$t/out.msg"

cat > "$t/b.cpp" <<'SRC'
const char* x = nlsGetMsg(27, 1, "Another text\n");
SRC
printf '%s\n%s\n' "$t/a.cpp" "$t/b.cpp" > "$t/list2"
if "$extract" "$t/list2" "$t/out2.msg" 2>"$t/err"; then
  echo "conflict not detected"; exit 1
fi
grep -q 'message 27/1 has a different text' "$t/err"
echo "1 passed, 0 failed"
