/*
 * Keeps the window's commands as constant data and answers the lookups made on them. A key press
 * goes through CommandOfKey to a row, and CommandMessage turns a row into the message that the
 * tools' handler receives, so a key and a menu item of one command send the same code.
 * FindCommandItem and FindCommandSubmenu go the other way, from a code to the entry of a built
 * menu, by testing the messages its items carry. A check made while compiling keeps the keys
 * unambiguous, so the first row that fits a key is also the only one. Nothing here changes at run
 * time, and the calls may come in any order.
 */
#include "display/ToolCommands.h"

#include <cstring>

#include "display/ProbeTools.h"
#include "display/WindowTools.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"

namespace {

using Kind = ToolCommand::Kind;
using Argument = ToolCommand::Argument;

constexpr uint32_t kShift = B_SHIFT_KEY;
constexpr uint32_t kControl = B_CONTROL_KEY;
// CommandOfKey masks off other modifier bits with this, so they never change which row a key
// finds.
constexpr uint32_t kKeyModifiers = kShift | kControl;

// Lets a WallTool stand in a row's int32_t value. It is constexpr because the table is, and the
// tools' handler casts the number back after checking its range.
constexpr int32_t Tool(WallTool tool) {
    return static_cast<int32_t>(tool);
}

// What is ignored keeps the habits the keys have always had: Shift+Space pauses, Ctrl+C clears,
// Ctrl+W draws walls.
constexpr ToolCommand kCommands[] = {
    {.label = "Pause", .code = kPauseCommand, .key = B_SPACE, .ignored = kShift},
    {.label = "Step", .code = kStepCommand, .key = 'N', .ignored = kKeyModifiers, .repeats = true},
    {.kind = Kind::KeyOnly,
     .code = kStepCommand,
     .key = static_cast<char>(B_RIGHT_ARROW),
     .ignored = kKeyModifiers,
     .repeats = true},
    {.label = "Clear", .code = kClearCommand, .key = 'C', .ignored = kKeyModifiers},
    {.kind = Kind::KeyOnly,
     .code = kClearCommand,
     .key = static_cast<char>(B_DELETE),
     .ignored = kKeyModifiers},
    {.kind = Kind::Submenu, .label = "Speed", .code = kSpeedCommand, .field = "slowDown"},
    {.kind = Kind::KeyOnly, .code = kSlowerCommand, .key = '-', .ignored = kKeyModifiers},
    {.kind = Kind::KeyOnly, .code = kFasterCommand, .key = '+', .ignored = kKeyModifiers},
    {.label = "Undo", .code = kUndoCommand, .key = 'Z', .modifiers = kControl},
    {.label = "Redo", .code = kRedoCommand, .key = 'Z', .modifiers = kControl | kShift},
    {.kind = Kind::Separator},
    {.label = "Save Picture\xe2\x80\xa6",
     .code = kSavePictureCommand,
     .key = 'S',
     .modifiers = kControl},
    {.label = "Record Movie\xe2\x80\xa6", .code = kRecordMovieCommand, .key = 'R'},
    {.label = "3-D View", .code = kView3DCommand, .key = '3', .ignored = kShift},
    {.kind = Kind::Separator},
    {.label = "Save Setup\xe2\x80\xa6",
     .code = kSaveSetupCommand,
     .field = "waves",
     .argument = Argument::Bool,
     .value = false,
     .key = 'S',
     .modifiers = kControl | kShift},
    {.label = "Save Setup with Waves\xe2\x80\xa6",
     .code = kSaveSetupCommand,
     .field = "waves",
     .argument = Argument::Bool,
     .value = true},
    {.label = "Open Setup\xe2\x80\xa6",
     .code = kOpenSetupPanelCommand,
     .key = 'O',
     .modifiers = kControl,
     .ignored = kShift},
    {.kind = Kind::Submenu, .label = "Setups", .code = kOpenSetupCommand, .field = "path"},
    {.kind = Kind::Separator},
    {.kind = Kind::Submenu,
     .label = "Add Source Here",
     .code = kAddSourceCommand,
     .field = "period",
     .key = 'S',
     .atPointer = true},
    {.label = "Add Line Source",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::LineSource)},
    {.label = "Move Sources",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::MoveSources)},
    {.label = "Edit Source\xe2\x80\xa6", .code = kEditSourceCommand},
    {.label = "Remove Source", .code = kRemoveSourceCommand},
    {.label = "Remove Sources", .code = kRemoveSourcesCommand, .key = 'S', .modifiers = kShift},
    {.kind = Kind::Separator},
    {.label = "Draw Walls",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::Draw),
     .key = 'W',
     .ignored = kControl},
    {.label = "Erase Walls",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::Erase),
     .key = 'W',
     .modifiers = kShift,
     .ignored = kControl},
    {.label = "Paint Slow Medium",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::PaintSlow)},
    {.label = "Paint Absorber",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::PaintAbsorber)},
    {.label = "Erase Medium",
     .code = kWallToolCommand,
     .field = "tool",
     .argument = Argument::Int32,
     .value = Tool(WallTool::EraseMedium)},
    {.kind = Kind::Submenu, .label = "Brush Radius", .code = kBrushCommand, .field = "radius"},
    {.kind = Kind::Submenu,
     .label = "Slow Medium Tension",
     .code = kBrushCommand,
     .field = "tension"},
    {.kind = Kind::Submenu,
     .label = "Absorber Friction",
     .code = kBrushCommand,
     .field = "friction"},
    {.label = "Clear Walls", .code = kClearWallsCommand},
    {.label = "Clear Medium", .code = kClearMediumCommand},
    {.kind = Kind::Separator},
    {.label = "Show Medium", .code = kShowMediumCommand, .key = 'M', .ignored = kKeyModifiers},
    {.label = "Scale Wraps",
     .code = kScaleEndCommand,
     .field = "stops",
     .argument = Argument::Bool,
     .value = false},
    {.label = "Scale Stops at Its Ends",
     .code = kScaleEndCommand,
     .field = "stops",
     .argument = Argument::Bool,
     .value = true},
    {.label = "Less Contrast",
     .code = kContrastCommand,
     .field = "step",
     .argument = Argument::Int32,
     .value = -1,
     .key = '[',
     .ignored = kKeyModifiers},
    {.label = "More Contrast",
     .code = kContrastCommand,
     .field = "step",
     .argument = Argument::Int32,
     .value = 1,
     .key = ']',
     .ignored = kKeyModifiers},
    {.kind = Kind::Separator},
    {.label = "Add Probe", .code = kAddProbeCommand, .key = 'P', .atPointer = true},
    {.label = "Remove Probes", .code = kRemoveProbesCommand, .key = 'P', .modifiers = kShift},
    {.label = "Show Probes", .code = kShowProbesCommand},
    {.label = "Add Screen", .code = kScreenToolCommand},
    {.label = "Remove Screens", .code = kRemoveScreensCommand},
    {.label = "Intensity View", .code = kIntensityViewCommand, .key = 'I', .ignored = kShift},
    {.label = "Measure", .code = kMeasureCommand, .key = 'L', .ignored = kShift},
};

