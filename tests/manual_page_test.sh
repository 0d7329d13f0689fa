#!/usr/bin/env bash
# The manual page: every option the program's --help names is described in
# it, long and short, and mandoc finds nothing to say about it, not even a
# matter of style (that part where mandoc is installed).
# Usage: manual_page_test.sh QUOLT MANUAL_PAGE
set -u
quolt=$1
page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$quolt" --help)
mapfile -t long < <(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
mapfile -t short < <(grep -oE -- '^ +-[a-zA-Z],' <<<"$help" | tr -d ' ,' | sort -u)
((${#long[@]} > 0 && ${#short[@]} > 0)) || fail "no options found in --help"
# Each option heads an item of its own (the line after .TP); in the page's
# source a hyphen of an option is written \-.
tags=$(awk 'previous == ".TP" { print } { previous = $0 }' "$page")
for option in "${long[@]}" "${short[@]}"; do
    escaped=${option//-/\\\\-}
    grep -qE -- "(^|[ \"])${escaped}([ \"=]|$)" <<<"$tags" || fail "the manual page describes no $option"
done

if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint -W style "$page" 2>&1)
    [[ -z $lint ]] || fail "mandoc -T lint: $lint"
else
    echo "mandoc is missing: the page is not linted"
fi

# The synopsis as the page is shown: each form ragged, never spread to the
# margin with runs of blanks between its words.
synopsis() { col -bx | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p'; }
spread() { grep -E '[^ ] {3,}[^ ]'; }
if command -v mandoc >/dev/null; then
    shown=$(mandoc -T utf8 -O width=80 "$page" | synopsis | spread)
    [[ -z $shown ]] || fail "mandoc spreads the synopsis: $shown"
fi
if command -v man >/dev/null && command -v groff >/dev/null; then
    shown=$(MANWIDTH=80 man -l "$page" 2>/dev/null | synopsis | spread)
    [[ -z $shown ]] || fail "man spreads the synopsis: $shown"
fi

((failures == 0)) && echo "manual page: all checks pass"
((failures == 0))
