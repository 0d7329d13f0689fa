#!/usr/bin/env bash
# Password recovery on real files of this machine, through the real program:
# files of many kinds taken from what the system holds (licences, C headers,
# Python sources and byte code, locale catalogues and translations, ELF
# objects) or makes here (CSV, base64, UTF-16, ISO-8859-1, seq output, a
# SQLite database, a tar archive, a WAV sound, gzip and xz), cut to several
# sizes and scrambled with passwords of several lengths (at least 32 bytes
# of file a password character). Each is given to `quolt --recover` with
# nothing known, and then a one-character slip of the password to `quolt -u`.
# Prints, per kind, how many passwords were found, wrong (status 0 with a
# password that gives another file), refused (no status 0) and slipped
# through (the slip's result written, status 0), with times and memory:
# the mean time of a run, and the longest at each size cut.
#
#   bench/recovery-real-files.sh [QUOLT]   QUOLT: the program (default: the
#                                          bench build's, built if needed)
#   QUOLT_REAL_SIZES="4096 16384 65536"    the sizes cut (bytes)
#   QUOLT_REAL_LENGTHS="3 8 20"            the password lengths
#   QUOLT_REAL_FILES=2                     files taken of each kind
#   QUOLT_REAL_TIMINGS=3                   a run's time is the best of these
#                                          many (a busy machine's spikes left
#                                          out); its answer is the first's
#   QUOLT_REAL_VERBOSE=1                   name each run that is not found
#
# Kinds whose tools are missing here (sqlite3, msgunfmt, iconv, python3,
# xz) are left out and said so.
# Not pipefail: the files are cut with head, which ends what feeds it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
quolt=${1:-}
if [[ -z $quolt ]]; then
    cmake --preset bench -S "$root" >/dev/null
    cmake --build "$root/build-bench" -j2 --target quolt >/dev/null
    quolt="$root/build-bench/quolt"
fi
sizes=${QUOLT_REAL_SIZES:-4096 16384 65536}
lengths=${QUOLT_REAL_LENGTHS:-3 8 20}
perKind=${QUOLT_REAL_FILES:-2}
timings=${QUOLT_REAL_TIMINGS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/quolt-real.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/src"
have() { command -v "$1" >/dev/null 2>&1; }
missing=()

# The sources of a kind: up to $perKind files, the largest first, each at
# least the largest size long (smaller ones are used whole where cut).
pick() {  # kind, then candidate paths
    local kind=$1 n=0 f
    shift
    mkdir -p "$work/src/$kind"
    for f in "$@"; do
        [[ -f $f && -r $f ]] || continue
        cp -- "$f" "$work/src/$kind/$n"
        n=$((n + 1))
        ((n < perKind)) || break
    done
}
made() {  # kind, n: reads the file's bytes from standard input
    mkdir -p "$work/src/$1"
    cat >"$work/src/$1/$2"
}
largest() {  # the paths matching the patterns, largest first
    find "$@" -maxdepth 1 -type f -size +64k -printf '%s %p\n' 2>/dev/null |
        sort -rn | awk '{ print $2 }' | head -n 20
}

# Text of several scripts, encodings and layouts.
pick licence /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 \
    /usr/share/common-licenses/GFDL-1.3
mapfile -t headers < <(largest /usr/include -name '*.h')
pick c-header "${headers[@]}"
mapfile -t pythons < <(largest /usr/lib/python3* -name '*.py')
pick python "${pythons[@]}"
mapfile -t locales < <(largest /usr/share/i18n/locales)
pick locale "${locales[@]}"
if [[ -r /usr/share/zoneinfo/zone1970.tab ]]; then
    for n in 0 1; do
        tr '\t' ',' </usr/share/zoneinfo/zone1970.tab | awk -v n="$n" '{ print NR + n * 7 "," $0 }' |
            head -c 70000 | made csv "$n"
    done
fi
seq 1 20000 | made seq 0
seq 5 3 90000 | made seq 1
if have base64; then
    base64 /usr/share/common-licenses/GPL-3 | made base64 0
fi
if have msgunfmt; then
    n=0
    for lang in ru el zh_CN; do
        for mo in /usr/share/locale/"$lang"/LC_MESSAGES/*.mo; do
            [[ -r $mo ]] || continue
            out=$(msgunfmt --no-wrap "$mo" 2>/dev/null | sed -n 's/^msgstr "//; T; s/"$//; p' || true)
            if ((${#out} > 70000)); then
                printf '%s\n' "$out" | made "utf8-$lang" 0
                break
            fi
        done
    done
else
    missing+=(msgunfmt)
fi
if have iconv; then
    iconv -f UTF-8 -t UTF-16 </usr/share/common-licenses/GPL-3 | made utf-16 0
    if [[ -s $work/src/utf8-ru/0 ]]; then
        iconv -f UTF-8 -t UTF-16LE <"$work/src/utf8-ru/0" | made utf-16 1
    fi
    mapfile -t french < <(ls /usr/share/locale/fr/LC_MESSAGES/*.mo 2>/dev/null)
    if have msgunfmt && ((${#french[@]} > 0)); then
        for mo in "${french[@]}"; do
            msgunfmt --no-wrap "$mo" 2>/dev/null | sed -n 's/^msgstr "//; T; s/"$//; p' || true
        done | iconv -f UTF-8 -t ISO-8859-1//TRANSLIT 2>/dev/null | head -c 70000 | made latin-1 0
    fi
else
    missing+=(iconv)
fi

# Uncompressed binary kinds.
mapfile -t libraries < <(largest /usr/lib/x86_64-linux-gnu -name '*.so*')
pick elf "${libraries[@]}"
mapfile -t pycs < <(largest /usr/lib/python3*/__pycache__ -name '*.pyc')
pick pyc "${pycs[@]}"
mapfile -t mos < <(largest /usr/share/locale/de/LC_MESSAGES -name '*.mo')
pick mo "${mos[@]}"
if have sqlite3; then
    db="$work/db.sqlite"
    {
        echo "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT);"
        echo "BEGIN;"
        for ((i = 1; i <= 1500; i++)); do
            echo "INSERT INTO t VALUES($i, 'name$((i * 7919 % 1000))', $((i * 31 % 9973)).25, 'row $i');"
        done
        echo "COMMIT;"
    } | sqlite3 "$db"
    made sqlite 0 <"$db"
