# bash completion for quolt                                -*- shell-script -*-
#
# Completes the options of the Linux command line, long and short, the file
# names that -o (--output), --password-file, --known-file and --password-out
# take, the open descriptors that --password-fd may read, the environment
# variables that --password-env may name, and file names for the operands.

# The descriptors open in this shell that a command it starts inherits
# (those without close-on-exec), one a line.
_quolt_inherited_fds()
{
    local entry fd line flags
    for entry in /proc/$$/fd/*; do
        fd=${entry##*/}
        flags=
        while read -r line; do
            [[ $line == flags:* ]] && flags=${line#flags:}
        done 2>/dev/null <"/proc/$$/fdinfo/$fd"
        # O_CLOEXEC is 02000000 in the octal flags.
        [[ -n $flags ]] && (( (8#${flags//[[:space:]]/} & 8#2000000) == 0 )) && echo "$fd"
    done
}

_quolt()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local option=

    # The value of an option: "--opt=VALUE" reaches us as the three words
    # "--opt", "=" and "VALUE" where = breaks words (the default), as one
    # word elsewhere; "-o VALUE", "--output VALUE" as two.
    if [[ $cur == = && $prev == --* ]]; then
        option=$prev
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    elif [[ $prev == -o || ($prev == -[!-]*o && $prev != *=*) ]]; then
        # -o, or joined short options ending in o (-uo).
        option=--output
    elif [[ $prev == --output || $prev == --password-file || $prev == --password-fd ||
        $prev == --password-env || $prev == --known || $prev == --known-hex ||
        $prev == --known-file || $prev == --length || $prev == --password-out ]]; then
        option=$prev
    fi

    case $option in
    --output | --password-file | --known-file | --password-out)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --password-fd)
        mapfile -t COMPREPLY < <(compgen -W "$(_quolt_inherited_fds)" -- "$cur")
        return
        ;;
    --password-env)
        mapfile -t COMPREPLY < <(compgen -e -- "$cur")
        return
        ;;
    --known | --known-hex | --length)
        # OFFSET:TEXT, OFFSET:HEX, MIN-MAX: nothing to offer.
        COMPREPLY=()
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        local long="--scramble --unscramble --double --output= --force --stdout
            --recursive --password-file= --password-fd= --password-env= --quiet
            --verbose --help --version --recover --text --known= --known-hex=
            --known-file= --length= --all --password-out= --no-check"
        local short="-s -u -d -o -f -c -r -q -v -h -V"
        mapfile -t COMPREPLY < <(compgen -W "$long $short" -- "$cur")
        # An option that takes a value goes on right after its "=".
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi

    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _quolt quolt
