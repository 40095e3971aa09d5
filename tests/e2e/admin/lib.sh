# Shared helpers of the administration utilities' end-to-end scripts.
set -u
BIN=${TARQ_BIN_DIR:?}
W=$(mktemp -d /tmp/admin-e2e-XXXXXX)
trap 'rm -rf "$W"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$3" "$2" >&2
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
