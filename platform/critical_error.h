// The DOS critical-error interrupt on Linux.
//
// On DOS a drive that is not ready (an empty floppy drive) interrupts the operation and
// asks the critical-error handler what to do. Here the program installs a hook; an
// operation of this layer that meets a mapped drive whose root is missing or unreadable
// calls it (the program shows its message there) and then fails with its usual error
// result. With no hook installed the operation just fails.
#pragma once

namespace platform {

using CriticalErrorHook = void (*)(int drive); // drive number, 0 = A:

// The hook in place, or null.
[[nodiscard]] CriticalErrorHook critical_error_hook();

// Puts a hook in place (null removes it) and returns the one it replaced.
CriticalErrorHook set_critical_error_hook(CriticalErrorHook hook);

// Calls the hook, when one is installed, for a drive that is not ready.
void raise_critical_error(int drive);

} // namespace platform
