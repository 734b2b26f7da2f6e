/*
 * Checks the message container and its one-line JSON form, from adding, finding and removing
 * fields to flattening a message and parsing it back. EveryType builds a message full of awkward
 * values. The round-trip test takes it as input, and the refusal tests take it as the earlier
 * content that a failed Unflatten has to leave untouched. Nested writes deeply nested JSON, and
 * OnSmallStack parses it in a thread with little stack, where a recursive parser would crash. The
 * tests share no state.
 */
#include "app/Message.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <pthread.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kDoubleInf = std::numeric_limits<double>::infinity();

// One field of every type, a field of several values, and the awkward values: extremes, NaN,
// infinities, an empty reference, an empty string and one with quotes and a newline.
BMessage EveryType() {
    BMessage message(FourCC("tcrm"));
    // Two values under one name make a field of two values, which Flatten writes as an array with
    // a count instead of as a plain value.
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    // Both ends of the int8 range have to pass. The first value beyond it, 128, is among the
    // refused texts further down.
    message.AddInt8("int8", -128);
    message.AddInt8("int8", 127);
    message.AddInt16("int16", -32768);
    message.AddInt32("int32", std::numeric_limits<int32_t>::min());
    // The ends of int64 show that integers do not travel as doubles: 9223372036854775807 has no
    // exact double and would come back changed.
    message.AddInt64("int64", std::numeric_limits<int64_t>::max());
    message.AddInt64("int64", std::numeric_limits<int64_t>::min());
    // 0.1 has no exact binary form, so the text needs enough digits to lead back to the same
    // float.
    message.AddFloat("float", 0.1f);
    message.AddFloat("float", std::nanf(""));
    message.AddFloat("float", kFloatInf);
    message.AddFloat("float", -kFloatInf);
    // The smallest positive float, about 1.4e-45, becomes zero if it is printed with too few
    // decimals or flushed on the way.
    message.AddFloat("float", std::numeric_limits<float>::denorm_min());
    message.AddDouble("double", 1.0 / 3.0);
    message.AddDouble("double", std::nan(""));
    message.AddDouble("double", -kDoubleInf);
    message.AddString("string", "");
    message.AddString("string", "say \"hi\"\nthen go");
    entry_ref map("/home/user/maps", "tension map.png");
    message.AddRef("ref", &map);
    // A default reference has a null name, while the one after it has a name of length zero. The
    // round-trip test reads the three by index (0 the file, 1 the empty one, 2 the empty name), so
    // their order here matters.
    entry_ref empty;
    message.AddRef("ref", &empty);
    entry_ref emptyName("/folder", "");
    message.AddRef("ref", &emptyName);
    message.AddPoint("point", BPoint(-2.5f, 1e30f));
    // NaN inside a rectangle is checked apart: equality compares rectangles plainly.
    message.AddRect("rect", BRect(0, 0, 509, -kFloatInf));
    return message;
}

