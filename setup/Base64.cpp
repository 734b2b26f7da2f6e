/*
 * Turns bytes into Base64 text three at a time and back again, with one alphabet serving both
 * ways. The encoder indexes it directly, while the decoder looks characters up in a 256-entry
 * reverse table built from it at compile time. Both functions size their output first and then
 * write through a bare pointer, so the size formulas must match exactly what the loops write.
 */
#include "setup/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values are below 64 and have their top two bits clear; this marker has them set, so one OR
// and a mask with 0xc0 check a whole group.
constexpr uint8_t kInvalid = 0xff;

constexpr std::array<uint8_t, 256> MakeDecoding() {
    std::array<uint8_t, 256> table{};
    table.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> kDecoding = MakeDecoding();

} // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    // Each started group of three gives four characters: 4 bytes make (4 + 2) / 3 * 4 = 8.
    text.resize((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* out = text.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t word = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[word >> 18];
        *out++ = kAlphabet[(word >> 12) & 63];
        *out++ = kAlphabet[(word >> 6) & 63];
        *out++ = kAlphabet[word & 63];
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        const uint32_t word = uint32_t(in[i]) << 16 | (left == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[word >> 18];
        *out++ = kAlphabet[(word >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(word >> 6) & 63] : '=';
        *out++ = '=';
    }
    return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.resize(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    char* out = bytes.data();
    // The padded group is kept out of the loop, which refuses '=' like any other character outside
    // the alphabet.
    const size_t whole = padding > 0 ? text.size() - 4 : text.size();
    for (size_t i = 0; i < whole; i += 4) {
        const uint8_t a = kDecoding[in[i]], b = kDecoding[in[i + 1]], c = kDecoding[in[i + 2]],
                      d = kDecoding[in[i + 3]];
        if (((a | b | c | d) & 0xc0) != 0)
            return std::nullopt;
        const uint32_t word = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | d;
        *out++ = static_cast<char>(word >> 16);
        *out++ = static_cast<char>(word >> 8);
        *out++ = static_cast<char>(word);
    }
    if (padding > 0) {
        const size_t i = whole;
        const uint8_t a = kDecoding[in[i]], b = kDecoding[in[i + 1]];
        const uint8_t c = padding == 1 ? kDecoding[in[i + 2]] : 0;
        if (((a | b | c) & 0xc0) != 0)
            return std::nullopt;
        // "TWE=" gives 19, 22 and 4, so the word is 0x4D6100: the bytes 0x4D and 0x61, then a low
        // byte that must be zero.
        const uint32_t word = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
        // The bits after the last byte must be zero: one byte string, one text.
        if ((padding == 2 ? word & 0xffff : word & 0xff) != 0)
            return std::nullopt;
        *out++ = static_cast<char>(word >> 16);
        if (padding == 1)
            *out++ = static_cast<char>(word >> 8);
    }
    return bytes;
}