// One key, with what is held, runs at most one row, and the modifiers an item shows with its
// key are never ones that key ignores.
constexpr bool KeysAreOneEach() {
    for (const ToolCommand& a : kCommands) {
        // A modifier both required and ignored could never match, because the lookup strips the
        // ignored bits before it compares. One outside Shift and Control could not match either,
        // as the lookup masks it off.
        if ((a.modifiers & a.ignored) != 0 || (a.modifiers & ~kKeyModifiers) != 0)
            return false;
        for (const ToolCommand& b : kCommands) {
            // Rows may share a key as long as their modifiers tell them apart: 'S' stands in four
            // rows, with nothing, Shift, Control, and Control with Shift.
            if (&a == &b || a.key == 0 || a.key != b.key)
                continue;
            // Counting up to the union of the two bits passes through each of its subsets, and the
            // test is the one CommandOfKey makes. For 'W' with Control and Shift held, both rows
            // ignore Control and are left with Shift: Draw Walls requires nothing and fails, Erase
            // Walls requires Shift and matches, so one row runs.
            for (uint32_t held = 0; held <= kKeyModifiers; ++held)
                if ((held & ~a.ignored) == a.modifiers && (held & ~b.ignored) == b.modifiers)
                    return false;
        }
    }
    return true;
}
// A new row that clashes with another stops the build here. Without this the later row would
// silently never be reached by its key.
static_assert(KeysAreOneEach());

