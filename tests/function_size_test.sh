#!/bin/sh
# No function of the program's sources is longer than about 60 lines, as
# clang-tidy's readability-function-size measures it over the build's
# compilation database (tables of data are constants, not functions).
# Skipped (77) without clang-tidy or the database.
# Usage: function_size_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
command -v clang-tidy >/dev/null 2>&1 || { echo "clang-tidy is missing"; exit 77; }
[ -f "$build_dir/compile_commands.json" ] || { echo "no compile_commands.json"; exit 77; }
jobs=$(nproc 2>/dev/null || echo 2)
report=$(find "$source_dir/src" -name '*.cpp' | sort |
  xargs -P "$jobs" -n 4 clang-tidy -p "$build_dir" --quiet \
    --checks='-*,readability-function-size' \
    --config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 60}]}' \
    2>/dev/null | grep 'warning:' || true)
if [ -n "$report" ]; then
  echo "functions over 60 lines:"
  echo "$report"
  exit 1
fi
echo "no function over 60 lines"
