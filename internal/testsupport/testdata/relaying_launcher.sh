#!/bin/sh
# Starts a program and relays SIGINT and SIGTERM to it, as the launcher of a
# package installed from npm does. A terminal's Ctrl-C, sent to the whole
# process group, then reaches the program twice: from the terminal and again
# from here, a moment later. Exits with the program's status.
"$@" &
child=$!
trap 'kill -INT "$child" 2>/dev/null' INT
trap 'kill -TERM "$child" 2>/dev/null' TERM
while :; do
  wait "$child"
  status=$?
  # A wait cut short by a relayed signal ends early; the program runs on.
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
