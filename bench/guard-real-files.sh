#!/usr/bin/env bash
# The guard of `quolt -u` on real files of this machine: a sample of the
# regular files below /usr/share, /usr/lib, /usr/bin and /etc, of every
# kind the system holds, each scrambled with a password and then
# unscrambled to a new -o file twice, with the right password and with a
# one-character slip of it. Prints, per kind of file (as file(1) names it,
# where it is installed), how many right passwords were refused and how
# many slips were written; then the totals.
#
#   bench/guard-real-files.sh [QUOLT]   QUOLT: the program (default: the
#                                       bench build's, built if needed)
#   QUOLT_GUARD_FILES=1000              files sampled
#   QUOLT_GUARD_SEED=quolt              the sample's seed (the same seed,
#                                       the same files on the same machine)
#   QUOLT_GUARD_VERBOSE=1               name each file refused or slipped
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
quolt=${1:-}
if [[ -z $quolt ]]; then
    cmake --preset bench -S "$root" >/dev/null
    cmake --build "$root/build-bench" -j2 --target quolt >/dev/null
    quolt="$root/build-bench/quolt"
fi
count=${QUOLT_GUARD_FILES:-1000}
seed=${QUOLT_GUARD_SEED:-quolt}
password='k3y-Phr4se'
slip='k3y-Phx4se'

work=$(mktemp -d "${TMPDIR:-/tmp}/quolt-guard.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# The sample: files of 100 bytes to 2 MiB, in a shuffle the seed repeats.
find /usr/share /usr/lib /usr/bin /etc -type f -size +100c -size -2M -readable \
    2>/dev/null | sort |
    shuf -n "$count" --random-source=<(yes "$seed") >"$work/list" || true

kindOf() {
    if command -v file >/dev/null 2>&1; then
        file -b -- "$1" 2>/dev/null | cut -d, -f1 | sed 's/ "..*//; s/ for CPython.*//' | cut -c1-40
    else
        echo "file"
    fi
}

declare -A runs refused slipped
tell() {
    [[ -z ${QUOLT_GUARD_VERBOSE:-} ]] || echo "$1: $2" >&2
}
while IFS= read -r path; do
    PW=$password "$quolt" -sc --password-env=PW -- "$path" >"$work/scr" 2>/dev/null || continue
    kind=$(kindOf "$path")
    runs[$kind]=$((${runs[$kind]:-0} + 1))
    rm -f "$work/out"
    if ! PW=$password "$quolt" -u -q --password-env=PW -o "$work/out" "$work/scr" 2>/dev/null; then
        refused[$kind]=$((${refused[$kind]:-0} + 1))
        tell refused "$path"
    fi
    rm -f "$work/out"
    if PW=$slip "$quolt" -u -q --password-env=PW -o "$work/out" "$work/scr" 2>/dev/null &&
        [[ -e $work/out ]]; then
        slipped[$kind]=$((${slipped[$kind]:-0} + 1))
        tell slipped "$path"
    fi
done <"$work/list"

printf '| kind | files | right password refused | slip written |\n'
printf '|---|---|---|---|\n'
total=0 totalRefused=0 totalSlipped=0
for kind in "${!runs[@]}"; do
    printf '%s\t%d\t%d\t%d\n' "$kind" "${runs[$kind]}" "${refused[$kind]:-0}" "${slipped[$kind]:-0}"
done | sort -t$'\t' -k2,2nr | head -n 25 | while IFS=$'\t' read -r kind n r s; do
    printf '| %s | %d | %d | %d |\n' "$kind" "$n" "$r" "$s"
done
for kind in "${!runs[@]}"; do
    total=$((total + runs[$kind]))
    totalRefused=$((totalRefused + ${refused[$kind]:-0}))
    totalSlipped=$((totalSlipped + ${slipped[$kind]:-0}))
done
echo
if ((total > 0)); then
    printf 'All %d files (%d kinds, the 25 commonest shown): right password refused %d (%.2f%%), slips written %d (%.2f%%)\n' \
        "$total" "${#runs[@]}" "$totalRefused" "$(echo "100 * $totalRefused / $total" | bc -l)" \
        "$totalSlipped" "$(echo "100 * $totalSlipped / $total" | bc -l)"
fi
