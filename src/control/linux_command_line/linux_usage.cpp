#include "linux_usage.h"

namespace quolt {
namespace {

// The page of --help, as it is printed.
// clang-format off
constexpr const char* USAGE_PAGE =
        "Usage: quolt -s|-u [-d] [OPTION]... FILE...\n"
        "  or:  quolt --recover [-d] [EVIDENCE]... [OPTION]... FILE\n"
        "Scramble (-s) or unscramble (-u) each FILE with a password, or find the\n"
        "password of a scrambled FILE from what is known of its original (--recover).\n"
        "Each FILE is replaced by its result, unless -o or -c is given.\n"
        "Scrambling is no encryption: it keeps out the curious, not the determined.\n"
        "\n"
        "Operation:\n"
        "  -s, --scramble         scramble each FILE\n"
        "  -u, --unscramble       unscramble each FILE\n"
        "  -d, --double           use two passwords (double scramble or unscramble)\n"
        "      --recover          find the passwords that fit the EVIDENCE and say so\n"
        "\n"
        "Evidence for --recover (without --known, --text is assumed and the headers\n"
        "of common kinds of file are tried as well; with -d, the content always):\n"
        "      --text                 the original is text\n"
        "      --known=OFFSET:TEXT    the original holds TEXT at byte OFFSET (from 0)\n"
        "      --known-hex=OFFSET:HEX the same for bytes in hex\n"
        "      --known-file=PATH[@OFFSET]  the same for the bytes of a file\n"
        "      --length=MIN-MAX       only passwords of these lengths (1-255; with -d,\n"
        "                               1-32 unless given)\n"
        "      --all                  list every password found, not 16 a length\n"
        "      --password-out=PWFILE  write the best password (pair) as --password-file\n"
        "                               reads it, mode 0600; an existing one only with -f\n"
        "  -o OUT                     also write FILE unscrambled with it to OUT\n"
        "\n"
        "Output:\n"
        "  -o, --output=OUT       write the result to OUT and leave FILE as it is\n"
        "                           (a single FILE only)\n"
        "  -c, --stdout           write the result to standard output (a single FILE\n"
        "                           only)\n"
        "  -f, --force            replace an existing OUT; write to standard output\n"
        "                           even when it is a terminal\n"
        "      --no-check         write the result of -u even when it reads as a\n"
        "                           wrong password's\n"
        "  -r, --recursive        do every regular file below each directory FILE,\n"
        "                           in sorted order (links are not followed, mount\n"
        "                           points not entered)\n"
        "\n"
        "Passwords are never taken from the arguments. Without one of these options\n"
        "they are asked on the terminal, hidden, and twice when scrambling:\n"
        "      --password-file=PWFILE  the first line of PWFILE (the first two with -d);\n"
        "                                PWFILE '-' is standard input\n"
        "      --password-fd=N         the first line(s) read from open descriptor N\n"
        "      --password-env=VAR      the first line(s) of environment variable VAR\n"
        "A password may not be empty; its first 255 characters count, all of them\n"
        "shown by code page 437 (letters, digits, most Western accents, box lines).\n"
        "\n"
        "Messages:\n"
        "  -q, --quiet            show no progress line and no messages but errors\n"
        "  -v, --verbose          name each FILE when it is done\n"
        "  -h, --help             display this help and exit\n"
        "  -V, --version          output version information and exit\n"
        "\n"
        "With FILE '-', read standard input (with -o or -c only); a FIFO or a\n"
        "process substitution, <(command), is read the same way. A long job on a\n"
        "terminal shows its progress on standard error. '--' ends the options, so\n"
        "that a FILE may begin with '-'.\n"
        "\n"
        "Examples:\n"
        "  quolt -s notes.txt                 scramble notes.txt in place\n"
        "  quolt -u -o notes.txt notes.scr    unscramble notes.scr into notes.txt\n"
        "  quolt -sv *.txt                    scramble every .txt file here\n"
        "  quolt -sr photos                   scramble every file below photos\n"
        "  quolt --recover --password-out=pw old.txt   find old.txt's password\n"
        "  tar c dir | quolt -sc --password-file=key - > dir.tar.scr\n"
        "\n"
        "An unscramble that replaces a file or writes OUT is refused when its result\n"
        "reads as a wrong password's (bytes spread as a wrong key spreads them, or\n"
        "the bytes under one character of the password so, as a slip leaves them);\n"
        "--no-check writes it.\n"
        "\n"
        "Exit status: 0 when every FILE was done, 1 when any FILE could not be\n"
        "(the others are still done), 2 for a usage error (nothing is touched).\n"
        "With --recover: 0 when one password (or several giving the very same file)\n"
        "remains once the file each gives is judged, 1 otherwise (nothing is written;\n"
        "the last line says what was decided), 2 for a usage error.\n"
        "\n"
        "The old command line, 'quolt /S file [file2] [/password/]', and the menu\n"
        "(quolt alone) work as they always did; see quolt(1).\n";
// clang-format on

}  // namespace

std::string linuxUsagePage() { return USAGE_PAGE; }

std::string linuxVersionText() {
    return "quolt 1.04\n"
           "Scrambles files with a password; it is no encryption.\n"
           "Copyright (c) 2026 the Quolt developers.\n"
           "MIT licence: use, copy, change and share it freely, keeping this notice.\n"
           "There is NO WARRANTY. The licence's text: LICENSE in the source,\n"
           "/usr/share/doc/quolt/copyright in the Debian package.\n";
}

std::string usageErrorText(const std::string& problem) {
    return "quolt: " + problem + "\nTry 'quolt --help' for more information.";
}

}  // namespace quolt
