#pragma once

// Faults that the system makes real, for tests that check what a program does when they happen.
// Meant for the child of a death test: they cannot be undone.

namespace ondara_testing {

// From now on, no thread can be created in this process: the kernel refuses it (EAGAIN), as
// when a user's processes reach their limit. Root first becomes an unprivileged user, which
// the limit binds. False when the fault cannot be had.
bool ForbidNewThreads();

// The user that ForbidNewThreads makes the process, so that a test can hand it a folder first.
constexpr unsigned kUnprivilegedId = 65534;

// Uses up every file descriptor this process may open, after lowering its limit.
void UseUpFileDescriptors();

} // namespace ondara_testing
