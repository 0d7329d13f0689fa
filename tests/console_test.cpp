// The live console: a console made later is the live one while it lives,
// and the console's functions keep its model as the model's own rules do.
#include "console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keyboard.h"
#include "screen.h"
#include "support/console_support.h"

namespace quolt {
namespace {

TEST(ConsoleTest, ALaterConsoleIsLiveWhileItLivesAndTheEarlierComesBack) {
    Console outer;
    writeText("outer");
    test::scriptKeys("o");
    {
        Console inner;
        EXPECT_EQ(&liveConsole(), &inner);
        EXPECT_EQ(test::rowText(1), "");  // a fresh screen
        writeText("inner");
        EXPECT_EQ(test::rowText(1), "inner");
        EXPECT_EQ(test::rowText(outer.screen, 1), "outer");
    }
    EXPECT_EQ(&liveConsole(), &outer);
    EXPECT_EQ(test::rowText(1), "outer");
    EXPECT_EQ(waitKey(), "o");  // its keys too
}

TEST(ConsoleTest, ItsFunctionsKeepTheModelAsTheModelsOwnRules) {
    // Each step twice: on the live console, and on a model of the test's own.
    struct Step {
        std::function<void()> live;
        std::function<void(ScreenModel&)> own;
    };
    const std::string row(80, 'a');
    const std::vector<Step> steps = {
        {[] { setForeground(19); }, [](ScreenModel& m) { setForeground(m, 19); }},
        {[] { writeText("first"); }, [](ScreenModel& m) { writeText(m, "first"); }},
        {[&] { writeText(row); }, [&](ScreenModel& m) { writeText(m, row); }},  // fit rule
        {[] { newLine(); }, [](ScreenModel& m) { (void)newLine(m); }},
        {[] { eraseBack(); }, [](ScreenModel& m) { (void)eraseBack(m); }},
        {[] { showGlyphs(std::string(2000, 'g')); },
         [](ScreenModel& m) { showGlyphs(m, std::string(2000, 'g')); }},  // fills row 24
        {[] { newLine(); }, [](ScreenModel& m) { (void)newLine(m); }},    // served already
        {[] { clearScreen(); }, [](ScreenModel& m) { clearScreen(m); }},
        {[] { eraseBack(); }, [](ScreenModel& m) { (void)eraseBack(m); }},  // at row 1 column 1
    };
    Console console;
    ScreenModel own;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].live();
        steps[i].own(own);
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_TRUE(liveScreen().cells == own.cells);
        EXPECT_EQ(liveScreen().cursorRow, own.cursorRow);
        EXPECT_EQ(liveScreen().cursorColumn, own.cursorColumn);
        EXPECT_EQ(liveScreen().newLinePending, own.newLinePending);
        EXPECT_EQ(liveScreen().colour, own.colour);
    }
}

}  // namespace
}  // namespace quolt