// The names go in as z, a, m. A container that sorted its fields would list a, m, z and fail the
// index checks.
TEST(Message, FieldsKeepTheOrderTheyWereAddedIn) {
    BMessage message(FourCC("bedc"));
    ASSERT_EQ(message.AddString("z", "last letter"), B_OK);
    ASSERT_EQ(message.AddInt8("a", 1), B_OK);
    ASSERT_EQ(message.AddFloat("m", 2.5f), B_OK);
    ASSERT_EQ(message.AddInt8("a", 2), B_OK); // a second value joins its field in place
    // A field keeps the type of its first value. The refused int32 must not be counted either,
    // which the count of 2 below confirms.
    EXPECT_EQ(message.AddInt32("a", 3), B_BAD_TYPE);
    EXPECT_EQ(message.AddString("s", nullptr), B_BAD_VALUE);
    EXPECT_EQ(message.AddInt8(nullptr, 1), B_BAD_VALUE);

    // Four successful adds under three names give three fields. The refused calls leave nothing
    // behind, not even an empty field "s".
    ASSERT_EQ(message.CountNames(), 3);
    const auto& fields = message.Fields();
    EXPECT_EQ(fields[0].name, "z");
    EXPECT_EQ(fields[0].type, B_STRING_TYPE);
    EXPECT_EQ(fields[1].name, "a");
    EXPECT_EQ(fields[1].type, B_INT8_TYPE);
    EXPECT_EQ(fields[2].name, "m");
    EXPECT_EQ(fields[2].type, B_FLOAT_TYPE);

    uint32_t type = 0;
    int32_t count = 0;
    ASSERT_EQ(message.GetInfo("a", &type, &count), B_OK);
    EXPECT_EQ(type, B_INT8_TYPE);
    EXPECT_EQ(count, 2);
    int8_t second = 0;
    ASSERT_EQ(message.FindInt8("a", 1, &second), B_OK);
    EXPECT_EQ(second, 2);

    // Removing a name drops the whole field with both its values, so a second removal finds
    // nothing.
    ASSERT_EQ(message.RemoveName("a"), B_OK);
    EXPECT_EQ(message.RemoveName("a"), B_NAME_NOT_FOUND);
    EXPECT_FALSE(message.HasField("a"));
    // The fields behind a removed one move up without changing their order: "m" goes from index 2
    // to index 1.
    EXPECT_EQ(message.Fields()[1].name, "m");
    // Emptying takes the fields away but leaves the message's code as it was.
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.what, FourCC("bedc"));
}

TEST(Message, FindTellsAWrongTypeAWrongIndexAndAMissingName) {
    BMessage message;
    message.AddInt8("colour", 3);
    message.AddString("text", "Calcul");
    int8_t color = 0;
    // A marker value that is not stored in the message, so a write by a failed find would show.
    int32_t wide = 77;
    const char* text = nullptr;
    EXPECT_EQ(message.FindInt32("colour", &wide), B_BAD_TYPE);
    EXPECT_EQ(wide, 77); // left alone on failure
    EXPECT_EQ(message.FindInt8("colour", 1, &color), B_BAD_INDEX);
    // A negative index gets the same answer as one past the end and must not be used to reach into
    // the values.
    EXPECT_EQ(message.FindInt8("colour", -1, &color), B_BAD_INDEX);
    EXPECT_EQ(message.FindInt8("missing", &color), B_NAME_NOT_FOUND);
    // For a find, a null name is simply a name that is not there, whereas the Add calls answer a
    // null name with B_BAD_VALUE.
    EXPECT_EQ(message.FindInt8(nullptr, &color), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.FindString("colour", &text), B_BAD_TYPE);
    EXPECT_EQ(text, nullptr);
    // A null result pointer is allowed: the call then tells whether a value of that type exists at
    // that index, and nothing is written.
    EXPECT_EQ(message.FindInt8("colour", nullptr), B_OK);
    EXPECT_EQ(message.GetInfo("missing", nullptr, nullptr), B_NAME_NOT_FOUND);

    ASSERT_EQ(message.FindInt8("colour", &color), B_OK);
    EXPECT_EQ(color, 3);
    ASSERT_EQ(message.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "Calcul");
    std::string copy;
    ASSERT_EQ(message.FindString("text", &copy), B_OK);
    EXPECT_EQ(copy, "Calcul");
}

