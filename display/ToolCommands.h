#pragma once

// ToolCommands: the simulation window's commands in one table. Each row is the message a command
// sends (its code, with at most one argument), the pop-up menu's item for it (its label, or a
// submenu of values) and the key that runs it, with the modifiers the menu shows beside the
// item. The menu is built from the rows in their order and the key handler looks keys up in
// them, so an item's shortcut is always the key that runs it.
//
// Owner: none, constant data. Threads: any.

#include <cstdint>
#include <span>

#include "app/Message.h"

class BMenu;
class BMenuItem;

struct ToolCommand {
    enum class Kind : uint8_t {
        Item,      // a menu item that sends the message
        Submenu,   // a menu item opening a list of values, each sending the code with its field
        Separator, // a line in the menu
        KeyOnly,   // only a key runs it
    };
    enum class Argument : uint8_t { None, Int32, Bool };

    Kind kind = Kind::Item;
    const char* label = nullptr;
    uint32_t code = 0;
    // The message's one argument (an Item's) or the field its values carry (a Submenu's).
    const char* field = nullptr;
    Argument argument = Argument::None;
    int32_t value = 0;
    // The key as the menu shows it (letters upper case; B_SPACE, B_DELETE…), 0 for none; the
    // modifiers that must be held with it, and those that may be held or not without changing
    // what it does. Only Shift and Control tell keys apart.
    char key = 0;
    uint32_t modifiers = 0;
    uint32_t ignored = 0;
    // Held down, the key goes on running it (otherwise it acts once).
    bool repeats = false;
    // The key's message is given the cell under the pointer ("row", "column"), and is not sent
    // while the pointer is off the medium.
    bool atPointer = false;
};

// Every row, in the menu's order.
std::span<const ToolCommand> ToolCommands();

// The row of the key a key-down message brings (one byte) with those modifiers held; nullptr
// when the key runs nothing.
const ToolCommand* CommandOfKey(const char* bytes, uint32_t modifiers);

// The row of an Item or KeyOnly command of that code and, for a command with an argument, that
// value; nullptr when none.
const ToolCommand* CommandOf(uint32_t code, int32_t value = 0);

// The command's message, with its argument.
BMessage CommandMessage(const ToolCommand& command);

// The menu's item that sends the command of that code (and argument value); nullptr when none.
BMenuItem* FindCommandItem(const BMenu& menu, uint32_t code, int32_t value = 0);
// The submenu whose values send that code (those carrying that field, where several submenus
// send one code); nullptr when none.
BMenu* FindCommandSubmenu(const BMenu& menu, uint32_t code, const char* field = nullptr);
