#pragma once

// NumPy's .npy format (version 1.0) for a plane of float32 cells: what numpy.load reads as an
// array of dtype '<f4' and shape (rows, columns), C order.

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; cells holds rows × columns values, row by row.
std::string FormatNpy(const std::vector<float>& cells, int32_t rows, int32_t columns);