// Flatten and Unflatten are tested as a pair. Equality covers the whole message, and the reads by
// index that follow pin down single values, so a mistake in the comparison itself cannot hide a
// lost one.
TEST(Message, EveryTypeSurvivesTheJsonRoundTrip) {
    BMessage original = EveryType();
    BMessage copy;
    ASSERT_EQ(copy.Unflatten(original.Flatten()), B_OK);
    EXPECT_TRUE(copy == original);

    // Equality treats NaN as equal to NaN; check the special values one by one as well.
    float f = 0;
    // The indexes follow the order of the adds in EveryType: 0 is 0.1, 1 is NaN, 2 and 3 are the
    // infinities, 4 is the smallest float.
    ASSERT_EQ(copy.FindFloat("float", 1, &f), B_OK);
    EXPECT_TRUE(std::isnan(f));
    ASSERT_EQ(copy.FindFloat("float", 2, &f), B_OK);
    EXPECT_EQ(f, kFloatInf);
    ASSERT_EQ(copy.FindFloat("float", 3, &f), B_OK);
    EXPECT_EQ(f, -kFloatInf);
    ASSERT_EQ(copy.FindFloat("float", 4, &f), B_OK);
    EXPECT_EQ(f, std::numeric_limits<float>::denorm_min());
    double d = 0;
    ASSERT_EQ(copy.FindDouble("double", 0, &d), B_OK);
    EXPECT_EQ(d, 1.0 / 3.0); // every bit of the double
    ASSERT_EQ(copy.FindDouble("double", 1, &d), B_OK);
    EXPECT_TRUE(std::isnan(d));

    entry_ref ref;
    ASSERT_EQ(copy.FindRef("ref", 0, &ref), B_OK);
    EXPECT_EQ(ref.Path(), "/home/user/maps/tension map.png");
    // The variable still holds the file from index 0, so reading the empty reference has to clear
    // the old name and not merely skip it.
    ASSERT_EQ(copy.FindRef("ref", 1, &ref), B_OK);
    EXPECT_EQ(ref.name, nullptr); // an empty reference stays empty
    ASSERT_EQ(copy.FindRef("ref", 2, &ref), B_OK);
    ASSERT_NE(ref.name, nullptr); // and a reference with an empty name stays not empty
    EXPECT_STREQ(ref.name, "");

    BRect rect;
    ASSERT_EQ(copy.FindRect("rect", &rect), B_OK);
    EXPECT_EQ(rect.right, 509.0f);
    EXPECT_EQ(rect.bottom, -kFloatInf);

    // Shapes containing NaN get a message of their own. The finite members beside the NaN are read
    // too, so a special number must not spoil or shift its neighbours.
    BMessage nanShapes;
    nanShapes.AddRect("rect", BRect(std::nanf(""), 1, 2, 3));
    nanShapes.AddPoint("point", BPoint(4, std::nanf("")));
    BMessage nanCopy;
    ASSERT_EQ(nanCopy.Unflatten(nanShapes.Flatten()), B_OK);
    ASSERT_EQ(nanCopy.FindRect("rect", &rect), B_OK);
    EXPECT_TRUE(std::isnan(rect.left));
    EXPECT_EQ(rect.bottom, 3.0f);
    BPoint point;
    ASSERT_EQ(nanCopy.FindPoint("point", &point), B_OK);
    EXPECT_EQ(point.x, 4.0f);
    EXPECT_TRUE(std::isnan(point.y));
    const char* text = nullptr;
    ASSERT_EQ(copy.FindString("string", 1, &text), B_OK);
    EXPECT_STREQ(text, "say \"hi\"\nthen go");
}

TEST(Message, CodesSurviveTheRoundTrip) {
    // The first two codes consist of four printable characters. The others contain unprintable
    // bytes and have to travel as numbers, up to 0xffffffff, which must come back as 4294967295
    // and not as -1, a code that Unflatten refuses.
    const uint32_t codes[] = {FourCC("bedc"), FourCC("_QRQ"), 0,         1,
                              0x7f000000u,    0xffffffffu,    123456789u};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        BMessage original(code);
        original.AddInt32("n", 1);
        BMessage copy;
        ASSERT_EQ(copy.Unflatten(original.Flatten()), B_OK);
        EXPECT_EQ(copy.what, code);
    }
    // The two ways to print a code: four printable characters appear as they are, another value as
    // decimal digits.
    EXPECT_EQ(format_what(FourCC("tcrm")), "tcrm");
    EXPECT_EQ(format_what(7), "7");
}

// A code of four decimal digits prints as four characters and comes back as the code of those
// characters ("1234" becomes 0x31323334). Enable once Flatten writes such codes as numbers.
TEST(Message, CodesOfFourDecimalDigitsSurviveTheRoundTrip) {
    for (uint32_t code : {1000u, 1234u, 9999u}) {
        BMessage copy;
        ASSERT_EQ(copy.Unflatten(BMessage(code).Flatten()), B_OK);
        EXPECT_EQ(copy.what, code);
    }
}

