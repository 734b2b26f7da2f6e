/*
 * Holds one menu entry's state and turns its shortcut into the text shown beside the label. The
 * setters only store values; a menu reads them back when it is described for display. An item made
 * from a submenu takes its label from it and deletes it when the item itself goes.
 */
#include "interface/MenuItem.h"

#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32_t modifiers)
    : BInvoker(message, BMessenger()), mLabel(label ? label : ""), mShortcut(shortcut),
      mModifiers(modifiers) {}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, BMessenger()), mLabel(submenu ? submenu->Name() : ""), mSubmenu(submenu) {
    // Links the submenu back to the item that opens it. A null submenu is accepted and leaves an
    // item with an empty label.
    if (submenu != nullptr)
        submenu->mSuperitem = this;
}

BMenuItem::~BMenuItem() {
    delete mSubmenu;
}

void BMenuItem::SetLabel(const char* label) {
    mLabel = label ? label : "";
}

void BMenuItem::SetMarked(bool marked) {
    mMarked = marked;
}

void BMenuItem::SetEnabled(bool enabled) {
    mEnabled = enabled;
}

void BMenuItem::SetShortcut(char shortcut, uint32_t modifiers) {
    mShortcut = shortcut;
    mModifiers = modifiers;
}

char BMenuItem::Shortcut(uint32_t* modifiers) const {
    if (modifiers != nullptr)
        *modifiers = mModifiers;
    return mShortcut;
}

// Prefixes come in a fixed order, whatever the order of the flags: 's' with B_SHIFT_KEY and
// B_CONTROL_KEY gives "Ctrl+Shift+S".
std::string BMenuItem::ShortcutText() const {
    if (mShortcut == 0)
        return std::string();
    std::string text;
    if (mModifiers & B_CONTROL_KEY)
        text += "Ctrl+";
    if (mModifiers & B_COMMAND_KEY)
        text += "Alt+";
    if (mModifiers & B_OPTION_KEY)
        text += "Meta+";
    if (mModifiers & B_SHIFT_KEY)
        text += "Shift+";
    // Where char is signed, a key code above 127 would be negative; the cast lets it match its
    // case.
    switch (static_cast<uint8_t>(mShortcut)) {
    case B_SPACE:
        return text + "Space";
    case B_DELETE:
        return text + "Del";
    case B_BACKSPACE:
        return text + "Backspace";
    case B_ENTER:
        return text + "Enter";
    case B_ESCAPE:
        return text + "Esc";
    case B_TAB:
        return text + "Tab";
    case B_LEFT_ARROW:
        return text + "Left";
    case B_RIGHT_ARROW:
        return text + "Right";
    case B_UP_ARROW:
        return text + "Up";
    case B_DOWN_ARROW:
        return text + "Down";
    default:
        break;
    }
    // Only ASCII lower-case letters are raised; digits and punctuation are shown as they are.
    char key = mShortcut;
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 'a' + 'A');
    return text + std::string(1, key);
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr) {
    SetEnabled(false);
}
