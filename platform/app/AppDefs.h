#pragma once

#include <cstdint>

// Four-character codes, the first character in the most significant byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

enum : uint32_t {
    B_QUIT_REQUESTED = FourCC("_QRQ"),
    B_REFS_RECEIVED = FourCC("_RRC"),
    B_MOUSE_DOWN = FourCC("_MDN"),
    // The wheel turned over a view that takes it: "be:wheel_delta_y" (float), notches, down
    // positive.
    B_MOUSE_WHEEL_CHANGED = FourCC("_MWC"),
    B_MOUSE_UP = FourCC("_MUP"),
    B_MOUSE_MOVED = FourCC("_MMV"),
    B_KEY_DOWN = FourCC("_KYD"),
    B_PULSE = FourCC("_PUL"),
    B_READY_TO_RUN = FourCC("_RTR"),
    B_CONTROL_INVOKED = FourCC("_CIV"),
    B_VALUE_CHANGED = FourCC("_VCH"),
    B_SAVE_REQUESTED = FourCC("_SVR"),
};

// Codes that begin with '_' are the platform's: the public ones above and the private ones its
// threads exchange. A message from another program never carries one (BApplication refuses
// them): those codes steer the platform itself.
constexpr bool is_platform_code(uint32_t what) {
    return (what >> 24) == static_cast<uint32_t>('_');
}

enum : uint32_t {
    B_ANY_TYPE = FourCC("ANYT"),
    B_BOOL_TYPE = FourCC("BOOL"),
    B_INT8_TYPE = FourCC("BYTE"),
    B_INT16_TYPE = FourCC("SHRT"),
    B_INT32_TYPE = FourCC("LONG"),
    B_INT64_TYPE = FourCC("LLNG"),
    B_FLOAT_TYPE = FourCC("FLOT"),
    B_DOUBLE_TYPE = FourCC("DBLE"),
    B_STRING_TYPE = FourCC("CSTR"),
    B_REF_TYPE = FourCC("RREF"),
    B_POINT_TYPE = FourCC("BPNT"),
    B_RECT_TYPE = FourCC("RECT"),
};

enum : uint32_t {
    B_PRIMARY_MOUSE_BUTTON = 1,
    B_SECONDARY_MOUSE_BUTTON = 2,
    B_TERTIARY_MOUSE_BUTTON = 4,
};
