/*
 * Stores a message's fields and looks them up, compares whole messages and estimates their memory.
 * Typed adders funnel into Add, which keeps one field per name and one type per field; typed
 * finders funnel into Find, which checks name, type and index before a value is read out. That
 * pairing of type code and stored variant alternative is what lets the finders use std::get
 * without a check of their own. Lookups walk the fields in order, so their cost grows with the
 * number of fields.
 */
#include "app/Message.h"

#include <cmath>
#include <cstring>
#include <limits>

status_t BMessage::AddString(const char* name, const char* value) {
    // Checked first, as building a std::string from a null pointer is undefined.
    if (value == nullptr)
        return B_BAD_VALUE;
    return Add(name, B_STRING_TYPE, std::string(value));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return Add(name, B_REF_TYPE, *ref);
}

// The first value fixes a field's type. After AddInt32("a", 1) and AddInt32("a", 2) there is one
// field "a" with two values; AddBool("a", true) then gives B_BAD_TYPE and changes nothing. The
// value must hold the alternative that belongs to the type code, or a later std::get throws.
status_t BMessage::Add(const char* name, uint32_t type, Value value) {
    if (name == nullptr)
        return B_BAD_VALUE;
    for (Field& field : mFields) {
        if (field.name == name) {
            if (field.type != type)
                return B_BAD_TYPE;
            field.values.push_back(std::move(value));
            return B_OK;
        }
    }
    mFields.push_back(Field{name, type, {std::move(value)}});
    return B_OK;
}

// The result points into the message's own storage, so it is good only until the message changes.
// A wrong type is reported before a bad index: asking for index 9 of a field of another type gives
// B_BAD_TYPE.
const BMessage::Value* BMessage::Find(const char* name, uint32_t type, int32_t index,
                                      status_t* error) const {
    *error = B_NAME_NOT_FOUND;
    if (name == nullptr)
        return nullptr;
    for (const Field& field : mFields) {
        if (field.name != name)
            continue;
        if (field.type != type) {
            *error = B_BAD_TYPE;
            return nullptr;
        }
        // With two values, indexes 0 and 1 pass, while -1 and 2 give B_BAD_INDEX.
        if (index < 0 || index >= static_cast<int32_t>(field.values.size())) {
            *error = B_BAD_INDEX;
            return nullptr;
        }
        *error = B_OK;
        return &field.values[index];
    }
    return nullptr;
}

// On failure the caller's variable keeps its old value, so a default set beforehand survives. A
// null value pointer is allowed and turns the call into a test for the field.
#define ONDARA_FIND(Method, Type, Code)                                                            \
    status_t BMessage::Method(const char* name, int32_t index, Type* value) const {                \
        status_t error;                                                                            \
        const Value* found = Find(name, Code, index, &error);                                      \
        if (found && value)                                                                        \
            *value = std::get<Type>(*found);                                                       \
        return error;                                                                              \
    }

ONDARA_FIND(FindBool, bool, B_BOOL_TYPE)
ONDARA_FIND(FindInt8, int8_t, B_INT8_TYPE)
ONDARA_FIND(FindInt16, int16_t, B_INT16_TYPE)
ONDARA_FIND(FindInt32, int32_t, B_INT32_TYPE)
ONDARA_FIND(FindInt64, int64_t, B_INT64_TYPE)
ONDARA_FIND(FindFloat, float, B_FLOAT_TYPE)
ONDARA_FIND(FindDouble, double, B_DOUBLE_TYPE)
ONDARA_FIND(FindRef, entry_ref, B_REF_TYPE)
ONDARA_FIND(FindPoint, BPoint, B_POINT_TYPE)
ONDARA_FIND(FindRect, BRect, B_RECT_TYPE)
#undef ONDARA_FIND

status_t BMessage::FindString(const char* name, int32_t index, const char** value) const {
    status_t error;
    const Value* found = Find(name, B_STRING_TYPE, index, &error);
    if (found && value)
        *value = std::get<std::string>(*found).c_str();
    return error;
}

