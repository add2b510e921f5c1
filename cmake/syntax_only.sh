#!/bin/sh
# Compiler launcher of the orvanta_each_file target: runs the compile command
# as a syntax-only pass and leaves an empty object where the build tool
# expects one. The depfile is still written, so edits rebuild what they touch.
object=
previous=
for word in "$@"; do
  [ "$previous" = "-o" ] && object=$word
  previous=$word
done
"$@" -fsyntax-only || exit
: >"$object"
