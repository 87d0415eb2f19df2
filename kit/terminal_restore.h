// What puts the terminal back when the process is stopped by a signal.
//
// A signal handler may only do async-signal-safe work, so what it needs is kept ready in
// plain storage: the terminal settings to put back and the bytes that leave the full-screen
// display. After restoring, the handler passes the signal on to the handler that was in
// place before (or the default, which ends the process).
#pragma once

#include <string_view>
#include <termios.h>

namespace kit {

// Keeps the settings of a terminal descriptor to put back on a signal.
void remember_terminal(int fd, const termios& settings);

// Keeps the bytes that leave screen mode (written to `fd` on a signal); empty forgets them.
void remember_leave_bytes(int fd, std::string_view bytes);

// Forgets both (the terminal has been restored in order).
void forget_terminal();

// Installs the handler for SIGINT, SIGTERM, SIGHUP and the crash signals (once).
void install_signal_restore();

} // namespace kit
