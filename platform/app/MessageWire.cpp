// A message on the wire, between programs: one JSON object, {"what": "<four characters>",
// "fields": [{"name": …, "type": …, "value": …}, …]} with the fields in order. Flatten writes it
// and Unflatten reads it back, refusing anything that is not such an object.

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/Message.h"

// Ordered, so that "what" comes first and fields keep their keys' order on the wire.
using json = nlohmann::ordered_json;

// Takes the bytes from the highest down, with shifts of 24, 16, 8 and 0. 0x61626364 gives 'a',
// 'b', 'c', 'd' and passes; 0x61626309 fails on its last byte, 0x09, which is below 0x20.
static bool IsPrintableCode(uint32_t what) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(what >> (24 - 8 * i));
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

std::string format_what(uint32_t what) {
    if (!IsPrintableCode(what))
        return std::to_string(what);
    char code[5];
    for (int i = 0; i < 4; ++i)
        code[i] = static_cast<char>(what >> (24 - 8 * i));
    // The result is built from a char pointer, so the text needs its terminator.
    code[4] = '\0';
    return code;
}

namespace {

struct TypeName {
    uint32_t type;
    const char* name;
};

// One table serves both directions, so a name written is a name read. The names are part of the
// wire form: changing one makes messages from programs with the old name unreadable. A new type
// needs an entry here, a branch in ValueToJson and a case in JsonToValue.
constexpr TypeName kTypeNames[] = {
    {B_BOOL_TYPE, "bool"},     {B_INT8_TYPE, "int8"},     {B_INT16_TYPE, "int16"},
    {B_INT32_TYPE, "int32"},   {B_INT64_TYPE, "int64"},   {B_FLOAT_TYPE, "float"},
    {B_DOUBLE_TYPE, "double"}, {B_STRING_TYPE, "string"}, {B_REF_TYPE, "entry_ref"},
    {B_POINT_TYPE, "point"},   {B_RECT_TYPE, "rect"},
};

const char* NameOfType(uint32_t type) {
    for (const TypeName& entry : kTypeNames)
        if (entry.type == type)
            return entry.name;
    return nullptr;
}

// Unflatten takes 0 for an unknown name, so no type in the table may have the code 0.
uint32_t TypeOfName(const std::string& name) {
    for (const TypeName& entry : kTypeNames)
        if (name == entry.name)
            return entry.type;
    return 0;
}

// JSON has no NaN or infinities; they travel as the strings "nan", "inf" and "-inf".
json NumberToJson(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return value;
}

// Whole numbers are taken too, so 3 reads as 3.0. Of strings only the three exact spellings that
// NumberToJson writes are accepted; "NaN" or "1.5" is refused.
bool JsonToNumber(const json& value, double* out) {
    if (value.is_number()) {
        *out = value.get<double>();
        return true;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "nan")
            *out = std::numeric_limits<double>::quiet_NaN();
        else if (text == "inf")
            *out = std::numeric_limits<double>::infinity();
        else if (text == "-inf")
            *out = -std::numeric_limits<double>::infinity();
        else
            return false;
        return true;
    }
    return false;
}

json ValueToJson(const BMessage::Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            // Bool must be tested before the integers: it counts as an integral type and would
            // otherwise travel as 0 or 1, which JsonToValue refuses for a bool field.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_integral_v<T>)
                return static_cast<int64_t>(v);
            else if constexpr (std::is_floating_point_v<T>)
                return NumberToJson(v);
            else if constexpr (std::is_same_v<T, entry_ref>)
                return json{{"directory", v.directory()},
                            {"name", v.name ? v.name : ""},
                            {"empty", v.name == nullptr}};
            else if constexpr (std::is_same_v<T, BPoint>)
                return json::array({NumberToJson(v.x), NumberToJson(v.y)});
            else
                return json::array({NumberToJson(v.left), NumberToJson(v.top),
                                    NumberToJson(v.right), NumberToJson(v.bottom)});
        },
        value);
}

