#!/usr/bin/env bash
# Measures Quolt's whole passes against cat and openssl on files in the page
# cache, the old command line's echo on a terminal, the Linux command line
# against cat, and what flushing each replaced file costs a batch of small
# files; then what surrounds a pass: many small files against a floor
# program built here, the old command line once a file in a loop against
# cp, a pipe against cat | cat, and start-up against true. Prints the
# results as Markdown tables.
#
#   bench/run-benchmarks.sh            build (preset "bench") and measure
#   QUOLT_BENCH_DIR=/dev/shm ...       the directory in which a private working
#                                      directory is made for the test files
#                                      (default $TMPDIR, else /tmp); only that
#                                      working directory is removed at the end,
#                                      and one of its own in /dev/shm, where the
#                                      small files are rewritten on tmpfs too
#   QUOLT_BENCH_ONLY=around ...        only what surrounds a pass
#   QUOLT_BENCH_ONLY=recover ...       only --recover from known bytes against
#                                      the file's size
#   QUOLT_BENCH_ONLY=real-files ...    only password recovery on real files
#                                      of this machine (recovery-real-files.sh)
#   QUOLT_BENCH_ONLY=guard ...         only the guard of -u on real files of
#                                      this machine (guard-real-files.sh)
#   QUOLT_BENCH_BINARY=path ...        measure that program instead of the
#                                      bench build (an older one, say)
#
# Times are wall-clock seconds, the best of seven runs (QUOLT_BENCH_RUNS
# changes the number); peak memory is the maximum resident set size that
# /usr/bin/time reports.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset bench -S "$root" >/dev/null
cmake --build "$root/build-bench" -j2 >/dev/null
quolt="${QUOLT_BENCH_BINARY:-$root/build-bench/quolt}"
transformBench="$root/build-bench/bench/quolt_bench"
recoveryBench="$root/build-bench/bench/quolt_recovery_bench"

# A directory of our own, so that the clean-up removes nothing but the files
# this script made, whatever directory it was given.
work=$(mktemp -d "${QUOLT_BENCH_DIR:-${TMPDIR:-/tmp}}/quolt-bench.XXXXXX")
shmWork=""  # the directory of small files in /dev/shm, once made
cleanup() { rm -rf -- "$work" ${shmWork:+"$shmWork"}; }
trap cleanup EXIT
cd "$work"

# A 128-bit key and IV for openssl, fixed: the cost, not the secrecy, counts.
key=000102030405060708090a0b0c0d0e0f
iv=0f0e0d0c0b0a09080706050403020100

