#!/usr/bin/env bash
# The attach tests that map the daemon's window, under valgrind.
# Usage: attach_valgrind_test.sh VALGRIND ATTACH_TEST_PROGRAM
set -euo pipefail
valgrind=$1
program=$2
exec "$valgrind" -q --error-exitcode=9 "$program" \
  "--gtest_filter=Attach.MapsTheSegmentAtItsUserAddress:Attach.LargeWindowIsLimitedAndMappedInPieces:Attach.BadHeadersAndMissingPiecesFailTheAttach:Attach.DetachUnmapsEverythingSoThatReattachWorks:Attach.SubSegmentRowsOutsideTheWindowAreNotUnmapped:Attach.OccupiedWindowFailsWithoutReplacingTheMapping"
