// Processing the FDLs this system hosts: each hosted FDL has a BBS directory (its FDL.CFG
// line) and a date mark FDL<fdl>.MRK in the network directory, the time of its last
// processing. Processing hands every file of the directory uploaded after the mark to all
// subscribers (send_file2) and moves the mark on; updating the marks moves them without
// sending.
//
// The hosted FDLs are those the catalogue FDLDATA.FDL names this system (orb.thisnode) as
// host of, kept in fdl_state.fdlmark in catalogue order; operations address one by its
// index there. orb.thisfdl chooses: 0 all hosted FDLs, -1 none.
#pragma once

#include "requests/list_records.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace fdl {

// Refills fdl_state.fdlmark and fdl_state.mark from the catalogue and gives the count
// (every hosted FDL, in catalogue order). "No FDL's Hosted" when there
// are none; a catalogue that cannot be opened gives 0 after its error box and leaves the
// table as it was.
[[nodiscard]] int get_fdl2();

// The FDL prompt for hosted lists (all callers pass 1), F1 listing FDL.CFG: sets
// orb.thisfdl to the number typed, 0 for a blank entry (all), -1 for Esc or when no FDL is
// hosted.
void choose_fdl(int hosted);

// Processes the chosen hosted FDLs (the prompt interactively, else orb.thisfdl), in table
// order. Each one's mark becomes the time its processing began, so a file uploaded while
// the sender runs is sent by the next processing. Each ends with "FDL %d Processed!", or
// "FDL %d Mark Unreadable!" when its mark cannot be read (the FDL is skipped), or "FDL %d
// Mark Not Written!" when the new mark could not be written (the next processing sends the
// same files again); both failures are also logged with "!! " in ORB.LOG. When a new file
// did not reach every subscriber (the sender failed or was ended by a signal, the job file
// or the subscriber list failed) or the new files could not be looked for (FDL.CFG, its
// line or the directory's database), the mark is not moved: the error box "FDL %d: <n>
// Files Not Sent!  Mark Kept For The Next Processing!" (its "!! " line in ORB.LOG carrying
// the counts) and the outcome "FDL %d Mark Kept!"; the next processing sends every file
// after the old mark again, those that went included. A file listed in the database but
// missing from its directory is no such failure: it is reported and the mark moves.
void process_fdl();

// Sets the marks of the chosen hosted FDLs to now without sending; interactive. Ends with
// "FDL Date Marks Processed!", or "FDL Date Marks Not Written!" when any failed.
void update_fdl_date();

// Writes a time (the current one when none is given) as the mark of the FDL at that index
// of fdl_state.fdlmark. 0, or 1 after an "!! " line in ORB.LOG when it could not be
// written (the old mark stays as it was).
[[nodiscard]] int mark_date(int index);
[[nodiscard]] int mark_date(int index, std::time_t when);

// Reads the mark of the FDL at that index and sends the newer files of its directory (the
// first well-formed FDL.CFG line of the FDL names it), only files present in that
// directory. A missing mark, or one that holds no number, is written with the current time
// and nothing is sent; 0 then too, and 0 when every new file was handed to the sender (a
// file missing from the directory is reported and counts as handled). 1 when the mark
// exists but cannot be opened (no permission, held by another program): nothing is sent,
// the mark is left alone and an "!! " line in ORB.LOG names it. 2 when FDL.CFG, the FDL's
// line in it or the directory's database cannot be read, or a file found was not sent to
// every subscriber (fdl_state.files_not_sent counts them): the mark must not move. 3 when
// the new mark could not be written (reported): nothing was sent.
[[nodiscard]] int chk_mrk(int index);

// Hands off each entry of "<data_path><dirfile>.DIR" uploaded after the mark (a later time;
// the same second is not later) to the FDL's subscribers, leaving out the entry's excluded
// node. The entries are read first and the database closed before the first hand-off, so
// the BBS can go on adding files while the sender runs. An entry count beyond the records
// present stops at the last whole record. The database is read kDirEntriesPerRead entries
// at a time. 0, or 1 when the database cannot be opened (an "!! " line in ORB.LOG; nothing
// sent).
inline constexpr std::size_t kDirEntriesPerRead = 65536 / requests::DirEntryRecord::kSize;
[[nodiscard]] int chk_files(const char* dirfile, const char* dirpath, std::uint32_t mark,
                            std::int16_t fdl);

} // namespace fdl

// The program's operations and shared state, at global scope where the layers above call them.
using fdl::chk_files;
using fdl::chk_mrk;
using fdl::choose_fdl;
using fdl::get_fdl2;
using fdl::mark_date;
using fdl::process_fdl;
using fdl::update_fdl_date;
