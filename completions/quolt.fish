# fish completion for quolt: the options of the Linux command line, long and
# short, the file names that -o (--output), --password-file, --known-file and
# --password-out take, the open descriptors that --password-fd may read, the
# environment variables that --password-env may name, and file names for the
# operands.

# The descriptors open in this shell that a command it starts inherits:
# those without close-on-exec, the bit 02000000 of the octal flags.
function __quolt_descriptors
    for info in /proc/$fish_pid/fdinfo/*
        test -r $info
        or continue
        set -l flags (string match -r -g '^flags:\s*([0-7]+)' <$info)
        or continue
        set -l digit (string sub -s -7 -l 1 -- (string pad -w 7 -c 0 -- $flags))
        contains -- $digit 2 3 6 7
        or string replace -r '.*/' '' -- $info
    end
end

complete -c quolt -s s -l scramble -d 'Scramble each FILE'
complete -c quolt -s u -l unscramble -d 'Unscramble each FILE'
complete -c quolt -s d -l double -d 'Use two passwords'
complete -c quolt -s o -l output -r -F -d 'Write the result to OUT and leave FILE as it is'
complete -c quolt -s c -l stdout -d 'Write the result to standard output'
complete -c quolt -s f -l force -d 'Replace an existing OUT; write to a terminal'
complete -c quolt -l no-check -d "Write the result of -u even when it reads as a wrong password's"
complete -c quolt -s r -l recursive -d 'Do every regular file below each directory FILE'
complete -c quolt -l password-file -r -F -d 'Read the password from the first line of PWFILE'
complete -c quolt -l password-fd -x -a '(__quolt_descriptors)' -d 'Read the password from open descriptor N'
complete -c quolt -l password-env -x -a '(set -n -x)' -d 'Read the password from environment variable VAR'
complete -c quolt -s q -l quiet -d 'Show no progress line and no messages but errors'
complete -c quolt -s v -l verbose -d 'Name each FILE when it is done'
complete -c quolt -s h -l help -d 'Display the usage page and exit'
complete -c quolt -s V -l version -d 'Output version information and exit'
complete -c quolt -l recover -d 'Find the passwords that fit the evidence'
complete -c quolt -l text -d 'The original is text'
complete -c quolt -l known -x -d 'The original holds TEXT at byte OFFSET (OFFSET:TEXT)'
complete -c quolt -l known-hex -x -d 'The same for bytes in hex (OFFSET:HEX)'
complete -c quolt -l known-file -r -F -d 'The same for the bytes of a file (PATH[@OFFSET])'
complete -c quolt -l length -x -d 'Only passwords of these lengths (MIN-MAX)'
complete -c quolt -l all -d 'List every password found'
complete -c quolt -l password-out -r -F -d 'Write the best password to PWFILE'
