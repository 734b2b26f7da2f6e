#pragma once

// The setup file (.ondara): a scene as UTF-8 JSON, self-contained (its pictures embedded as
// PNG), optionally with its waves as exact float32 planes. One reader and one writer, side by
// side; docs/setup-format.md describes the format.
//
// Threads: any; nothing here keeps state. Failures never throw: they come back as a reason a
// user can read ("sources[3].period: must be between 4 and 400"), which the window shows after
// "The setup could not be opened: ".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/scene/Scene.h"

inline constexpr const char* kSetupFormat = "ondara-setup";
inline constexpr int32_t kSetupVersion = 1;
inline constexpr const char* kSetupExtension = ".ondara";
// Larger files are refused before they are read.
inline constexpr int64_t kMaxSetupBytes = 64 * 1024 * 1024;

enum class Waves { Left, Included };

// The scene a setup's text holds, or none with *reason set. The scene's name is left empty. The
// settings' three map references are not stored (the pictures are, their pixels 0x00RRGGBB):
// a scene read has none. Walls come back as a whole plane when there is any, empty otherwise.
std::optional<Scene> ParseSetup(std::string_view text, std::string* reason);
// The scene of a setup file: a regular file of at most kMaxSetupBytes, read without blocking
// on a FIFO or a device. The scene is named after the file, without its extension.
std::optional<Scene> ReadSetupFile(const std::string& path, std::string* reason);

// The setup's text; the surface is written only with Waves::Included and when the scene has
// one.
std::string FormatSetup(const Scene& scene, Waves waves);
// Writes the setup as a picture is saved: to a short temporary name beside the target, synced,
// then renamed over it. False with *reason set when it cannot; no file is left then.
bool WriteSetupFile(const Scene& scene, Waves waves, const std::string& path, std::string* reason);
