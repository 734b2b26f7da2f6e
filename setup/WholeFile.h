#pragma once

// Writing a file so that it appears whole or not at all: the bytes go to a short temporary
// name beside the target (whatever the target's length), are synced, and the file is renamed
// over the target, keeping an existing file's permissions (through a link: the file it points
// to). A failure removes the temporary file and leaves the target as it was.
// Threads: any.

#include <string>

// True when written; false with *reason set ("the folder does not exist") otherwise.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason);