status_t BMessage::FindString(const char* name, std::string* value) const {
    status_t error;
    const Value* found = Find(name, B_STRING_TYPE, 0, &error);
    // Whole: a string from another program may hold NUL characters, and must not be cut there.
    if (found && value)
        *value = std::get<std::string>(*found);
    return error;
}

// Either output may be null, which HasField relies on. A null name matches no field.
status_t BMessage::GetInfo(const char* name, uint32_t* type, int32_t* count) const {
    for (const Field& field : mFields) {
        if (name && field.name == name) {
            if (type)
                *type = field.type;
            if (count)
                *count = static_cast<int32_t>(field.values.size());
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

bool BMessage::HasField(const char* name) const {
    return GetInfo(name, nullptr, nullptr) == B_OK;
}

status_t BMessage::RemoveName(const char* name) {
    for (auto it = mFields.begin(); it != mFields.end(); ++it) {
        if (name && it->name == name) {
            // The erase invalidates the iterator, so the loop must end here. One removal is enough
            // because Add never makes two fields of one name.
            mFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

// Order counts: messages with the same fields added in a different order are unequal.
bool BMessage::operator==(const BMessage& other) const {
    if (what != other.what || mFields.size() != other.mFields.size())
        return false;
    for (size_t i = 0; i < mFields.size(); ++i) {
        const Field& a = mFields[i];
        const Field& b = other.mFields[i];
        // Equal value counts let the inner loop index both sides, and equal types let it read both
        // with the same std::get.
        if (a.name != b.name || a.type != b.type || a.values.size() != b.values.size())
            return false;
        for (size_t j = 0; j < a.values.size(); ++j) {
            // NaN compares equal to NaN here, so that a message equals its own round trip.
            auto sameNumber = [](double x, double y) {
                return (std::isnan(x) && std::isnan(y)) || x == y;
            };
            if (a.type == B_POINT_TYPE) {
                const BPoint& p = std::get<BPoint>(a.values[j]);
                const BPoint& q = std::get<BPoint>(b.values[j]);
                if (!sameNumber(p.x, q.x) || !sameNumber(p.y, q.y))
                    return false;
            } else if (a.type == B_RECT_TYPE) {
                const BRect& r = std::get<BRect>(a.values[j]);
                const BRect& o = std::get<BRect>(b.values[j]);
                if (!sameNumber(r.left, o.left) || !sameNumber(r.top, o.top) ||
                    !sameNumber(r.right, o.right) || !sameNumber(r.bottom, o.bottom))
                    return false;
            } else if (a.type == B_FLOAT_TYPE) {
                if (!sameNumber(std::get<float>(a.values[j]), std::get<float>(b.values[j])))
                    return false;
            } else if (a.type == B_DOUBLE_TYPE) {
                if (!sameNumber(std::get<double>(a.values[j]), std::get<double>(b.values[j])))
                    return false;
            } else if (!(a.values[j] == b.values[j])) {
                return false;
            }
        }
    }
    return true;
}

// The sizeof terms cover the objects themselves, the loop what they hold outside. Capacities are
// used rather than sizes because reserved memory is held too. It is an estimate: a short string
// kept inside its std::string object may be counted twice, and the allocator's overhead is left
// out.
size_t message_footprint(const BMessage& message) {
    size_t bytes = sizeof(BMessage) + message.Fields().capacity() * sizeof(BMessage::Field);
    for (const BMessage::Field& field : message.Fields()) {
        bytes += field.name.capacity() + field.values.capacity() * sizeof(BMessage::Value);
        for (const BMessage::Value& value : field.values) {
            if (const auto* text = std::get_if<std::string>(&value))
                bytes += text->capacity();
            else if (const auto* ref = std::get_if<entry_ref>(&value))
                bytes += ref->directory().capacity() + (ref->name ? std::strlen(ref->name) : 0);
        }
    }
    return bytes;
}
