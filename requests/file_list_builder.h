// The BBS's own file list L<node>.FTS: building it from the BBS's directories and sending
// it to another node.
//
// The list is a DOS text file (CR LF line ends) in the network directory: "KESTREL", then
// for each directory that DIRLIST.FTS places in a class, in DIRS.DAT order, a line end, a
// marker byte (0xFE regular, 0xF0 sysop), a blank and the directory's name, a line end, and
// one line "%s %6ld %s" (padded file name, size, description) for every entry of its
// database whose file exists, or for every entry when the directory's flag 0x40 says not
// to check. Other nodes read it in this form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace requests {

// Classes of ok_dir.
inline constexpr std::int16_t kDirNotListed = 0;
inline constexpr std::int16_t kDirRegular = 1;
inline constexpr std::int16_t kDirSysop = 2;

// "L<thisnode>.FTS", and the same in the network directory.
[[nodiscard]] std::string own_list_name();
[[nodiscard]] std::string own_list_path();

// Builds the list (into a temporary file that then replaces the old list), in a
// "Building File List" box, and announces the new list, waiting for a key. Failures are
// shown in the error box: a list that cannot be created leaves the old one; when DIRS.DAT
// or a directory's database cannot be read, the list as far as it was written takes the
// old one's place.
void make_list();

// The class DIRLIST.FTS gives a directory's database base name: kDirRegular in (or
// before) a "!REGULAR" section, kDirSysop in a "!SYSOP" section, kDirNotListed when the
// file does not name it. Lines are read in pieces of at most 79 characters and compared
// upper-cased with their line end, so a last line without one never matches; lines
// starting with ':' or a blank are skipped. A missing DIRLIST.FTS gives kDirNotListed and
// "Unable to Open DIRLIST.FTS" on the console.
[[nodiscard]] std::int16_t ok_dir(const char* base_name);

// The plain name of a padded database name: what follows the last '\', ':' or '/', every
// blank removed, upper-cased ("FOO     .ZIP" gives "FOO.ZIP").
[[nodiscard]] std::string fixname(std::string_view padded_name);

// The menu's "Build File List": shows the date of the current list and asks before
// building.
void build_file_list();

// The menu's "Send File List": chooses a node and a user, offers to rebuild the list (or
// builds it when there is none), hands it to the sender and logs the send.
void send_file_list();

// Asks for the user to send to: 1 for an empty (or non-numeric) answer, -1 on Esc,
// otherwise the number taken as 16 bits.
[[nodiscard]] std::int16_t choose_user();

} // namespace requests

// The program's operations and shared state, at global scope where the layers above call them.
using requests::build_file_list;
using requests::choose_user;
using requests::fixname;
using requests::make_list;
using requests::ok_dir;
using requests::send_file_list;
