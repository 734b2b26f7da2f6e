#pragma once

// Base64 (RFC 4648, with padding) for the setup file's binary values: the planes and the
// embedded pictures. The decoder is strict: any character outside the alphabet, a length that
// is not a multiple of four or padding before the end is refused, so one text has one meaning.

#include <optional>
#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
std::optional<std::string> DecodeBase64(std::string_view text);
