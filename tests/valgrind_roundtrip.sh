#!/bin/sh
# Scrambles and unscrambles a file under valgrind's memcheck: both runs must
# be free of memory errors and leaks, and the file must come back unchanged.
set -eu
quolt=$1
command -v valgrind >/dev/null || { echo "valgrind missing: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 300000 /dev/urandom >orig.bin
cp orig.bin work.bin
check() {
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$quolt" "$1" >/dev/null
}
check "/S work.bin /valgrind pw/"
cmp -s orig.bin work.bin && { echo "scramble changed nothing"; exit 1; }
cp work.bin scrambled.bin
check "/DS work.bin copy.bin /1one/2two/"
check "/DU copy.bin /1two/2one/"
cmp scrambled.bin copy.bin  # a new file is created with the name as typed
check "/U work.bin /valgrind pw/"
cmp orig.bin work.bin
[ ! -e QUOLT.FM0 ]
echo "valgrind round trip clean"
