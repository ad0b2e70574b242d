#!/bin/sh
# usage: expect_exit.sh CODE TEXT COMMAND...: passes when COMMAND exits with CODE and its
# standard error holds TEXT.
want=$1 text=$2
shift 2
err=$("$@" 2>&1 >/dev/null)
code=$?
printf '%s\n' "$err"
[ "$code" -eq "$want" ] || { echo "exit code $code, expected $want"; exit 1; }
case $err in *"$text"*) exit 0 ;; esac
echo "missing: $text"
exit 1
