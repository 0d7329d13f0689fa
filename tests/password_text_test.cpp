// Typed passwords as the key schedule takes them: their first 255
// characters, whatever bytes each character takes in UTF-8.
#include "password_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quolt {
namespace {

TEST(PasswordTextTest, TheFirst255CharactersCount) {
    const std::string e = "\xc3\xa9";         // é, one byte (130) in code page 437
    const std::string cyrillic = "\xd0\xbf";  // outside code page 437
    struct Case {
        std::string typed;
        Text bytes;
        bool cut;
        PasswordProblem problem;
    };
    const Case cases[] = {
        {std::string(255, 'a'), Text(255, 'a'), false, PasswordProblem::None},
        {std::string(300, 'a'), Text(255, 'a'), true, PasswordProblem::None},
        {std::string(254, 'a') + e + "xyz", Text(254, 'a') + "\x82", true, PasswordProblem::None},
        {std::string(254, 'a') + "\xff" + "x", Text(254, 'a') + "\xff", true,
         PasswordProblem::None},
        // A character outside code page 437 is refused where it counts ...
        {"ab" + cyrillic, "ab?", false, PasswordProblem::NotInCodePage},
        {std::string(254, 'a') + cyrillic + "x", Text(254, 'a') + "?", true,
         PasswordProblem::NotInCodePage},
        // ... and left out with the rest beyond the 255th.
        {std::string(255, 'a') + cyrillic, Text(255, 'a'), true, PasswordProblem::None},
    };
    for (const Case& c : cases) {
        const PasswordText password = passwordFromSystem(c.typed);
        EXPECT_EQ(password.bytes, c.bytes) << c.typed.size();
        EXPECT_EQ(password.cut, c.cut) << c.typed.size();
        EXPECT_EQ(password.problem, c.problem) << c.typed.size();
    }
}

}  // namespace
}  // namespace quolt
