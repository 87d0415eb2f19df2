// The editor of ZENDAR.CFG, the configuration of the receive-side handlers.
//
// edit_zendar shows the fourteen settings in one form; when the form is completed the
// edited values become the program's settings at once and save_config writes them back.
// The save rewrites only the lines of the settings it manages: comments, FDL lines and
// everything else stay as they were; a setting without a value is switched off by a colon
// in front of its key; a setting the file lacks is appended with its default and a warning
// comment. The new file is written beside the old one and renamed over it only once it is
// complete, so a failed save leaves the old file as it was.
#pragma once

#include <cstdint>

namespace handlercfg {

// Reads ZENDAR.CFG afresh (reread_cfg), runs the form and, when it is completed (Enter on
// the last field or Ctrl-Enter), takes the values and saves them. Esc changes nothing. F1
// shows the BBS's directories while the form runs. A ZENDAR.CFG that cannot be opened is
// reported and the form does not open.
void edit_zendar();

// Rewrites ZENDAR.CFG in the network directory from the settings, creating the default
// file first when there is none. A MAX_LOG of 0 becomes 200. First removes the temporary
// files that killed saves left in the network directory. 0 when the file was replaced; 1
// when it could not be written (logged in ORB.LOG; the old file stays), and 1 without
// writing anything when a ZENDAR.CFG that exists cannot be opened or read to its end
// (reported in ORB.LOG and in the error box).
std::int16_t save_config();

// The help line of field 1 ... 14, centred in row 16 of the form in white on red; run when
// the field is entered.
void help_1();
void help_2();
void help_3();
void help_4();
void help_5();
void help_6();
void help_7();
void help_8();
void help_9();
void help_10();
void help_11();
void help_12();
void help_13();
void help_14();

// Blanks row 16 of the form (columns 0 to 69, attribute 0x11); run when a field is left.
void clear_line();

} // namespace handlercfg

// The program's operations and shared state, at global scope where the layers above call them.
using handlercfg::clear_line;
using handlercfg::edit_zendar;
using handlercfg::help_1;
using handlercfg::help_14;
using handlercfg::save_config;