// Tells apart items that share a code, such as the wall tools. A message that lacks the field, or
// has it with another type, does not match.
bool ArgumentIs(const ToolCommand& command, const BMessage& message) {
    switch (command.argument) {
    case Argument::None:
        return true;
    case Argument::Int32: {
        int32_t value = 0;
        return message.FindInt32(command.field, &value) == B_OK && value == command.value;
    }
    case Argument::Bool: {
        bool value = false;
        // Nonzero counts as true, the same conversion CommandMessage makes when it fills the
        // field.
        return message.FindBool(command.field, &value) == B_OK && value == (command.value != 0);
    }
    }
    return false;
}

// The first item, in the menu or its submenus, whose message passes the test.
template <typename Test> BMenuItem* FindItemWhere(const BMenu& menu, const Test& test) {
    // Goes depth first in menu order and stops at the first match. An item's own message is tested
    // before its submenu is entered.
    for (int32_t i = 0; i < menu.CountItems(); ++i) {
        BMenuItem* item = menu.ItemAt(i);
        if (item->Message() != nullptr && test(*item->Message()))
            return item;
        // An item that opens a submenu may have no message of its own, so its values are searched
        // whatever the test above gave.
        if (item->Submenu() != nullptr)
            if (BMenuItem* found = FindItemWhere(*item->Submenu(), test))
                return found;
    }
    return nullptr;
}

} // namespace

// The span views static data, so it and pointers to its rows stay valid as long as the program
// runs.
std::span<const ToolCommand> ToolCommands() {
    return kCommands;
}

// Compares what is held, less a row's ignored modifiers, with what that row requires. Ctrl+C finds
// Clear, where Control is ignored and nothing is left over. Ctrl+Z finds Undo and Ctrl+Shift+Z
// finds Redo, because those two rows ignore nothing.
const ToolCommand* CommandOfKey(const char* bytes, uint32_t modifiers) {
    // A character of several bytes, such as an accented letter in UTF-8, runs no command. The
    // order of the tests matters: bytes[1] is read only once bytes[0] is known not to be the
    // terminator.
    if (bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
        return nullptr;
    char key = bytes[0];
    // The table holds letters in upper case. Only a to z are folded; other bytes are compared as
    // they come.
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 'a' + 'A');
    const uint32_t held = modifiers & kKeyModifiers;
    for (const ToolCommand& command : kCommands)
        if (command.key != 0 && command.key == key &&
            (held & ~command.ignored) == command.modifiers)
            return &command;
    return nullptr;
}

// Where a code has both an Item and a KeyOnly row, as Step and Clear do, the Item comes first in
// the table and is returned. The value counts only for rows with an argument: kWallToolCommand
// needs the right tool number, while kPauseCommand matches whatever value is passed.
const ToolCommand* CommandOf(uint32_t code, int32_t value) {
    for (const ToolCommand& command : kCommands)
        if ((command.kind == Kind::Item || command.kind == Kind::KeyOnly) && command.code == code &&
            (command.argument == Argument::None || command.value == value))
            return &command;
    return nullptr;
}

// A Submenu row has no argument set, so its message carries the code alone. That is what the S key
// starts from: the period is not in it.
BMessage CommandMessage(const ToolCommand& command) {
    BMessage message(command.code);
    switch (command.argument) {
    case Argument::None:
        break;
    case Argument::Int32:
        message.AddInt32(command.field, command.value);
        break;
    case Argument::Bool:
        message.AddBool(command.field, command.value != 0);
        break;
    }
    return message;
}

// The row is found first because it says which argument to compare. A code with only a KeyOnly
// row, such as kSlowerCommand, has a row but no item, and the search ends in nullptr.
BMenuItem* FindCommandItem(const BMenu& menu, uint32_t code, int32_t value) {
    const ToolCommand* command = CommandOf(code, value);
    if (command == nullptr)
        return nullptr;
    // Only the code and the row's own argument are compared, because ShowMenu adds further fields,
    // such as the place of the press, to some items' messages.
    return FindItemWhere(menu, [&](const BMessage& message) {
        return message.what == code && ArgumentIs(*command, message);
    });
}

// Finds one value and returns the menu that holds it, so an empty submenu cannot be found this
// way. Radius, tension and friction share kBrushCommand and need the field to be told apart.
BMenu* FindCommandSubmenu(const BMenu& menu, uint32_t code, const char* field) {
    BMenuItem* value = FindItemWhere(menu, [&](const BMessage& message) {
        return message.what == code && (field == nullptr || message.HasField(field));
    });
    return value != nullptr ? value->Menu() : nullptr;
}
