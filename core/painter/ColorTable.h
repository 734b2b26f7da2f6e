#pragma once

#include <cstdint>

// Fills the 256 entries of a colour scale from colour 1 (entry 0) to colour 2 (entry 255) along
// an arctangent curve of the given slope. Colours are packed 0x00RRGGBB; bits 24-31 of the
// arguments are ignored and always 0 in the entries. The same arguments give the same 256 values
// wherever it is called; it takes no lock.
void BuildColorTable(uint32_t table[256], int32_t color1, int32_t color2, float slope);
