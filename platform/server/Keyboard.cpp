/*
 * Translates Qt key events into the B_KEY_DOWN messages that clients read. key_down_message picks
 * the key's bytes from a special code, a plain letter or Qt's text, in that order, and adds the
 * modifier mask from platform_modifiers. When no bytes result it returns false and leaves the
 * caller's message as it was.
 */
#include "server/Keyboard.h"

#include <QKeyEvent>
#include <string>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "kernel/OS.h"

uint32_t platform_modifiers(Qt::KeyboardModifiers modifiers) {
    uint32_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= B_SHIFT_KEY;
    if (modifiers & Qt::ControlModifier)
        mask |= B_CONTROL_KEY;
    // Alt acts as the command key, while Control stays control.
    if (modifiers & Qt::AltModifier)
        mask |= B_COMMAND_KEY;
    if (modifiers & Qt::MetaModifier)
        mask |= B_OPTION_KEY;
    return mask;
}

namespace {

// The code of a key that types no character, or 0.
uint8_t SpecialKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        return B_BACKSPACE;
    case Qt::Key_Tab:
        return B_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return B_ENTER;
    case Qt::Key_Escape:
        return B_ESCAPE;
    case Qt::Key_Space:
        return B_SPACE;
    case Qt::Key_Delete:
        return B_DELETE;
    case Qt::Key_Home:
        return B_HOME;
    case Qt::Key_End:
        return B_END;
    case Qt::Key_Insert:
        return B_INSERT;
    case Qt::Key_PageUp:
        return B_PAGE_UP;
    case Qt::Key_PageDown:
        return B_PAGE_DOWN;
    case Qt::Key_Left:
        return B_LEFT_ARROW;
    case Qt::Key_Right:
        return B_RIGHT_ARROW;
    case Qt::Key_Up:
        return B_UP_ARROW;
    case Qt::Key_Down:
        return B_DOWN_ARROW;
    default:
        return 0;
    }
}

} // namespace

bool key_down_message(const QKeyEvent& event, BMessage* message) {
    std::string bytes;
    const int key = event.key();
    // Only Shift sets the case of a letter pressed with Control or Meta: Ctrl+C gives 'a' + 2 =
    // 'c', Ctrl+Shift+C gives 'C'.
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    // Tested first, because the text of such keys is empty or a control character that would be
    // cleared below.
    if (uint8_t special = SpecialKey(key)) {
        bytes.assign(1, static_cast<char>(special));
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z &&
               (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Qt gives a control character for Ctrl+letter; the letter is what was pressed.
        bytes.assign(1, static_cast<char>((shift ? 'A' : 'a') + (key - Qt::Key_A)));
    } else {
        // The text is UTF-8, so one key can give several bytes.
        bytes = event.text().toStdString();
        // Control characters other than the codes above are no key of their own.
        if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x20)
            bytes.clear();
    }
    // Shift pressed alone ends here, for example.
    if (bytes.empty())
        return false;
    *message = BMessage(B_KEY_DOWN);
    message->AddInt64("when", system_time());
    message->AddInt32("modifiers", static_cast<int32_t>(platform_modifiers(event.modifiers())));
    // Both fields hold the first byte only: for 0xC3, raw_char is 195 and byte is -61. The whole
    // sequence is in "bytes".
    message->AddInt32("raw_char", static_cast<unsigned char>(bytes[0]));
    message->AddInt8("byte", static_cast<int8_t>(bytes[0]));
    message->AddString("bytes", bytes.c_str());
    // The field is a mark, not a count, and is absent on the first press.
    if (event.isAutoRepeat())
        message->AddInt32("be:key_repeat", 1);
    return true;
}
