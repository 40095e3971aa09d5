#!/bin/sh
# Builds the lexer fuzz target and runs it for a while (default 300 s).
#   fuzz/lexer/run.sh [seconds]
exec "$(dirname "$0")/../run.sh" lexer "$@"
