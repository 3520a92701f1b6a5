#!/bin/bash
# Runs a Windows program under Wine in a private prefix: run.sh PROGRAM.exe
# [ARGS...]. Its exit code is the program's.
source "$(dirname "$0")/lib.sh"
status=0
wine "$@" || status=$?
wineserver -w
exit $status
