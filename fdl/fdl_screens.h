// The screens the subscribing and the hosting forms share: the FDL number and directory
// prompts, the question to replace an entry, and the confirmation box.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fdl {

// The FDL number prompt (rows 8-12, columns 10-70): the title in row 0, the hint in the
// bottom border, the entry read at row 1, column 5 with the picture. The trimmed entry, or
// nullopt when it is blank or Esc was pressed.
[[nodiscard]] std::optional<std::string> ask_fdl_entry(const char* title, const char* message,
                                         const char* picture);

// The directory prompt (rows 8-12, columns 5-75) with F1 showing the BBS's directory list:
// the title in row 0, the summary in row 1, the number read at row 2. Esc or a blank entry
// chooses directory 0. The directory's index, or nullopt after "Invalid Directory Number!"
// when the number lies outside the directory table.
[[nodiscard]] std::optional<std::size_t> ask_fdl_directory(const char* title, const std::string& summary);

// The box of an entry that exists already: the heading, the line, "Replace? " and one of
// "YyNn" (Enter giving N). True for Y or y.
[[nodiscard]] bool ask_replace_entry(const char* heading, std::string_view line);

// The confirmation box of the FDL operations: the text centred in a box at rows 8-10 whose
// width follows the text (kept on the screen), the tune, a wait of at most 30 ticks.
void confirm_fdl(const std::string& text);

} // namespace fdl