// Refuses rather than narrows: for int8_t, 127 and -128 pass and 128 does not. A number written
// with a fraction, such as 1.0, is no integer to the parser and is refused as well.
template <typename T> bool JsonToInteger(const json& value, BMessage::Value* out) {
    if (!value.is_number_integer())
        return false;
    // Beyond INT64_MAX the reading as int64 would wrap round.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        return false;
    int64_t number = value.get<int64_t>();
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        return false;
    *out = static_cast<T>(number);
    return true;
}

// A finite number beyond the float range does not fit (converting it would be undefined).
bool JsonToFloat(const json& value, float* out) {
    double number;
    if (!JsonToNumber(value, &number))
        return false;
    // NaN and the infinities skip this test, since they convert to float as they are. 1e39 is
    // refused, the largest float being about 3.4e38.
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
        return false;
    *out = static_cast<float>(number);
    return true;
}

// The count must match exactly. On failure some of the output may already be written, so callers
// use it only on true.
bool JsonToFloats(const json& value, size_t count, float* out) {
    if (!value.is_array() || value.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!JsonToFloat(value[i], &out[i]))
            return false;
    return true;
}

// Each case assigns a variable of the field's exact C++ type, so the variant takes the alternative
// that BMessage's finders later ask for. Assigning the double to a float field, for instance,
// would make FindFloat throw.
bool JsonToValue(uint32_t type, const json& value, BMessage::Value* out) {
    double number;
    float single;
    float coords[4];
    switch (type) {
    case B_BOOL_TYPE:
        if (!value.is_boolean())
            return false;
        *out = value.get<bool>();
        return true;
    case B_INT8_TYPE:
        return JsonToInteger<int8_t>(value, out);
    case B_INT16_TYPE:
        return JsonToInteger<int16_t>(value, out);
    case B_INT32_TYPE:
        return JsonToInteger<int32_t>(value, out);
    case B_INT64_TYPE:
        return JsonToInteger<int64_t>(value, out);
    case B_FLOAT_TYPE:
        if (!JsonToFloat(value, &single))
            return false;
        *out = single;
        return true;
    case B_DOUBLE_TYPE:
        if (!JsonToNumber(value, &number))
            return false;
        *out = number;
        return true;
    case B_STRING_TYPE:
        if (!value.is_string())
            return false;
        *out = value.get<std::string>();
        return true;
    case B_REF_TYPE: {
        if (!value.is_object() || !value.contains("directory") || !value.contains("name") ||
            !value["directory"].is_string() || !value["name"].is_string())
            return false;
        entry_ref ref(value["directory"].get<std::string>().c_str(),
                      value["name"].get<std::string>().c_str());
        // JSON carries a null name as "" with "empty" true, which keeps it apart from a name that
        // is really "". Without the flag the name is taken as written.
        if (value.contains("empty") && value["empty"].is_boolean() && value["empty"].get<bool>())
            ref.set_name(nullptr);
        *out = ref;
        return true;
    }
    case B_POINT_TYPE:
        if (!JsonToFloats(value, 2, coords))
            return false;
        *out = BPoint(coords[0], coords[1]);
        return true;
    case B_RECT_TYPE:
        if (!JsonToFloats(value, 4, coords))
            return false;
        *out = BRect(coords[0], coords[1], coords[2], coords[3]);
        return true;
    default:
        return false;
    }
}

// A negative number or one with a fraction is not unsigned and ends in the final refusal.
// 4294967295 is the largest code accepted; 4294967296 is refused.
bool ParseWhat(const json& value, uint32_t* what) {
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > UINT32_MAX)
            return false;
        *what = static_cast<uint32_t>(number);
        return true;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The size is counted in bytes, so the copy of four below stays within the text.
        if (text.size() != 4)
            return false;
        char code[5];
        std::memcpy(code, text.data(), 4);
        code[4] = '\0';
        *what = FourCC(code);
        return true;
    }
    return false;
}