// Fixes the exact JSON, since programs built separately exchange it. A round trip alone would
// still pass if both directions changed together.
TEST(Message, FlattenWritesTheDocumentedShape) {
    BMessage message(FourCC("bedc"));
    message.AddString("bedc_name", "Ondara");
    message.AddInt8("bedc_color", 3);
    // JSON has no number for infinity, so the value is written as the string "inf" while the type
    // stays "float".
    message.AddFloat("x", kFloatInf);
    // Two int8 values become [1, 2] with "count": 2. The single values above have neither an array
    // nor a count.
    message.AddInt8("two", 1);
    message.AddInt8("two", 2);
    // Key order inside an object carries no meaning in JSON; compare the parsed structure.
    nlohmann::json expected = nlohmann::json::parse(R"({"what": "bedc", "fields": [
        {"name": "bedc_name", "type": "string", "value": "Ondara"},
        {"name": "bedc_color", "type": "int8", "value": 3},
        {"name": "x", "type": "float", "value": "inf"},
        {"name": "two", "type": "int8", "value": [1, 2], "count": 2}]})");
    // Key order is ignored in the comparison, but "fields" is an array, so the order of the fields
    // still counts.
    std::string flat = message.Flatten();
    EXPECT_EQ(nlohmann::json::parse(flat), expected) << flat;
    EXPECT_EQ(flat.find('\n'), std::string::npos); // one line, one datagram
}

TEST(Message, FlattenSurvivesInvalidUtf8) {
    BMessage message(FourCC("bedc"));
    // 0xC3 opens a two-byte UTF-8 character whose second byte is absent, as when text is cut in
    // the middle of a letter. The JSON library throws on such a string by default, so Flatten has
    // to handle it itself.
    message.AddString("bedc_text", "cut \xc3");
    BMessage copy;
    ASSERT_EQ(copy.Unflatten(message.Flatten()), B_OK);
    const char* text = nullptr;
    ASSERT_EQ(copy.FindString("bedc_text", &text), B_OK);
    // What stands in place of the broken byte is left open; the four characters before it must be
    // intact.
    EXPECT_EQ(std::string(text).substr(0, 4), "cut ");
}

TEST(Message, JunkIsRefusedAndTheMessageStaysAsItWas) {
    // The texts go from the outside in: no message object, a missing or unfit code, fields of the
    // wrong shape, then values that do not suit their type. Several sit just past a limit:
    // 4294967296 is one more than a uint32 holds, 128 one more than an int8, and -3.5e38 lies
    // beyond the largest float, about 3.4e38. A single value with a count, an empty array, a
    // repeated name and text after the closing brace are refused as well.
    const char* junk[] = {
        "",
        "not json",
        "[]",
        R"({"what": "bedc"})",
        R"({"fields": []})",
        R"({"what": "bed", "fields": []})",
        R"({"what": -1, "fields": []})",
        R"({"what": 4294967296, "fields": []})",
        R"({"what": "bedc", "fields": {}})",
        R"({"what": "bedc", "fields": [7]})",
        R"({"what": "bedc", "fields": [{"type": "int8", "value": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "value": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8"}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "uint128", "value": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": 128}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": 1.5}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int32", "value": "1"}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "bool", "value": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "string", "value": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "float", "value": "NaN"}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "float", "value": 1e300}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "float", "value": -3.5e38}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "point", "value": [0, 1e39]}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "rect", "value": [0, 0, 1e300, 1]}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "point", "value": [1, 2, 3]}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "rect", "value": [0, 0, 1, "x"]}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "entry_ref", "value": {"name": "x"}}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": 1, "count": 1}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": [], "count": 0}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": 1},
                                       {"name": "a", "type": "string", "value": "x"}]})",
        R"({"what": "bedc", "fields": [{"name": "a", "type": "int8", "value": 1}]} trailing)",
    };
    for (const char* text : junk) {
        SCOPED_TRACE(text);
        // A fresh message for each text, so damage done by one cannot show up under the next.
        BMessage message = EveryType();
        EXPECT_EQ(message.Unflatten(text), B_BAD_DATA);
        // Parsing has to finish before the message is changed. In the text with the repeated name
        // the first field is valid, so a parser that stored fields as it went would already have
        // altered the message when it met the second.
        EXPECT_TRUE(message == EveryType());
    }
}