else
    missing+=(sqlite3)
fi
tar cf - -C /usr/share common-licenses 2>/dev/null | made tar 0
tar cf - -C /usr/include stdio.h stdlib.h string.h unistd.h 2>/dev/null | made tar 1
if have python3; then
    # A WAV sound made here: two mixed tones, 16-bit mono.
    python3 - "$work/src" <<'EOF'
import math, os, struct, sys, wave
os.makedirs(os.path.join(sys.argv[1], "wav"), exist_ok=True)
for n, (a, b) in enumerate(((440.0, 660.0), (523.25, 130.0))):
    with wave.open(os.path.join(sys.argv[1], "wav", str(n)), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        frames = b"".join(
            struct.pack("<h", int(6000 * math.sin(2 * math.pi * a * t / 22050)
                                  + 2000 * math.sin(2 * math.pi * b * t / 22050)))
            for t in range(40000))
        w.writeframes(frames)
EOF
else
    missing+=(python3)
fi

# Compressed kinds: noise to any model of content, so refused at best.
gzip -9c /usr/share/common-licenses/GPL-3 | made gzip 0
if have xz; then xz -9c /usr/share/common-licenses/GPL-3 | made xz 0; else missing+=(xz); fi

textKinds=" licence c-header python locale csv seq base64 utf8-ru utf8-el utf8-zh_CN utf-16 latin-1 "
binaryKinds=" elf pyc mo sqlite tar wav "

# A password of a length, from a seed: printable ASCII.
password() {  # length, seed
    awk -v n="$1" -v s="$2" 'BEGIN { srand(s); for (i = 0; i < n; i++) printf "%c", 33 + int(rand() * 94) }'
}
# The password with its middle character changed.
slipOf() {
    awk -v p="$1" 'BEGIN { m = int(length(p) / 2) + 1; c = substr(p, m, 1);
        printf "%s%s%s", substr(p, 1, m - 1), (c == "x" ? "y" : "x"), substr(p, m + 1) }'
}

# The longest time at each size has a column of its own: the goals of speed
# are per size.
sizeName() {  # bytes -> 4K, 64K, 1M ...
    if (($1 % 1048576 == 0)); then echo "$(($1 / 1048576))M"
    elif (($1 % 1024 == 0)); then echo "$(($1 / 1024))K"
    else echo "$1"; fi
}
header='| kind | runs | found | wrong | refused | slipped | mean s |'
rule='|---|---|---|---|---|---|---|'
for size in $sizes; do
    header+=" max s $(sizeName "$size") |"
    rule+='---|'
