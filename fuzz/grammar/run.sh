#!/bin/sh
# Builds the grammar fuzz target and runs it for a while (default 300 s).
#   fuzz/grammar/run.sh [seconds]
exec "$(dirname "$0")/../run.sh" grammar "$@"
