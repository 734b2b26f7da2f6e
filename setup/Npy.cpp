/*
 * Builds a .npy file in memory: a text header padded for alignment, then the cells copied in one
 * block and byte-swapped on big-endian machines.
 */
#include "setup/Npy.h"

#include <bit>
#include <cassert>
#include <cstring>

std::string FormatNpy(const std::vector<float>& cells, int32_t rows, int32_t columns) {
    assert(cells.size() == static_cast<size_t>(rows) * static_cast<size_t>(columns));
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" +
                         std::to_string(rows) + ", " + std::to_string(columns) + "), }";
    // The magic, the version and the header's length take 10 bytes; the data starts on a
    // multiple of 64, after a newline.
    const size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    // For 257 rows and 321 columns the text is 63 bytes, so total is 128 and 54 spaces go in; with
    // the newline the header is 118 bytes long.
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';
    std::string bytes = "\x93NUMPY";
    bytes += '\x01';
    // Appended as a char, because a string literal holding just this zero byte would add nothing.
    bytes += '\x00';
    bytes += static_cast<char>(header.size() & 0xff);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    const size_t start = bytes.size();
    bytes.resize(start + cells.size() * sizeof(float));
    std::memcpy(bytes.data() + start, cells.data(), cells.size() * sizeof(float));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = start; i < bytes.size(); i += 4)
            std::swap(bytes[i], bytes[i + 3]), std::swap(bytes[i + 1], bytes[i + 2]);
    return bytes;
}
