# Shared helpers of the policyrun end-to-end scripts.
set -u
BIN=${TARQ_BIN_DIR:?}
PR=$BIN/policyrun
# The work directories the scripts make must not be writable by the group
# (policyrun refuses those), whatever umask the caller runs the tests under.
umask 022
W=$(mktemp -d /tmp/pr-e2e-XXXXXX)
trap 'rm -rf "$W"' EXIT
unset TARQ_CONFIG TARQ_JOURNAL QV_TMP_DIR QV_INODELIST_FILE QV_WGHTDLIST_FILE QV_CHOSNLIST_FILE \
  QV_SORT_CMD QV_SORT_EOR QV_DSH_CMD QV_POLICYRUN_CMD
export QV_TMP_DIR=$W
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

# expect_has WHAT TEXT PIECE
expect_has() {
  case "$2" in
    *"$3"*) ;;
    *) fail "$1: no '$3' in:"; printf '%s\n' "$2" | sed 's/^/    /' >&2 ;;
  esac
}

# run_pr ARGS...: runs policyrun with standard input from /dev/null; sets
# rc, out and err.
run_pr() {
  "$PR" "$@" </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  out=$(cat "$W/out")
  err=$(cat "$W/err")
}

# A small tree with files in two levels.
make_tree() {
  mkdir -p "$1/sub/deeper"
  echo a >"$1/a"
  echo b >"$1/sub/b"
  echo c >"$1/sub/deeper/c"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
