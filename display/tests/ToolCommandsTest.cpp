// The simulation window's keys as its users know them, the habits included: which modifiers
// held with a key change nothing, and which make it another command or none.

#include <gtest/gtest.h>

#include <cstdint>

#include "display/ProbeTools.h"
#include "display/ToolCommands.h"
#include "display/WindowTools.h"
#include "interface/InterfaceDefs.h"

namespace {

// Runs a table of keys and held modifiers through CommandOfKey and compares the command it gives
// back. No window or application is made, so the key mapping is tested apart from what the
// commands do. Each row stands alone, so the order of rows does not matter. A row whose code is
// kNothing expects a null pointer, so 0 cannot also stand for a real command here.
constexpr uint32_t kNothing = 0;

TEST(ToolCommands, EachKeyWithWhatIsHeldRunsOneCommandOrNone) {
    constexpr uint32_t kShift = B_SHIFT_KEY;
    constexpr uint32_t kControl = B_CONTROL_KEY;
    // Both wall tools share kWallToolCommand, so the value alone tells them apart: Control+W
    // expects kDraw, and Shift added to it expects kErase.
    constexpr int32_t kDraw = static_cast<int32_t>(WallTool::Draw);
    constexpr int32_t kErase = static_cast<int32_t>(WallTool::Erase);
    struct Case {
        const char* bytes;
        uint32_t modifiers;
        uint32_t code;
        // Compared in every row that expects a command: a row that leaves it out requires 0, not
        // just any value.
        int32_t value = 0;
    };
    const Case cases[] = {
        {" ", 0, kPauseCommand},
        {" ", kShift, kPauseCommand},
        {" ", kControl, kNothing},
        {"n", kControl | kShift, kStepCommand},
        {"\x1d", kControl, kStepCommand}, // the right arrow
        {"c", kControl, kClearCommand},
        {"\x7f", kShift, kClearCommand}, // Delete
        {"z", 0, kNothing},
        {"z", kControl, kUndoCommand},
        {"Z", kControl | kShift, kRedoCommand},
        {"s", 0, kAddSourceCommand},
        {"S", kShift, kRemoveSourcesCommand},
        {"s", kControl, kSavePictureCommand},
        {"S", kControl | kShift, kSaveSetupCommand, false},
        {"o", 0, kNothing},
        {"O", kControl | kShift, kOpenSetupPanelCommand},
        {"r", 0, kRecordMovieCommand},
        {"R", kShift, kNothing},
        {"r", kControl, kNothing},
        {"3", kShift, kView3DCommand},
        {"3", kControl, kNothing},
        {"-", kControl, kSlowerCommand},
        {"+", kShift, kFasterCommand},
        {"w", kControl, kWallToolCommand, kDraw},
        {"W", kControl | kShift, kWallToolCommand, kErase},
        {"m", kControl | kShift, kShowMediumCommand},
        {"[", kControl, kContrastCommand, -1},
        {"]", kShift, kContrastCommand, 1},
        {"p", 0, kAddProbeCommand},
        {"P", kShift, kRemoveProbesCommand},
        {"p", kControl, kNothing},
        {"I", kShift, kIntensityViewCommand},
        {"l", kControl, kNothing},
        // Alt and Meta are never looked at.
        {"s", B_COMMAND_KEY | B_OPTION_KEY, kAddSourceCommand},
        {"x", 0, kNothing},
        {"ss", 0, kNothing},
        {"", 0, kNothing},
        {nullptr, 0, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bytes ? c.bytes : "(null)") << " " << c.modifiers);
        const ToolCommand* command = CommandOfKey(c.bytes, c.modifiers);
        // With {"z", 0} the pointer must be null, and the loop moves on before anything reads
        // through it.
        if (c.code == kNothing) {
            EXPECT_EQ(command, nullptr);
            continue;
        }
        // Fatal, because the next checks dereference the pointer: a missing command ends the test
        // and later rows are not tried.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->code, c.code);
        EXPECT_EQ(command->value, c.value);
    }
}

} // namespace
