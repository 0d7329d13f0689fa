// The real program driven by its command line: the files it leaves, its
// output and its exit status. Each tail is passed as one argument so that the
// blanks in it are exactly the ones written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "help_page.h"
#include "support/test_support.h"

namespace quolt {
namespace {

using test::namesHere;
using test::readFile;
using test::runQuolt;
using test::writeFile;

// Runs one tail and expects the given exit status.
test::RunResult runTail(const std::string& tail, int status, const std::string& input = "") {
    const test::RunResult result = runQuolt({tail}, input);
    EXPECT_EQ(result.status, status) << "tail [" << tail << "]\n" << result.out << result.err;
    return result;
}

const std::string SOURCE = test::everyByte(3000);

TEST(CommandLineRun, OverwriteGoesThroughTheTempFileAndLeavesNoneBehind) {
    test::ScratchDirectory scratch;
    writeFile("plain.txt", SOURCE);
    runTail("/s PLAIN.TXT /mopel/", 0);
    const std::string scrambled = readFile("plain.txt");
    EXPECT_EQ(scrambled.size(), SOURCE.size());
    EXPECT_NE(scrambled, SOURCE);
    EXPECT_EQ(namesHere(), std::vector<std::string>{"plain.txt"});

    // A named destination gives the same bytes and leaves the source alone;
    // a new file gets the name as typed.
    writeFile("copy.txt", SOURCE);
    runTail("/S copy.txt out.bin/mopel/", 0);
    EXPECT_EQ(readFile("out.bin"), scrambled);
    EXPECT_EQ(readFile("copy.txt"), SOURCE);

    // The destination named as the source in another case overwrites it.
    runTail("/U plain.txt Plain.Txt /mopel/", 0);
    EXPECT_EQ(readFile("plain.txt"), SOURCE);
    EXPECT_EQ(namesHere(), (std::vector<std::string>{"copy.txt", "out.bin", "plain.txt"}));
}

TEST(CommandLineRun, DoubleScrambleIsUndoneWithThePasswordsExchanged) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    runTail("/DS a.txt b.txt /1mopel/2dune/", 0);
    // The same as scrambling with each password in turn.
    runTail("/S a.txt s1.txt /mopel/", 0);
    runTail("/S s1.txt s2.txt /dune/", 0);
    EXPECT_EQ(readFile("b.txt"), readFile("s2.txt"));
    EXPECT_NE(readFile("b.txt"), SOURCE);

    runTail("/du b.txt /1dune/2mopel/", 0);
    EXPECT_EQ(readFile("b.txt"), SOURCE);
}

TEST(CommandLineRun, PasswordsAreReadFromStandardInputWhenTheTailHasNone) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    runTail("/S a.txt given.bin /se cret/", 0);

    const test::RunResult piped = runTail("/S a.txt piped.bin", 0, "se cret\n");
    EXPECT_EQ(readFile("piped.bin"), readFile("given.bin"));
    EXPECT_NE(piped.out.find("Your Password? "), std::string::npos);
    EXPECT_EQ(piped.out.find("se cret"), std::string::npos);  // never echoed

    // The double form asks for the second password only when it is missing.
    runTail("/DS a.txt d1.bin /1one/2two/", 0);
    runTail("/DS a.txt d2.bin", 0, "one\ntwo\n");
    EXPECT_EQ(readFile("d2.bin"), readFile("d1.bin"));
}

// Scripted answers end their lines as any system writes them: "\r\n" is one
// Enter, as "\r" and "\n" alone are, in the menu and at the old command
// line's prompts, and --password-file reads the same file alike.
TEST(CommandLineRun, EveryLineEndOfScriptedAnswersIsOneEnter) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", SOURCE);
    runTail("/DS a.txt given.bin /1one/2two/", 0);
    const std::string expected = readFile("given.bin");
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        const std::string shown = testing::PrintToString(end);
        const test::RunResult menu =
            runQuolt({}, "3a.txt" + end + "menu.bin" + end + "one" + end + "two" + end + "x" + end);
        EXPECT_EQ(menu.status, 0) << shown << menu.err;
        EXPECT_EQ(readFile("menu.bin"), expected) << shown;
        runTail("/DS a.txt old.bin", 0, "one" + end + "two" + end);
        EXPECT_EQ(readFile("old.bin"), expected) << shown;
    }
    writeFile("pw.txt", "one\r\ntwo\r\n");
    EXPECT_EQ(runQuolt({"-sd", "--password-file=pw.txt", "-o", "linux.bin", "a.txt"}).status, 0);
    EXPECT_EQ(readFile("linux.bin"), expected);
}

TEST(CommandLineRun, MissingSourceAndHelpEndWithTheirStatus) {
    test::ScratchDirectory scratch;
    writeFile("a.txt", "kept");

    const test::RunResult missing = runTail("/S missing.txt /pw/", 1);
    EXPECT_NE(missing.out.find("File does not exist"), std::string::npos);

    // "/H" needs a key after each of the first two screens.
    const test::RunResult help = runTail("/H", 0, "xy");
    for (const std::string& text :
         {std::string("Quolt Version 1.04 Help"), std::string("Main menu:"),
          std::string("quolt /DS test.txt test1.txt /1mopel/2dune/"), contactBlock()[3]}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(help.out.find("Press any key to continue..."), std::string::npos);

    for (const char* unusable : {"/S", "/X a.txt /pw/", "/DS a.txt /1x/2y"}) {
        const test::RunResult result = runTail(unusable, 2);
        EXPECT_NE(result.out.find("Quolt Version 1.04 Help"), std::string::npos) << unusable;
    }
    EXPECT_EQ(readFile("a.txt"), "kept");
    EXPECT_EQ(namesHere(), std::vector<std::string>{"a.txt"});
}

// Installing puts the program and its manual page where a Unix tool's go.
TEST(CommandLineRun, InstallPlacesTheProgramItsDocumentsAndCompletions) {
    test::ScratchDirectory scratch;
    const std::filesystem::path buildDirectory =
        std::filesystem::path(test::quoltBinary()).parent_path();
    const std::filesystem::path source(QUOLT_SOURCE_DIR);
    const std::string command = "cmake --install '" + buildDirectory.string() + "' --prefix '" +
                                scratch.path().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(std::filesystem::is_regular_file("bin/quolt"));
    // installed name | its source in the tree
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"share/doc/quolt/README.md", "README.md"},
        {"share/bash-completion/completions/quolt", "completions/quolt.bash"},
        {"share/zsh/vendor-completions/_quolt", "completions/_quolt"},
        {"share/fish/vendor_completions.d/quolt.fish", "completions/quolt.fish"},
    };
    for (const auto& [installed, original] : copies) {
        EXPECT_EQ(readFile(installed), readFile(source / original)) << installed;
    }
    // The compressed ones unpack to their sources.
    for (const auto& [installed, original] : std::vector<std::pair<std::string, std::string>>{
             {"share/man/man1/quolt.1.gz", "doc/quolt.1"},
             {"share/doc/quolt/changelog.gz", "NEWS"}}) {
        const std::string unpack = "gzip -dc '" + installed + "' >unpacked";
        ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
        EXPECT_EQ(readFile("unpacked"), readFile(source / original)) << installed;
    }
    EXPECT_NE(readFile("share/doc/quolt/copyright").find("License: Expat"), std::string::npos);
}

}  // namespace
}  // namespace quolt
