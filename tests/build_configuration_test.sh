#!/usr/bin/env bash
# How the build is configured for a packager and for a user: a plain
# configure is a Release build that needs no GoogleTest when the tests are
# off, and the user's CXXFLAGS reach the compiler beside the hardening and
# the warnings, with the presets as without them.
# Usage: build_configuration_test.sh CMAKE SOURCE_DIR
set -u
cmake=$1
source_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compile command of one source of the program, from a configured tree.
compile_command() {
    grep -m1 -o '"command": "[^"]*linux_usage.cpp"' "$1/compile_commands.json"
}

# A plain configure, tests off, GoogleTest out of reach.
CXXFLAGS="-DQUOLT_USER_FLAG" "$cmake" -S "$source_dir" -B "$work/plain" \
    -DQUOLT_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/plain.log" 2>&1 || {
    cat "$work/plain.log"
    fail "a plain configure with QUOLT_BUILD_TESTS=OFF and no GoogleTest fails"
}
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$work/plain/CMakeCache.txt" ||
    fail "a plain configure is not a Release build: $(grep '^CMAKE_BUILD_TYPE' "$work/plain/CMakeCache.txt")"

# The presets: the user's flags and the project's, together.
CXXFLAGS="-DQUOLT_USER_FLAG" "$cmake" --preset default -S "$source_dir" -B "$work/preset" \
    -DQUOLT_BUILD_TESTS=OFF >"$work/preset.log" 2>&1 || {
    cat "$work/preset.log"
    fail "the default preset does not configure"
}

for tree in plain preset; do
    command=$(compile_command "$work/$tree")
    [[ -n $command ]] || { fail "$tree: no compile command found"; continue; }
    for flag in -DQUOLT_USER_FLAG -fstack-protector-strong -fstack-clash-protection \
        -D_FORTIFY_SOURCE=2 -fPIE -O3; do
        [[ " $command " == *" $flag "* ]] || fail "$tree: the compiler is not given $flag: $command"
    done
done
[[ " $(compile_command "$work/preset") " == *" -Wall "* ]] || fail "the default preset shows no warnings"

((failures == 0)) && echo "build configuration: all checks pass"
((failures == 0))
