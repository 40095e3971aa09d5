#!/usr/bin/env bash
# qvdsh - distributed shell of the TARQ tools.
#
#   qvdsh -N NODES COMMAND...
#
# Runs COMMAND once on every node of NODES (names separated by commas or
# blanks), all nodes at once, and waits for every run. The command words
# are joined with blanks and read by a shell, as a remote shell would read
# them. A node that is this host runs the command directly; any other node
# runs it through ssh (the program in QVDSH_RSH, default "ssh", with batch
# mode on). The output of every run passes through unchanged. The exit
# status is 0 when every run succeeded, else 1 (with one line per failed
# node on standard error); 2 for a wrong command line.

# A standard descriptor closed by the caller is held by /dev/null (opened
# write-only on standard input, read-only on the others) before anything
# else is opened, so that no file or pipe of ours or of a node's run
# becomes one of them: reads and writes fail as on the closed descriptor.
# (Bash may have opened this script itself on the lowest free descriptor;
# that one is replaced too.) Without /proc (a chroot, a minimal container)
# a descriptor is closed when it cannot be duplicated; standard error is
# tried first, so that the others' failures are told nowhere.
hold() { if [ "$1" = 0 ]; then exec 0>/dev/null; else eval "exec $1</dev/null"; fi; }
if [ -d "/proc/$$/fd" ]; then
  for fd in 0 1 2; do
    if [ ! -e "/proc/$$/fd/$fd" ] || [ "/proc/$$/fd/$fd" -ef "${BASH_SOURCE[0]}" ]; then
      hold $fd
    fi
  done
else
  { : 9>&2; } || hold 2
  for fd in 0 1; do
    { eval ": 9>&$fd"; } 2>/dev/null || hold $fd
  done
fi

usage() {
  echo "Usage: qvdsh -N node[,node...] command [argument...]" >&2
  exit 2
}

nodes=""
while getopts ":N:" opt; do
  case $opt in
    N) nodes=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$nodes" ] && [ $# -gt 0 ] || usage
command="$*"

IFS=', ' read -r -a list <<<"$nodes"
targets=()
for node in "${list[@]}"; do
  [ -n "$node" ] || continue
  if [[ ! $node =~ ^[A-Za-z0-9._:-]+$ ]]; then
    echo "qvdsh: bad node name: $node" >&2
    exit 2
  fi
  targets+=("$node")
done
[ ${#targets[@]} -gt 0 ] || usage

# Names and addresses of this host.
local_names=" localhost localhost.localdomain ip6-localhost $(hostname 2>/dev/null) $(hostname -s 2>/dev/null) $(hostname -f 2>/dev/null) "
local_addrs=" 127.0.0.1 ::1 $(hostname -I 2>/dev/null) "
if command -v ip >/dev/null 2>&1; then
  local_addrs+=" $(ip -o addr show 2>/dev/null | awk '{split($4, a, "/"); printf "%s ", a[1]}') "
fi

is_local() {
  local node=$1 addr
  case "$local_names" in *" $node "*) return 0 ;; esac
  case "$node" in 127.*) return 0 ;; esac
  case "$local_addrs" in *" $node "*) return 0 ;; esac
  for addr in $(getent ahosts "$node" 2>/dev/null | awk '{print $1}' | sort -u); do
    case "$addr" in 127.*) return 0 ;; esac
    case "$local_addrs" in *" $addr "*) return 0 ;; esac
  done
  return 1
}

rsh=${QVDSH_RSH:-ssh}
pids=()
for node in "${targets[@]}"; do
  if is_local "$node"; then
    /bin/sh -c "$command" </dev/null &
  else
    "$rsh" -o BatchMode=yes -- "$node" "$command" </dev/null &
  fi
  pids+=($!)
done

rc=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "qvdsh: ${targets[$i]}: exit status $status" >&2
    rc=1
  fi
done
exit $rc