done
printf '%s max RSS KiB |\n%s---|\n' "$header" "$rule"
declare -A sum
for kindDir in "$work"/src/*/; do
    kind=$(basename "$kindDir")
    runs=0 found=0 wrong=0 refused=0 slipped=0 timeSum=0 rssMax=0 seed=0
    declare -A timeMax=()
    for size in $sizes; do timeMax[$size]=0; done
    for source in "$kindDir"*; do
        [[ -s $source ]] || continue
        for size in $sizes; do
            head -c "$size" "$source" >"$work/plain"
            actual=$(stat -c %s "$work/plain")
            for length in $lengths; do
                ((actual >= 32 * length)) || continue
                seed=$((seed + 1))
                pw=$(password "$length" "$seed")
                PW=$pw "$quolt" -sc --password-env=PW "$work/plain" >"$work/scr"
                rm -f "$work/pw" "$work/out"
                start=$(date +%s.%N)
                status=0
                /usr/bin/time -f %M -o "$work/rss" "$quolt" --recover -q \
                    --password-out="$work/pw" "$work/scr" >/dev/null 2>&1 || status=$?
                end=$(date +%s.%N)
                t=$(echo "$end - $start" | bc -l)
                for ((timing = 1; timing < timings; timing++)); do
                    rm -f "$work/pw-again"
                    start=$(date +%s.%N)
                    /usr/bin/time -f %M -o "$work/rss-again" "$quolt" --recover -q \
                        --password-out="$work/pw-again" "$work/scr" >/dev/null 2>&1 || true
                    end=$(date +%s.%N)
                    t=$(echo "if ($end - $start < $t) $end - $start else $t" | bc -l)
                done
                rss=$(tail -n 1 "$work/rss")
                runs=$((runs + 1))
                timeSum=$(echo "$timeSum + $t" | bc -l)
                timeMax[$size]=$(echo "if ($t > ${timeMax[$size]}) $t else ${timeMax[$size]}" | bc -l)
                ((rss > rssMax)) && rssMax=$rss
                tell() {
                    [[ -z ${QUOLT_REAL_VERBOSE:-} ]] ||
                        echo "$1: $kind $(basename "$source") $size bytes, length $length" >&2
                }
                if ((status != 0)); then
                    refused=$((refused + 1))
                    tell refused
                elif [[ $(head -n 1 "$work/pw") == "$pw" ]] ||
                    { "$quolt" -u -c -q --password-file="$work/pw" "$work/scr" 2>/dev/null |
                        cmp -s - "$work/plain"; }; then
                    found=$((found + 1))
                else
                    wrong=$((wrong + 1))
                    tell "wrong ($(head -c 40 "$work/pw" | tr -c '[:print:]' .))"
                fi
                slip=$(slipOf "$pw")
                if PW=$slip "$quolt" -u -q --password-env=PW -o "$work/out" "$work/scr" \
                    >/dev/null 2>&1 && [[ -e $work/out ]]; then
                    slipped=$((slipped + 1))
                fi
            done
        done
    done
    ((runs > 0)) || continue
    row=$(printf '| %s | %d | %d | %d | %d | %d | %.3f |' "$kind" "$runs" "$found" \
        "$wrong" "$refused" "$slipped" "$(echo "$timeSum / $runs" | bc -l)")
    for size in $sizes; do
        row+=$(printf ' %.3f |' "${timeMax[$size]}")
    done
    printf '%s %d |\n' "$row" "$rssMax"
    class=other
    [[ $textKinds == *" $kind "* ]] && class=text
    [[ $binaryKinds == *" $kind "* ]] && class=binary
    sum[$class.runs]=$((${sum[$class.runs]:-0} + runs))
    sum[$class.found]=$((${sum[$class.found]:-0} + found))
    sum[$class.wrong]=$((${sum[$class.wrong]:-0} + wrong))
done
echo
for class in text binary other; do
    r=${sum[$class.runs]:-0}
    ((r > 0)) || continue
    printf '%s kinds: %d of %d found (%.0f%%), %d wrong\n' "$class" "${sum[$class.found]}" "$r" \
        "$(echo "100 * ${sum[$class.found]} / $r" | bc -l)" "${sum[$class.wrong]}"
done
if ((${#missing[@]} > 0)); then
    echo "Left out for want of: ${missing[*]}"
fi