// A number beyond int64 wraps to a small negative value and is taken as a valid int8.
// Enable once integers above INT64_MAX are refused.
TEST(Message, NumbersBeyondInt64AreRefused) {
    BMessage message = EveryType();
    EXPECT_EQ(message.Unflatten(R"({"what": "bedc", "fields": [
        {"name": "a", "type": "int8", "value": 18446744073709551615}]})"),
              B_BAD_DATA);
    EXPECT_TRUE(message == EveryType());
}

// Runs the function in a thread with a small stack, as a program's secondary threads may have.
void OnSmallStack(const std::function<void()>& function) {
    // Plain pthreads are used because std::thread offers no way to set the stack size. The call
    // returns after the function has finished, so the function may refer to the caller's local
    // variables.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes.
    // The function object travels through the data pointer, which is not const; hence the cast
    // there and the cast back here.
    auto run = [](void* data) -> void* {
        (*static_cast<const std::function<void()>*>(data))();
        return nullptr;
    };
    // On failure this returns at once, so pthread_join is not reached with a thread that was never
    // created.
    ASSERT_EQ(
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&function)),
        0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// depth arrays inside each other, or depth objects when objects is true.
std::string Nested(int depth, bool objects = false) {
    // Nested(2) gives [[1]] and Nested(2, true) gives {"a":{"a":1}}. Loops build the text, so the
    // helper itself does not recurse at great depth.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(Message, DeepNestingIsRefusedBeforeAnythingRecurses) {
    // A datagram's worth of nesting, wherever it stands, on a stack that no recursion over it
    // would survive.
    const int deep = 30000;
    // The nesting stands in a string's value, in a counted array, in a reference's object, under
    // an unknown key, in the code and as the whole document. The unknown key matters because its
    // content is otherwise ignored, yet it still has to be within the bound. With 30000 levels,
    // the array form is 60001 characters long.
    const std::string deepTexts[] = {
        R"({"what": "abcd", "fields": [{"name": "a", "type": "string", "value": )" + Nested(deep) +
            "}]}",
        R"({"what": "abcd", "fields": [{"name": "a", "type": "int8", "count": 2, "value": )" +
            Nested(deep) + "}]}",
        R"({"what": "abcd", "fields": [{"name": "a", "type": "entry_ref", "value": )" +
            Nested(deep, true) + "}]}",
        R"({"what": "abcd", "fields": [], "extra": )" + Nested(deep) + "}",
        R"({"what": )" + Nested(deep) + R"(, "fields": []})",
        Nested(deep),
    };
    // The bound itself: the message object holds the rest.
    BMessage atBound;
    // The message object is one level itself, so kMaxMessageNesting - 1 arrays inside it reach the
    // bound exactly and pass. This also shows that an unknown key does no harm.
    EXPECT_EQ(atBound.Unflatten(R"({"what": "abcd", "fields": [], "extra": )" +
                                Nested(kMaxMessageNesting - 1) + "}"),
              B_OK);
    // One more array makes kMaxMessageNesting + 1 levels, the first depth to be refused.
    EXPECT_EQ(atBound.Unflatten(R"({"what": "abcd", "fields": [], "extra": )" +
                                Nested(kMaxMessageNesting) + "}"),
              B_BAD_DATA);
    // A recursive walk would overflow this stack and end the whole test process, not just fail an
    // expectation. Capturing by reference works because OnSmallStack joins the thread before it
    // returns.
    OnSmallStack([&] {
        for (const std::string& text : deepTexts) {
            // Cut to 80 characters, which are enough to tell most of the cases apart; the full
            // text would flood a failure report with brackets.
            SCOPED_TRACE(text.substr(0, 80));
            BMessage message = EveryType();
            EXPECT_EQ(message.Unflatten(text), B_BAD_DATA);
            EXPECT_TRUE(message == EveryType());
        }
    });
}

} // namespace