// Reads the text through without building anything and answers whether it is JSON nested no
// deeper than kMaxMessageNesting: the parser itself keeps its own stack, but copying a value
// recurses.
struct NestingCheck {
    int depth = 0;
    // Objects and arrays share one count. The eighth level open at once still passes; the ninth
    // makes this false, which stops the reading there.
    bool Open() { return ++depth <= kMaxMessageNesting; }
    bool Close() {
        --depth;
        return true;
    }

    // Plain values and keys open no level, so they let the reading go on.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return Open(); }
    bool key(json::string_t&) { return true; }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(); }
    bool end_array() { return Close(); }
    // Answering false makes sax_parse fail, so broken syntax and too deep nesting reach Unflatten
    // as the same result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

} // namespace

std::string BMessage::Flatten() const {
    json fields = json::array();
    for (const Field& field : mFields) {
        // A field of one value carries it plainly; one of several carries them in an array.
        json value;
        // An int32 field holding 5 gives "value": 5; one holding 5 and 6 gives "value": [5, 6] and
        // "count": 2. The count is needed because a single point is an array too: without it,
        // [1.0, 2.0] could be one point or two values.
        if (field.values.size() == 1) {
            value = ValueToJson(field.values[0]);
        } else {
            value = json::array();
            for (const Value& v : field.values)
                value.push_back(ValueToJson(v));
        }
        json entry = {{"name", field.name}, {"type", NameOfType(field.type)}, {"value", value}};
        if (field.values.size() != 1)
            entry["count"] = field.values.size();
        fields.push_back(std::move(entry));
    }
    // A code of four printable characters travels as text, any other as its number: "1234"
    // would otherwise read back as the characters '1', '2', '3', '4'.
    json whole = {{"what", IsPrintableCode(what) ? json(format_what(what)) : json(what)},
                  {"fields", fields}};
    // Invalid UTF-8 in a string must not make flattening throw.
    return whole.dump(-1, ' ', false, json::error_handler_t::replace);
}

status_t BMessage::Unflatten(const std::string& text) {
    NestingCheck nesting;
    // Must come before the parse: past this point values are copied, and the depth of that
    // recursion is bounded only by this check.
    if (!json::sax_parse(text, &nesting))
        return B_BAD_DATA;
    // With exceptions turned off, a failed parse gives a discarded value, tested next.
    json whole = json::parse(text, nullptr, false);
    if (whole.is_discarded() || !whole.is_object() || !whole.contains("what") ||
        !whole.contains("fields") || !whole["fields"].is_array())
        return B_BAD_DATA;
    // Built apart from this message and moved in only at the end, so each early return leaves the
    // caller's message as it was.
    BMessage result;
    if (!ParseWhat(whole["what"], &result.what))
        return B_BAD_DATA;
    for (const json& entry : whole["fields"]) {
        // The order matters: reading a missing key of a const object is undefined, so contains is
        // asked before each access.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("type") || !entry["type"].is_string() || !entry.contains("value"))
            return B_BAD_DATA;
        uint32_t type = TypeOfName(entry["type"].get<std::string>());
        if (type == 0)
            return B_BAD_DATA;
        std::string name = entry["name"].get<std::string>();
        const json& value = entry["value"];
        // The key's presence decides, not its number: with it the value is a list of values,
        // without it one value, even if that is an array.
        bool several = entry.contains("count");
        if (several && !value.is_array())
            return B_BAD_DATA;
        // A single value becomes a list of one, so the loop below handles both forms.
        std::vector<json> items = several ? value.get<std::vector<json>>() : std::vector{value};
        // An empty list is refused, so no field without values comes in from the wire.
        if (items.empty())
            return B_BAD_DATA;
        for (const json& item : items) {
            Value parsed;
            // Two entries of the same name and type merge into one field with the values in order;
            // if their types differ, Add fails and the whole text is refused.
            if (!JsonToValue(type, item, &parsed) ||
                result.Add(name.c_str(), type, std::move(parsed)) != B_OK)
                return B_BAD_DATA;
        }
    }
    *this = std::move(result);
    return B_OK;
}
