#!/usr/bin/env bash
# The shell completions: the bash one, sourced into this shell, completes
# options, file names, descriptors and variables where each belongs; every
# option the program's --help names is offered by the bash, zsh and fish
# completions alike. zsh and fish, where installed, read their files without
# a syntax error.
# Usage: shell_completion_test.sh QUOLT SOURCE_DIR
set -u
quolt=$(realpath "$1")
completions=$(realpath "$2")/completions
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completions/quolt.bash" || { echo "cannot source quolt.bash"; exit 1; }
[[ $(complete -p quolt 2>/dev/null) == *"-F _quolt"* ]] || fail "quolt.bash does not register _quolt"

# Completes the words given, the last one being the word under the cursor;
# prints the candidates sorted, on one line.
complete_words() {
    COMP_WORDS=(quolt "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _quolt
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch key keep other
export QUOLT_COMPLETION_TEST_VAR=1
exec 7</dev/null

# words (the last one under the cursor, separated by |) | expected candidates;
# where a value is due, a word beginning with - is a name like any other, and
# none here begins so.
while IFS='|' read -r words expected; do
    [[ -z $words ]] && continue
    read -ra argv <<<"$words"
    [[ $words == *' ' ]] && argv+=("")  # a trailing blank: an empty word under the cursor
    got=$(complete_words "${argv[@]}")
    [[ $got == "$expected" ]] || fail "quolt $words<TAB>: got '$got', expected '$expected'"
done <<'CASES'
--pass|--password-env= --password-fd= --password-file= --password-out=
--sc|--scramble
--recu|--recursive
--reco|--recover
--ver|--verbose --version
-s ke|keep key
-s --password-file = ke|keep key
-s --password-file=ke|keep key
-s -o ke|keep key
-s --output ke|keep key
-s --output = o|other
-uo ke|keep key
-u -q -o ot|other
-s --password-env = QUOLT_COMPLETION_T|QUOLT_COMPLETION_TEST_VAR
-s --password-fd = 7|7
--kn|--known-file= --known-hex= --known=
--recover --known-file ke|keep key
--recover --password-out = ke|keep key
--recover --known = 0:|
--recover --length |
-s -o -|
-s --password-file = -|
--recover --known-file -|
--recover --password-out -|
CASES

# An open descriptor is offered, one the shell keeps for itself
# (close-on-exec, such as the one it reads this script from) is not.
fds=" $(complete_words -s --password-fd = '') "
[[ $fds == *" 7 "* && $fds == *" 0 "* ]] || fail "--password-fd= offers '$fds', without 0 or 7"
if [[ -e /proc/$$/fd/255 ]]; then
    [[ $fds != *" 255 "* ]] || fail "--password-fd= offers the shell's own descriptor 255"
fi

# Every option of --help, long and short, in each completion.
help=$("$quolt" --help)
mapfile -t long < <(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
mapfile -t short < <(grep -oE -- '^ +-[a-zA-Z],' <<<"$help" | tr -d ' ,' | sort -u)
((${#long[@]} > 0 && ${#short[@]} > 0)) || fail "no options found in --help"
offered=" $(complete_words --) $(complete_words -) "
for option in "${long[@]}" "${short[@]}"; do
    [[ $offered == *" $option "* || $offered == *" $option= "* ]] ||
        fail "bash does not offer $option"
done
for option in "${long[@]}"; do
    grep -qE -- "${option}[]}=[,+]" "$completions/_quolt" || fail "zsh does not offer $option"
    grep -qE -- "-l ${option#--}( |$)" "$completions/quolt.fish" || fail "fish does not offer $option"
done
for option in "${short[@]}"; do
    grep -qE -- "[{,]${option}[+,}]" "$completions/_quolt" || fail "zsh does not offer $option"
    grep -qE -- "-s ${option#-}( |$)" "$completions/quolt.fish" || fail "fish does not offer $option"
done

if command -v zsh >/dev/null; then
    zsh -n "$completions/_quolt" || fail "_quolt is no valid zsh"
fi
if command -v fish >/dev/null; then
    fish -n "$completions/quolt.fish" || fail "quolt.fish is no valid fish"
fi

((failures == 0)) && echo "completions: all cases pass"
((failures == 0))
