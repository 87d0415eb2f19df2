// The DOS file services beyond opening and reading: delete, rename, length.
//
// Paths are DOS paths (dos_path.h). Results are 0 for success and -1 for failure, errno
// telling why.
#pragma once

#include <string_view>

namespace platform {

// What lies at a DOS path; a symbolic link there is itself the entry (other), whatever it
// points to.
enum class EntryKind { none, regular, other };
EntryKind entry_kind(const char* dos_path);

// Deletes a file (not a directory); a symbolic link is removed itself, not what it points to.
int remove_file(const char* dos_path);

// Renames a file. As on DOS it fails when the new name exists already.
int rename_file(const char* dos_from, const char* dos_to);

// Puts a finished temporary file in the place of another: the temporary file is flushed
// to the disk and renamed over the target in one step, so the target is always either the
// old or the new file, never a mix. Paths are DOS paths.
int replace_file(const char* dos_temp, const char* dos_target);

// Writes `bytes` as the whole new content of a file: into a temporary file beside it, then
// put in its place with replace_file, so the file is the old or the new content whatever
// happens meanwhile. 0, or -1 with the old file untouched and no temporary file left. The
// temporary file is "ORB" and six random letters or digits, and holds an exclusive lock
// until it has the target's name.
int write_file_replacing(const char* dos_target, std::string_view bytes);

// write_file_replacing for a file that must not exist yet: the new file takes the name only
// while no file, directory or link has it (else -1 with EEXIST, nothing changed).
int write_new_file(const char* dos_target, std::string_view bytes);

// write_file_replacing for a small file whose size stays the same from one write to the
// next, such as a date mark: a regular file of that very size (within one disk sector) is
// overwritten where it lies, under an exclusive lock, and its data flushed to the disk. That
// is as whole as a replacement (one write within a sector is not cut by a kill or a crash)
// and costs one flush instead of a new file, a rename and two flushes. Any other file, one
// held by another program or a file-size limit below the content: replaced as
// write_file_replacing does. 0, or -1 with errno.
int write_file_in_place_or_replacing(const char* dos_target, std::string_view bytes);

// Removes the temporary files that writes like write_file_replacing left in a DOS directory
// when they were killed: regular files of this user named exactly as those are, that no
// running program holds locked (an empty one only once it is a few seconds old). Every
// other file stays. The number removed.
int remove_replacing_leftovers(const char* dos_dir);

// The length of an open handle's file, or -1.
long file_length(int handle);

// Cuts or extends an open handle's file to a length (to undo a short write). 0 or -1.
int set_file_length(int handle, long length);

} // namespace platform
