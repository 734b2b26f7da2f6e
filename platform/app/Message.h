#pragma once

// A message: a 32-bit code and named, typed fields kept in the order they were added. A field
// may hold several values of its type. Plain value type; not shared between threads.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/AppDefs.h"
#include "kernel/OS.h"
#include "support/Entry.h"
#include "support/Rect.h"

enum : status_t {
    B_NAME_NOT_FOUND = B_NO_MEMORY + 0x6000 + 2,
    B_BAD_TYPE = B_NO_MEMORY + 0x6000 + 3,
    B_BAD_INDEX = B_NO_MEMORY + 0x6000 + 4,
    B_NAME_IN_USE = B_NO_MEMORY + 0x6000 + 0x0a,
    B_BAD_DATA = B_NO_MEMORY + 0x6000 + 0x0b,
};

// The deepest nesting of objects and arrays in a flattened message: a message needs five (the
// message, its fields, a field, its values, a rectangle's coordinates).
inline constexpr int kMaxMessageNesting = 8;

class BMessage {
public:
    using Value = std::variant<bool, int8_t, int16_t, int32_t, int64_t, float, double, std::string,
                               entry_ref, BPoint, BRect>;

    uint32_t what = 0;

    BMessage() = default;
    explicit BMessage(uint32_t code) : what(code) {}

    status_t AddBool(const char* name, bool value) { return Add(name, B_BOOL_TYPE, value); }
    status_t AddInt8(const char* name, int8_t value) { return Add(name, B_INT8_TYPE, value); }
    status_t AddInt16(const char* name, int16_t value) { return Add(name, B_INT16_TYPE, value); }
    status_t AddInt32(const char* name, int32_t value) { return Add(name, B_INT32_TYPE, value); }
    status_t AddInt64(const char* name, int64_t value) { return Add(name, B_INT64_TYPE, value); }
    status_t AddFloat(const char* name, float value) { return Add(name, B_FLOAT_TYPE, value); }
    status_t AddDouble(const char* name, double value) { return Add(name, B_DOUBLE_TYPE, value); }
    status_t AddString(const char* name, const char* value);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddPoint(const char* name, BPoint value) { return Add(name, B_POINT_TYPE, value); }
    status_t AddRect(const char* name, BRect value) { return Add(name, B_RECT_TYPE, value); }

    status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
    status_t FindBool(const char* name, int32_t index, bool* value) const;
    status_t FindInt8(const char* name, int8_t* value) const { return FindInt8(name, 0, value); }
    status_t FindInt8(const char* name, int32_t index, int8_t* value) const;
    status_t FindInt16(const char* name, int16_t* value) const { return FindInt16(name, 0, value); }
    status_t FindInt16(const char* name, int32_t index, int16_t* value) const;
    status_t FindInt32(const char* name, int32_t* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32_t index, int32_t* value) const;
    status_t FindInt64(const char* name, int64_t* value) const { return FindInt64(name, 0, value); }
    status_t FindInt64(const char* name, int32_t index, int64_t* value) const;
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindFloat(const char* name, int32_t index, float* value) const;
    status_t FindDouble(const char* name, double* value) const {
        return FindDouble(name, 0, value);
    }
    status_t FindDouble(const char* name, int32_t index, double* value) const;
    // The text stays valid while the message lives and is not changed.
    status_t FindString(const char* name, const char** value) const {
        return FindString(name, 0, value);
    }
    status_t FindString(const char* name, int32_t index, const char** value) const;
    status_t FindString(const char* name, std::string* value) const;
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindRef(const char* name, int32_t index, entry_ref* ref) const;
    status_t FindPoint(const char* name, BPoint* value) const { return FindPoint(name, 0, value); }
    status_t FindPoint(const char* name, int32_t index, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const { return FindRect(name, 0, value); }
    status_t FindRect(const char* name, int32_t index, BRect* value) const;

    // Type and number of values of a field; B_NAME_NOT_FOUND when there is none.
    status_t GetInfo(const char* name, uint32_t* type, int32_t* count) const;
    int32_t CountNames() const { return static_cast<int32_t>(mFields.size()); }
    bool HasField(const char* name) const;
    bool IsEmpty() const { return mFields.empty(); }
    void MakeEmpty() { mFields.clear(); }
    status_t RemoveName(const char* name);

    // The JSON form that travels between applications:
    // {"what": "abcd", "fields": [{"name": …, "type": …, "value": …}, …]}, fields in order.
    std::string Flatten() const;
    // Replaces this message with the one in the text; B_BAD_DATA (message unchanged) on junk,
    // on a text nested deeper than kMaxMessageNesting and on a number that does not fit its
    // field's type.
    status_t Unflatten(const std::string& text);

    struct Field {
        std::string name;
        uint32_t type = 0;
        std::vector<Value> values;
    };
    const std::vector<Field>& Fields() const { return mFields; }

    bool operator==(const BMessage& other) const;

private:
    status_t Add(const char* name, uint32_t type, Value value);
    const Value* Find(const char* name, uint32_t type, int32_t index, status_t* error) const;

    std::vector<Field> mFields;
};

// Platform-private: about the bytes of memory the message holds, for queues that bound what
// others can make them hold.
size_t message_footprint(const BMessage& message);

// "abcd" for a code of four printable characters, otherwise its decimal value.
std::string format_what(uint32_t what);
