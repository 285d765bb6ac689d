#pragma once
// What a program may remove, rename or list in its own folders: only names of its own making,
// only regular files, never through a symbolic link. A user who points a cache or download
// folder at one of theirs (a link to ~/Téléchargements) must never see a file of theirs deleted,
// replaced or written through. Free functions, safe from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A regular file of a folder, as list_own saw it.
struct OwnEntry {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the epoch
};

// The folder `rel` ("cache/images") below `base`, every step of `rel` a folder of its own: made
// when missing (0777 before the umask) when `make` holds, never reached through a symbolic link.
// `base` is the caller's (a private directory) and may be a link. Its path, or absent with errno:
// ELOOP when a step is a link, ENOTDIR when it is something else than a folder, ENOENT when it is
// missing and not made.
std::optional<std::string> own_dir(const std::string& base, std::string_view rel, bool make = true);

// The regular files of the folder whose names `own` accepts. The folder is opened without
// following a link at its last step and each entry is looked at without following its own, so
// a link, a folder, a pipe or a device is never listed. Absent (errno) when the folder cannot
// be opened: ELOOP when it is a link.
std::optional<std::vector<OwnEntry>> list_own(const std::string& dir,
                                              const std::function<bool(std::string_view)>& own);

// Removes the entry `name` of the folder when it is a regular file: a link (never followed), a
// folder, a pipe or a device stays. False, errno telling why, when nothing was removed (ENOENT
// when there was no such entry, stored::kNotAFile when it is no regular file).
bool remove_own(const std::string& dir, std::string_view name);

// Removes the folder `rel` below `base` when it is a folder of its own (not a link) and empty.
bool remove_own_dir(const std::string& base, std::string_view rel);

// Whether the entry is a regular file of the folder, looked at without following a link.
bool own_file(const std::string& dir, std::string_view name);

// Replaces the file `name` of the folder with these bytes (write_atomic) when the name is free or
// holds a regular file: a link is never written through, nor a folder, pipe or device replaced
// (false, stored::kNotAFile).
bool write_own(const std::string& dir, std::string_view name, std::string_view bytes);

// Creates the regular file `name` in the folder for writing, new (never one that was there, nor
// through a link), with `mode` before the umask. The descriptor, or -1 with errno (EEXIST when
// the name is taken).
int create_own(const std::string& dir, std::string_view name, unsigned mode = 0666);
// Opens the regular file `name` of the folder for reading, without following a link and without
// waiting on a pipe. The descriptor, or -1 with errno (stored::kNotAFile for anything but a regular
// file).
int open_own(const std::string& dir, std::string_view name);

// Renames the regular file `from` of the folder to `to` in the same folder. `to` is replaced only
// when it is a regular file or absent: a link, folder or device there is left (stored::kNotAFile).
bool rename_own(const std::string& dir, std::string_view from, std::string_view to);

// Moves a finished file to a name nobody holds: never over a file or link that is already
// there (EEXIST), so a file of the user's that appeared meanwhile is never replaced.
bool rename_new(const std::string& from, const std::string& to);

// Whether the name is that of a temporary write_atomic made for a file named `of_name`, left by
// a process other than this one (a crash): ".<of_name>.<pid>.<16 hex>.tmp". Such a leftover is
// the program's own and may be removed.
bool stale_temporary(std::string_view name, const std::function<bool(std::string_view)>& of_name);

}  // namespace platform
