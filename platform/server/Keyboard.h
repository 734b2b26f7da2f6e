#pragma once

// Keys and modifiers of Qt's events as the platform's messages carry them. Platform-private;
// main thread only.

#include <Qt>
#include <cstdint>

class BMessage;
class QKeyEvent;

// The modifier keys as the platform's mask (B_SHIFT_KEY, B_CONTROL_KEY, B_COMMAND_KEY for Alt,
// B_OPTION_KEY for the logo key).
uint32_t platform_modifiers(Qt::KeyboardModifiers modifiers);

// The B_KEY_DOWN message of a key press: "when", "modifiers", "raw_char", "byte", "bytes",
// and "be:key_repeat" for a repeat. False for a key that gives no bytes (a modifier alone).
bool key_down_message(const QKeyEvent& event, BMessage* message);
