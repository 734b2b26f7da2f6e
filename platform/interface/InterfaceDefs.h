#pragma once

// Constants and small types of the window layer, with the original platform's values.

#include <cstdint>

#include "support/GraphicsDefs.h"

struct pattern {
    uint8_t data[8];
};
inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

enum window_type : int32_t {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32_t {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32_t {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffff,
};

// View flags.
enum : uint32_t {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
};

// Resizing modes: which parent edge each view edge follows. Accepted and kept; windows of this
// system do not resize.
enum : uint32_t {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x1010,
    B_FOLLOW_RIGHT = 0x3030,
    B_FOLLOW_TOP = 0x0202,
    B_FOLLOW_BOTTOM = 0x0404,
    B_FOLLOW_ALL_SIDES = 0x1234,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

enum : int32_t {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

enum border_style : int32_t {
    B_PLAIN_BORDER = 0,
    B_FANCY_BORDER = 1,
    B_NO_BORDER = 2,
};

struct screen_id {
    int32_t id;
};
inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

// The bytes KeyDown receives for keys that type no character.
enum : uint8_t {
    B_BACKSPACE = 0x08,
    B_TAB = 0x09,
    B_ENTER = 0x0a,
    B_RETURN = 0x0a,
    B_ESCAPE = 0x1b,
    B_SPACE = 0x20,
    B_DELETE = 0x7f,
    B_HOME = 0x01,
    B_END = 0x04,
    B_INSERT = 0x05,
    B_PAGE_UP = 0x0b,
    B_PAGE_DOWN = 0x0c,
    B_LEFT_ARROW = 0x1c,
    B_RIGHT_ARROW = 0x1d,
    B_UP_ARROW = 0x1e,
    B_DOWN_ARROW = 0x1f,
};

// Modifier keys, in the field "modifiers" of key and mouse messages.
enum : uint32_t {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_OPTION_KEY = 0x00000040,
};
