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

# Seconds one run may take, for a script that sets it before it sources
# this file (none when unset). A run still going then is killed, and the
# row it ran for is named as a failure, so that a hang shows as that row
# and not only as the test's own time-out.
RUN_DEADLINE=${RUN_DEADLINE:-}
# The script's own standard error, for naming a run that hung from a
# function whose standard error is redirected.
exec 9>&2
# watch_run TARGET WHAT: from now on the run TARGET (a process number, or
# @FILE for the number that FILE will hold) has RUN_DEADLINE seconds to
# end; past them it is killed and unwatch_run names WHAT.
watch_run() {
  [ -n "$RUN_DEADLINE" ] || return 0
  rm -f "$W/hung"
  (
    trap 'kill "$s" 2>/dev/null; exit 0' TERM
    sleep "$RUN_DEADLINE" &
    s=$!
    wait "$s"
    echo "$2" >"$W/hung"
    case $1 in
      @*) kill -KILL "$(cat "${1#@}")" ;;
      *) kill -KILL "$1" ;;
    esac
  ) </dev/null >/dev/null 2>&1 &
  echo $! >"$W/watcher"
}

# unwatch_run: the watched run ended (or was killed): stops its watcher and
# counts a run killed at its deadline as a failure that names its row.
unwatch_run() {
  local watcher
  watcher=$(cat "$W/watcher" 2>/dev/null) || return 0
  rm -f "$W/watcher"
  kill "$watcher" 2>/dev/null
  # Reaped here when the watch began in this shell (in a pipeline it
  # belongs to the pipeline's own shell, and ends by itself).
  wait "$watcher" 2>/dev/null
  if [ -e "$W/hung" ]; then
    fail "$(cat "$W/hung"): no end within $RUN_DEADLINE seconds" 2>&9
    rm -f "$W/hung"
  fi
}

# pr_watched WHAT ARGS...: runs policyrun in the foreground (so with the
# signal dispositions of this shell) under a deadline that names WHAT;
# redirections and pipes apply as to policyrun itself. Its status is
# policyrun's. In a pipeline, call unwatch_run after it.
pr_watched() {
  local what=$1
  shift
  watch_run "@$W/run.pid" "$what"
  sh -c 'echo $$ >"$0"; exec "$@"' "$W/run.pid" "$PR" "$@"
}

# run_pr ARGS...: runs policyrun with standard input from /dev/null under
# the deadline, naming ROW (when set) and the arguments; sets rc, out and
# err.
run_pr() {
  pr_watched "${ROW:+$ROW: }policyrun $* (line ${BASH_LINENO[0]})" "$@" </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  unwatch_run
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