seconds() {  # runs "$@" once, prints its wall time in seconds
    local start end
    # Every command writes a new file: cutting an old one to length 0 costs
    # the file system more than the copy itself.
    rm -f OUT out copy.out ssl.out linux.out
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

runs=${QUOLT_BENCH_RUNS:-7}
best() {  # best of $runs runs of "$@"
    local i
    for (( i = 0; i < runs; i++ )); do seconds "$@"; done | sort -g | head -n1
}

# The best of $runs rounds for each of several commands, run in turn within
# each round, so that a slow spell of a shared machine hits them alike.
# Prints one time per command, in the order given.
bestInTurn() {
    local i c
    local -a times=()
    local k
    for (( i = 0; i < runs; i++ )); do
        # Each round starts with another command, so that none always runs
        # just after the same one (and its file's write-back).
        for (( k = 0; k < $#; k++ )); do
            c=$(( (i + k) % $# + 1 ))
            times+=("$c $(seconds ${!c} big)")
        done
    done
    for (( c = 1; c <= $#; c++ )); do
        printf '%s\n' "${times[@]}" | awk -v c="$c" '$1 == c { print $2 }' | sort -g | head -n1
    done
}

peak() {  # peak resident set size of "$@" in KiB
    rm -f OUT out copy.out ssl.out
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1
}

catCopy() { cat "$1" >copy.out; }
scramble() { "$quolt" "/S $1 out /pw/"; }
doubleScramble() { "$quolt" "/DS $1 out /1pw/2dune/"; }
# The old command line with its echo on a pseudo-terminal (script(1) reads
# the terminal and throws the bytes away) or on /dev/null, and the Linux
# command line writing the result to a file.
scrambleOnTerminal() { script -qec "'$quolt' '/S $1 out /pw/'" /dev/null; }
# The same run under script(1) with the echo to /dev/null: what script and
# its shell cost by themselves, so that the ratio is the terminal's alone.
scrambleUnderScript() { script -qec "'$quolt' '/S $1 out /pw/' >/dev/null" /dev/null; }
scrambleLinux() { QUOLT_BENCH_PW=pw "$quolt" -sc --password-env=QUOLT_BENCH_PW "$1" >linux.out; }
openSsl() { openssl enc -aes-128-ctr -K "$key" -iv "$iv" -in "$1" -out ssl.out; }

makeFile() {  # name, MiB
    head -c "$(( $2 * 1024 * 1024 ))" /dev/urandom >"$1"
    cat "$1" >/dev/null  # into the page cache
}

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
rate() { printf '%.0f' "$(echo "$2 / $1" | bc -l)"; }  # seconds, MiB -> MiB/s

passSections() {
echo "## Transform alone (one core, 256 KiB blocks; argument: key length)"
echo
echo '```'
"$transformBench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^(single|two)' || true
echo '```'
echo

echo "## Password searches (every core; argument: password length less one)"
echo
echo '```'
"$recoveryBench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E 'median' || true
echo '```'
echo

makeFile big 256
{ read -r tCat; read -r tS; read -r tDS; read -r tLinux; read -r tSsl; } < <(
    bestInTurn catCopy scramble doubleScramble scrambleLinux openSsl)
echo "## Whole passes on a 256 MiB file in the page cache"
echo
echo "| command | best of $runs (s) | MiB/s | vs cat | peak RSS (KiB) |"
echo "|---|---|---|---|---|"
echo "| cat big >out | $(printf '%.3f' "$tCat") | $(rate "$tCat" 256) | 1.00 | $(peak sh -c 'cat big >copy.out') |"
echo "| quolt \"/S big out /pw/\" | $(printf '%.3f' "$tS") | $(rate "$tS" 256) | $(ratio "$tS" "$tCat") | $(peak "$quolt" "/S big out /pw/") |"
echo "| quolt \"/DS big out /1pw/2dune/\" | $(printf '%.3f' "$tDS") | $(rate "$tDS" 256) | $(ratio "$tDS" "$tCat") | $(peak "$quolt" "/DS big out /1pw/2dune/") |"
echo "| quolt -sc --password-env=PW big >out | $(printf '%.3f' "$tLinux") | $(rate "$tLinux" 256) | $(ratio "$tLinux" "$tCat") | $(QUOLT_BENCH_PW=pw peak sh -c "'$quolt' -sc --password-env=QUOLT_BENCH_PW big >linux.out") |"
echo "| openssl enc -aes-128-ctr | $(printf '%.3f' "$tSsl") | $(rate "$tSsl" 256) | $(ratio "$tSsl" "$tCat") | $(peak openssl enc -aes-128-ctr -K "$key" -iv "$iv" -in big -out ssl.out) |"
echo
echo "Double pass / single pass: $(ratio "$tDS" "$tS")"
echo
rm -f big OUT out copy.out ssl.out linux.out

echo "## The old command line's echo, and the Linux command line (64 MiB)"
echo
makeFile big 64
if command -v script >/dev/null; then
    { read -r tCat; read -r tNull; read -r tTerm; read -r tLinux; } < <(
        bestInTurn catCopy scrambleUnderScript scrambleOnTerminal scrambleLinux)
    echo "| command | best of $runs (s) | ratio |"
    echo "|---|---|---|"
    echo "| quolt \"/S big out /pw/\" >/dev/null, under script(1) | $(printf '%.3f' "$tNull") | 1.00 |"
    echo "| the same with the echo on script's pseudo-terminal | $(printf '%.3f' "$tTerm") | $(ratio "$tTerm" "$tNull") x /dev/null |"
    echo "| cat big >out | $(printf '%.3f' "$tCat") | 1.00 |"
    echo "| quolt -sc --password-env=PW big >out | $(printf '%.3f' "$tLinux") | $(ratio "$tLinux" "$tCat") x cat |"
else
    echo "skipped: script(1) is missing"
fi
echo
rm -f big OUT out copy.out linux.out

echo "## Growth with the file's size (single pass)"
echo
echo "| size | best of $runs (s) | ns per byte | peak RSS (KiB) |"
echo "|---|---|---|---|"
available=$(df --output=avail -k . | tail -n1)
for mib in 1 16 256 1024; do
    if (( mib * 1024 * 2 + 65536 > available )); then
        echo "| $mib MiB | skipped: too little free space | | |"
        continue
    fi
    makeFile "f$mib" "$mib"
    t=$(best scramble "f$mib")
    perByte=$(printf '%.2f' "$(echo "$t * 1000000000 / ($mib * 1048576)" | bc -l)")
    echo "| $mib MiB | $(printf '%.3f' "$t") | $perByte | $(peak "$quolt" "/S f$mib out /pw/") |"
    rm -f "f$mib" OUT out
done
}

# What flushing each replaced file costs a batch of small files.
batchSection() {
    echo
    echo "## Replacing 1,000 small files in place in one run (each one flushed)"
    echo
    # Every replace flushes the new file before its rename and the directory
    # after it. eatmydata(1) turns those flushes into nothing, so the difference
    # is what they cost.
    batchRun() {  # directory, then the command that runs quolt (none or eatmydata)
        local directory=$1 i best=""
        shift
        for (( i = 0; i < runs; i++ )); do
            sync  # no write-back of an earlier round lands in this one
            local start end t
            start=$(date +%s.%N)
            (cd "$directory" && QUOLT_BENCH_PW=pw "$@" "$quolt" -sq --password-env=QUOLT_BENCH_PW f*)
            end=$(date +%s.%N)
            t=$(echo "$end - $start" | bc -l)
            if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
        done
        echo "$best"
    }
    batchDirectories=("$work/batch")
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        shmWork=${shmWork:-$(mktemp -d /dev/shm/quolt-bench.XXXXXX)}
        batchDirectories+=("$shmWork/batch")
    fi
    echo "| file system | best of $runs, flushed (s) | the same under eatmydata (s) | flush per file (ms) |"
    echo "|---|---|---|---|"
    for directory in "${batchDirectories[@]}"; do
        mkdir -p "$directory"
        for (( i = 1000; i < 2000; i++ )); do head -c 4096 /dev/urandom >"$directory/f$i"; done
        fsType=$(df --output=fstype "$directory" | tail -n1)
        tFlushed=$(batchRun "$directory" env)
        if command -v eatmydata >/dev/null; then
            tBare=$(batchRun "$directory" eatmydata)
            perFile=$(printf '%.2f' "$(echo "($tFlushed - $tBare) * 1000 / 1000" | bc -l)")
            echo "| $fsType | $(printf '%.3f' "$tFlushed") | $(printf '%.3f' "$tBare") | $perFile |"
        else
            echo "| $fsType | $(printf '%.3f' "$tFlushed") | skipped: eatmydata is missing | |"
        fi
        rm -rf -- "$directory"
    done
}


# --- What surrounds a pass.

floor="$work/floor_rewrite"
cc -O2 -o "$floor" "$root/bench/floor_rewrite.c"
fileSystemOf() { df --output=fstype "$1" | tail -n1; }
perUnit() { printf '%.0f' "$(echo "$1 * 1000000 / $2" | bc -l)"; }  # seconds, count -> us each

makeSmallFiles() {  # directory, count: files of 1 to 64 KiB, a fixed mix
    local i
    mkdir -p "$1"
    RANDOM=21
    for (( i = 0; i < $2; i++ )); do
        head -c $(( (RANDOM % 64 + 1) * 1024 )) /dev/urandom >"$1/s$i"
    done
}
smallFiles=2000
smallDir=""
# Both rewrite every file in place; the bytes they leave do not matter here.
smallFloor() { "$floor" "$smallDir"/s*; }
smallQuolt() { QUOLT_BENCH_PW=pw "$quolt" -sq --password-env=QUOLT_BENCH_PW "$smallDir"/s*; }

aroundSections() {
    echo "## Many small files: $smallFiles files of 1 to 64 KiB, each rewritten in place"
    echo
    echo "The floor is bench/floor_rewrite.c: read the file, change every byte, write a"
    echo "file beside it, rename that over it (no lock, no checks, no flush)."
    echo
    echo "| file system | floor (us a file) | quolt -s (us a file) | vs floor |"
    echo "|---|---|---|---|"
    local places=("$work/small")
    if [[ -d /dev/shm && -w /dev/shm ]]; then
        shmWork=${shmWork:-$(mktemp -d /dev/shm/quolt-bench.XXXXXX)}
        places=("$shmWork/small" "$work/small")
    fi
    local place tFloor tQuolt
    for place in "${places[@]}"; do
        smallDir=$place
        makeSmallFiles "$smallDir" "$smallFiles"
        { read -r tFloor; read -r tQuolt; } < <(bestInTurn smallFloor smallQuolt)
        echo "| $(fileSystemOf "$smallDir") | $(perUnit "$tFloor" "$smallFiles") | $(perUnit "$tQuolt" "$smallFiles") | $(ratio "$tQuolt" "$tFloor") |"
        rm -rf -- "$smallDir"
    done
    echo

    echo "## The old command line once a file, in a loop (100 runs on 4 KiB files)"
    echo
    echo "| directory | cp loop (us a run) | quolt loop (us a run) | vs cp | vs 10 entries |"
    echo "|---|---|---|---|---|"
    local entries tCp tOld tOld10
    for place in "${places[@]}"; do
        tOld10=""
        for entries in 10 10000; do
            loopDir="$place-loop$entries"
            mkdir -p "$loopDir"
            (cd "$loopDir" && for i in 0 1 2 3 4 5 6 7 8 9; do head -c 4096 /dev/urandom >"w$i"; done &&
                seq -f 'e%05g' 1 $(( entries - 10 )) | xargs -r touch)
            { read -r tCp; read -r tOld; } < <(bestInTurn cpLoop oldLoop)
            tOld10=${tOld10:-$tOld}
            echo "| $entries entries ($(fileSystemOf "$loopDir")) | $(perUnit "$tCp" 100) | $(perUnit "$tOld" 100) | $(ratio "$tOld" "$tCp") | $(ratio "$tOld" "$tOld10") |"
            rm -rf -- "$loopDir"
        done
    done
    echo
    echo "On the disk each run of the old command line flushes the replaced file and"
    echo "its directory (fsync), which cp does not: that part is the disk's price."
    echo

    echo "## A pipe into -c (256 MiB in the page cache)"
    echo
    makeFile big 256
    local tPipeCat tPipeQuolt
    { read -r tPipeCat; read -r tPipeQuolt; } < <(bestInTurn pipeCat pipeQuolt)
    echo "| command | best of $runs (s) | vs cat \\| cat |"
    echo "|---|---|---|"
    echo "| cat big \\| cat >out | $(printf '%.3f' "$tPipeCat") | 1.00 |"
    echo "| cat big \\| quolt -sc --password-env=PW - >out | $(printf '%.3f' "$tPipeQuolt") | $(ratio "$tPipeQuolt" "$tPipeCat") |"
    echo
    rm -f big copy.out linux.out

    echo "## Start-up (200 runs each)"
    echo
    local tTrue tCatVersion tVersion
    { read -r tTrue; read -r tCatVersion; read -r tVersion; } < <(bestInTurn startTrue startCat startQuolt)
    echo "| command | us a run | vs true |"
    echo "|---|---|---|"
    echo "| true | $(perUnit "$tTrue" 200) | 1.00 |"
    echo "| cat --version | $(perUnit "$tCatVersion" 200) | $(ratio "$tCatVersion" "$tTrue") |"
    echo "| quolt --version | $(perUnit "$tVersion" 200) | $(ratio "$tVersion" "$tTrue") |"
}

loopDir=""
oldLoop() {
    (cd "$loopDir" && for r in 0 1 2 3 4 5 6 7 8 9; do
        for f in w0 w1 w2 w3 w4 w5 w6 w7 w8 w9; do "$quolt" "/S $f /pw/" >/dev/null; done
    done)
}
cpLoop() {
    (cd "$loopDir" && for r in 0 1 2 3 4 5 6 7 8 9; do
        for f in w0 w1 w2 w3 w4 w5 w6 w7 w8 w9; do cp "$f" "$f.copy"; done
    done)
}
pipeCat() { cat big | cat >copy.out; }
pipeQuolt() { cat big | QUOLT_BENCH_PW=pw "$quolt" -sc --password-env=QUOLT_BENCH_PW - >linux.out; }
trueBinary=$(type -P true)
startTrue() { local i; for (( i = 0; i < 200; i++ )); do "$trueBinary"; done; }
startCat() { local i; for (( i = 0; i < 200; i++ )); do cat --version >/dev/null; done; }
startQuolt() { local i; for (( i = 0; i < 200; i++ )); do "$quolt" --version >/dev/null; done; }

# --recover from 16 known bytes against the file's size: it reads the
# file's length, its first 16 MiB at most and the known offsets, so time
# and memory stay flat. The files are sparse beyond their first 16 MiB of
# random bytes (a scrambled file's look); the goal is under 0.05 s.
recoverySizeSection() {
    echo "## --recover from 16 known bytes against the file's size"
    echo
    echo "| size | best of $runs (s) | peak RSS (KiB) |"
    echo "|---|---|---|"
    local mib head
    local known=--known-hex=0:89504e470d0a1a0a0000000d49484452
    for mib in 1 256 1024 4096; do
        head=$(( mib < 16 ? mib : 16 ))
        head -c "${head}M" /dev/urandom >"r$mib"
        truncate -s "${mib}M" "r$mib"
        echo "| $mib MiB | $(printf '%.3f' "$(best "$quolt" --recover "$known" "r$mib")") | $(peak "$quolt" --recover "$known" "r$mib") |"
        rm -f "r$mib"
    done
}

realFilesSection() {
    echo "## Recovery on real files of this machine (--recover, nothing known)"
    echo
    "$root/bench/recovery-real-files.sh" "$quolt"
    echo
}

if [[ ${QUOLT_BENCH_ONLY:-} == recover ]]; then
    recoverySizeSection
    exit 0
fi
if [[ ${QUOLT_BENCH_ONLY:-} == real-files ]]; then
    realFilesSection
    exit 0
fi
guardSection() {
    echo "## The guard of -u on real files of this machine"
    echo
    "$root/bench/guard-real-files.sh" "$quolt"
    echo
}
if [[ ${QUOLT_BENCH_ONLY:-} == guard ]]; then
    guardSection
    exit 0
fi
if [[ ${QUOLT_BENCH_ONLY:-} != around ]]; then
    passSections
    batchSection
    echo
    recoverySizeSection
    echo
fi
aroundSections
if [[ ${QUOLT_BENCH_ONLY:-} != around ]]; then
    echo
    realFilesSection
    guardSection
fi
