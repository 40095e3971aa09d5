#!/usr/bin/env bash
# The mapping functions appear, under their C++ names, in the dynamic symbol
# table of a program linked with tarq_export_errno.
set -euo pipefail
prog="$1"
syms=$(nm -D --defined-only "$prog")
status=0
for s in _Z9TARQErrnoi _Z17TARQToSystemErrno5Errno _Z18VandrelToQuenErrnoi \
         _Z17LinuxToQuenNlsVali _Z17QuenToLinuxNlsVali; do
  if ! grep -q " T $s\$" <<<"$syms"; then
    echo "missing from the dynamic symbols: $s" >&2
    status=1
  fi
done
demangled=$(nm -DC --defined-only "$prog")
grep -q "TARQToSystemErrno(Errno)" <<<"$demangled" || { echo "no TARQToSystemErrno(Errno)" >&2; status=1; }
[ "$("$prog")" = probe ] || { echo "probe did not run" >&2; status=1; }
exit $status
