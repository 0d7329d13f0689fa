// The old command line: "quolt /function file1 [file2] [password token]".
//
// The tail is cut with the program's text operations (1-based positions,
// blanks are spaces only), in a fixed order: the help switch first, then the
// length, the switch, the names and the password token. The source's
// existence is tested before the switch is looked at, so a missing source is
// reported even when the switch is unknown.
#include "old_command_line.h"

#include <algorithm>

#include "environment.h"
#include "error_policy.h"
#include "files.h"
#include "help_page.h"
#include "job_setup.h"
#include "name_resolution.h"
#include "passes.h"
#include "password_text.h"
#include "program_state.h"
#include "progress_line.h"
#include "screen.h"
#include "system_text.h"
#include "terminal.h"
#include "text.h"

namespace quolt {
namespace {

// The exit status of a run whose tail could not be used.
constexpr int16_t UNUSABLE_TAIL_STATUS = 2;

// The single password form "/password/": the first and the last character
// are dropped, whatever they are. A one-character token cannot be cut (the
// slice would have a negative length) and stays as it is.
Text singlePassword(const Text& token) {
    Text password = token;
    assignOrKeep(password, [&] { return midPart(token, 2, textLength(token) - 2); });
    return password;
}

// The double password form "/1first/2second/". Fills both passwords and
// returns true, or returns false when the token lacks "/1", a "/2" at or
// after it, or the closing slash. The first password is counted from the
// token's third character, whatever stands before "/1".
bool cutDoublePassword(CutTail& cut) {
    const Text token = cut.password1;
    const int p1 = findText(1, token, "/1");
    if (p1 == 0) {
        return false;
    }
    const int p2 = findText(p1, token, "/2");
    if (p2 == 0) {
        return false;
    }
    if (rightPart(token, 1) != "/") {
        return false;
    }
    cut.password2 = midPart(token, p2 + 2, textLength(token) - (p2 + 2));
    cut.password1 = midPart(token, 3, p2 - 3);
    return true;
}

// The names and the password token after the switch.
void cutNamesAndToken(Text uncutTail, CutTail& cut) {
    int p = findText(1, uncutTail, " ");
    if (p == 0) {
        // Only a source token; a slash in it starts the password token.
        cut.sourceName = uncutTail;
        cut.tempPending = 1;
        cut.destName = tempFileName();
        p = findText(1, cut.sourceName, "/");
        if (p != 0) {
            cut.password1 = trimLeft(midPart(cut.sourceName, p));
            cut.sourceName = trimRight(leftPart(cut.sourceName, p - 1));
        }
        return;
    }
    cut.sourceName = trimRight(leftPart(uncutTail, p));
    cut.destName = trimLeft(midPart(uncutTail, p));
    if (leftPart(cut.destName, 1) == "/") {
        // The second token is the password token: overwrite the source.
        cut.password1 = cut.destName;
        cut.destName = tempFileName();
        cut.tempPending = 1;
        return;
    }
    // Everything up to the first slash is the destination, blanks included.
    p = findText(1, cut.destName, "/");
    if (p != 0) {
        cut.password1 = trimLeft(midPart(cut.destName, p));
        cut.destName = trimRight(leftPart(cut.destName, p - 1));
    }
}

// The operation a switch names, or Unusable.
TailRequest requestOfSwitch(const Text& functionToken) {
    if (functionToken == "/S") {
        return TailRequest::Scramble;
    }
    if (functionToken == "/U") {
        return TailRequest::Unscramble;
    }
    if (functionToken == "/DS") {
        return TailRequest::DoubleScramble;
    }
    if (functionToken == "/DU") {
        return TailRequest::DoubleUnscramble;
    }
    return TailRequest::Unusable;
}

bool isDoubleRequest(TailRequest request) {
    return request == TailRequest::DoubleScramble || request == TailRequest::DoubleUnscramble;
}

// The help page for a tail that could not be used; it ends the program.
void showHelpForUnusableTail() {
    programState.exitStatus = UNUSABLE_TAIL_STATUS;
    showHelpPage();
}

// The switch, the names and the token of a trimmed tail, names as cut.
void cutSwitchAndNames(Text uncutTail, CutTail& cut) {
    // The switch runs up to the first blank; without a blank it is empty
    // and the whole tail is the source token.
    const int p = findText(1, uncutTail, " ");
    cut.functionToken = trimRight(upperCase(leftPart(uncutTail, p)));
    uncutTail = trimLeft(midPart(uncutTail, p + 1));
    cutNamesAndToken(uncutTail, cut);
}

// The bytes of the first character of system text (0 when it is empty).
std::size_t firstCharacterBytes(std::string_view utf8) { return decodeSystemChar(utf8).length; }

// The bytes of the last character of system text.
std::size_t lastCharacterBytes(std::string_view utf8) {
    std::size_t start = utf8.size();
    while (start > 0) {
        --start;
        if (start + firstCharacterBytes(utf8.substr(start)) == utf8.size()) {
            return utf8.size() - start;
        }
    }
    return utf8.empty() ? 0 : 1;
}

// The passwords of a token as typed, cut at the characters where the code
// page 437 token is cut.
struct TypedPasswords {
    std::string first;
    std::string second;
};

TypedPasswords typedPasswords(const std::string& token, bool doubleForm) {
    if (token.empty()) {
        return {};
    }
    if (!doubleForm) {
        // A token of one character stays as it is.
        const std::size_t last = lastCharacterBytes(token);
        const std::size_t first = firstCharacterBytes(token);
        return first == token.size()
                   ? TypedPasswords{token, {}}
                   : TypedPasswords{token.substr(first, token.size() - first - last), {}};
    }
    // The marks and the closing slash are ASCII, as checked on the code
    // page 437 token; the first password starts at the third character.
    const std::size_t p1 = token.find("/1");
    const std::size_t p2 = token.find("/2", p1);
    const std::size_t second = firstCharacterBytes(token);
    const std::size_t start = second + firstCharacterBytes(std::string_view(token).substr(second));
    TypedPasswords passwords;
    passwords.second = token.substr(p2 + 2, token.size() - (p2 + 2) - 1);
    passwords.first = start < p2 ? token.substr(start, p2 - start) : std::string{};
    return passwords;
}

// What the passwords of the command line are, from the password token as
// typed: the first reason one cannot be used, and whether one is longer
// than the key schedule takes.
struct TypedCheck {
    PasswordProblem problem = PasswordProblem::None;
    bool cut = false;
};

TypedCheck checkTypedPasswords(const std::string& typedToken, TailRequest request) {
    const TypedPasswords typed = typedPasswords(typedToken, isDoubleRequest(request));
    TypedCheck check;
    for (const std::string* password : {&typed.first, &typed.second}) {
        const PasswordText converted = passwordFromSystem(*password);
        check.cut = check.cut || converted.cut;
        if (check.problem == PasswordProblem::None) {
            check.problem = converted.problem;
        }
    }
    return check;
}

// A password of the token keeps its first characters, as many as the key
// schedule takes (one byte a character in code page 437).
void keepKeyLength(Text& password) {
    if (password.size() > static_cast<std::size_t>(MAX_PASSWORD_BYTES)) {
        password.resize(static_cast<std::size_t>(MAX_PASSWORD_BYTES));
    }
}

// The tail as typed that the program's tail was made from.
std::string typedTailOf(const Text& tail) {
    const std::string typed = typedCommandTail();
    return cp437FromSystem(typed) == tail ? typed : systemFromCp437(tail);
}

// The tail as typed, cut as the program's tail is: the names and the
// password token keep case and every character.
CutTail cutTypedTail(const Text& tail) {
    CutTail typed;
    cutSwitchAndNames(trimRight(trimLeft(typedTailOf(tail))), typed);
    return typed;
}

// The program's record takes the names and passwords of the cut tail, and
// the names as they were typed.
void takeTypedNames(const CutTail& cut, const CutTail& typed) {
    ProgramState& state = programState;
    state.functionToken = cut.functionToken;
    state.sourceName = cut.sourceName;
    state.destName = cut.destName;
    state.password1 = cut.password1;
    state.password2 = cut.password2;
    state.tempPending = cut.tempPending;
    state.sourceTyped = typed.sourceName;
    state.destTyped = cut.tempPending == 1 ? std::string{} : typed.destName;
    // A destination the program keeps as the source's text, typed with other
    // characters (those code page 437 has not), is another name.
    const bool destinationGiven = typed.tempPending == 0;
    if (cut.tempPending == 1 && destinationGiven &&
        !sameNameIgnoringCase(typed.sourceName, typed.destName)) {
        state.destName = state.sourceName;
        state.destTyped = typed.destName;
        state.tempPending = 0;
    }
}

// The job the tail asks for, once the names are taken: the source must
// exist, then the switch and the passwords must be usable.
void runTailJob(const CutTail& cut, const CutTail& typed) {
    // A test that fails (a directory in the name that does not exist) counts
    // as a missing source.
    if (guardHolds([&] { return !fileExists(sourceSpelling()); })) {
        newLine();
        writeText("File does not exist");
        newLine();
        endProgram(1);
    }

    if (cut.request == TailRequest::Unusable) {
        showHelpForUnusableTail();
        return;
    }
    const TypedCheck check = checkTypedPasswords(typed.password1, cut.request);
    if (check.problem != PasswordProblem::None) {
        reportError(passwordProblemMessage(check.problem));
        programState.exitStatus = 1;
        programState.tempPending = 0;
        return;
    }
    if (check.cut) {
        reportError(PASSWORD_CUT_NOTICE);
    }
    keepKeyLength(programState.password1);
    keepKeyLength(programState.password2);
    const Direction direction =
        cut.request == TailRequest::Scramble || cut.request == TailRequest::DoubleScramble
            ? Direction::Scramble
            : Direction::Unscramble;
    if (isDoubleRequest(cut.request)) {
        runDoublePass(direction, Entry::CommandLine);
    } else {
        runSinglePass(direction, Entry::CommandLine);
    }
}

}  // namespace

CutTail cutCommandTail(const Text& tail) {
    CutTail cut;
    const Text uncutTail = trimRight(trimLeft(tail));
    if (upperCase(leftPart(uncutTail, 2)) == "/H") {
        cut.request = TailRequest::HelpAsked;
        return cut;
    }
    if (textLength(uncutTail) <= 2) {
        cut.request = TailRequest::TooShort;
        return cut;
    }
    cutSwitchAndNames(uncutTail, cut);

    cut.sourceName = upperCase(cut.sourceName);
    cut.destName = upperCase(cut.destName);
    if (cut.sourceName == cut.destName) {
        cut.destName = tempFileName();
        cut.tempPending = 1;
    }

    cut.request = requestOfSwitch(cut.functionToken);
    if (cut.request != TailRequest::Unusable && !cut.password1.empty()) {
        if (!isDoubleRequest(cut.request)) {
            cut.password1 = singlePassword(cut.password1);
        } else if (!cutDoublePassword(cut)) {
            cut.request = TailRequest::Unusable;
        }
    }
    return cut;
}

std::vector<std::string> typedTailWords() {
    const std::string tail = typedCommandTail();
    std::vector<std::string> words;
    for (std::size_t at = 0; at < tail.size();) {
        const std::size_t end = std::min(tail.find(' ', at), tail.size());
        if (end > at) {
            words.push_back(tail.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

void parseCommandLine(const Text& tail) {
    // A pass whose echo goes to a terminal shows the progress line meanwhile.
    setProgressWanted(standardOutputIsTerminal());
    const CutTail cut = cutCommandTail(tail);
    if (cut.request == TailRequest::HelpAsked) {
        showHelpPage();
        return;
    }
    if (cut.request == TailRequest::TooShort) {
        showHelpForUnusableTail();
        return;
    }
    const CutTail typed = cutTypedTail(tail);
    takeTypedNames(cut, typed);
    runTailJob(cut, typed);
}

}  // namespace quolt
