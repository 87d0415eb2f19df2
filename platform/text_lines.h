// Line reading from text streams (those of shared_file_access.h, or any stdio stream). Every
// byte of a line is kept as it was read, a NUL too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Reads the next whole line into `line`, its line feed included when it had one; false at
// the end of the stream. With a limit, only the first `limit` characters are kept and the
// rest of the line is passed over.
bool read_text_line(std::FILE* stream, std::string& line, std::size_t limit = std::string::npos);

// Reads as fgets does into a buffer of limit + 1 characters: up to `limit` characters,
// ending after a line feed, so that a longer line comes in several pieces. False at the end
// of the stream.
bool read_text_piece(std::FILE* stream, std::string& piece, std::size_t limit);

} // namespace platform
