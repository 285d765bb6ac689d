#pragma once
// The file layer both programs link (the native client and the web shell): the only code that
// opens, makes, renames, removes or chmods a path. Reads are of regular files only, opened
// without blocking and capped; every write goes through the one exclusive-temporary
// write_atomic; a folder is chmodded only when it is one (never through a link); the
// single-instance lock and socket are taken without blocking and nothing of the user's found at
// their paths is used or removed. Settings-file reads (stored::read and its holds) live beside it
// in stored.hpp. Free functions, safe from any thread.
#include <sys/types.h>

#include <cstddef>
#include <vector>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// Where the layer's few warnings go: the native client's log, the web shell's standard error.
// Until a program sets one, they go to standard error.
using LogHook = void (*)(std::string_view message);
void set_log(LogHook hook);
void warn(std::string_view message);

}  // namespace files

namespace platform {

std::string join(std::string_view a, std::string_view b);
// True when the file or directory exists.
bool exists(const std::string& path);

// Makes every missing folder of the path with this mode (folders that are there keep theirs).
// 0 when the path is a folder at the end, else the errno of the first failure (EACCES for a
// read-only parent, ENOTDIR for a file where a folder must be).
int make_dirs(const std::string& path, mode_t mode);
// Creates the directory (and parents, 0700) when missing and sets its mode to 0700, only when
// it is a folder itself: a link (to a folder or to a user's file) is never chmodded through.
// `error`, when given, receives 0 or the errno of the first failure (worded by stored::reason).
std::string private_dir(const std::string& path, int* error = nullptr);

// Writes every byte, retrying short writes and interruptions; false on an error.
bool write_all(int fd, std::string_view bytes);
// A fresh name for the temporary sibling that write_atomic writes through: hidden, with the
// file's name, the process id and a random part (".desktop.json.1234.5f3a….tmp").
std::string temp_path(const std::string& path);
// Replaces the file with exactly these bytes: temporary file (made new, never one that was
// there), fsync, rename, fsync of the directory. A new file gets `mode` (0600 unless told), a
// file that is replaced keeps its own. A symbolic link is kept: the file at the end of its
// chain is replaced, in that file's folder, and keeps its mode; a link that leads nowhere is
// not written through (ENOENT) and no folder is made for it. A folder there is refused (EISDIR)
// and a device, pipe or socket never replaced (errno stored::kNotAFile), before anything is
// made. A settings file held unread (stored::read) is never replaced: false, errno telling why
// it was held. Writers of one path in this process are serialised. True on success; on a
// failure errno tells why.
bool write_atomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);
// Keeps the bytes of a stored file that could not be read whole, before a save replaces it:
// "<path>.bad", else "<path>.bad.2", "<path>.bad.3"… (at most 100), so that an earlier copy is
// never overwritten; a copy that already holds these bytes is reused. The copy's path, or absent
// when none could be written.
std::optional<std::string> keep_copy(const std::string& path, std::string_view bytes);

// A read-only view of the whole file that lives as long as the process; absent for a
// missing, unreadable or empty file, and for anything that is no regular file.
std::optional<std::string_view> map_file(const std::string& path);
// Whole file as bytes (stored::read_whole), absent when it cannot be read or holds more than
// `cap` bytes; `error`, when given, then holds why (an errno value, EFBIG past the cap, worded by
// stored::reason). A folder, a pipe or a device is no file to read, never an empty one.
std::optional<std::string> read_file(const std::string& path, std::size_t cap, int* error = nullptr);

// A new file made for writing, exclusively (never one that was there, never through a link),
// with this mode; -1 with `error` (and errno) set, EEXIST when the name is taken.
int create_new(const std::string& path, mode_t mode, int* error = nullptr);

// The partial file of a download, opened for writing from its start: made new with `mode`, or
// an earlier partial (a regular file, opened without following a link) emptied and reused. A
// link, folder, pipe or device there is refused (stored::kNotAFile, EISDIR) and left as it is.
// -1 with `error` (and errno) set.
int open_partial(const std::string& path, mode_t mode, int* error = nullptr);

// A log file opened for appending (made 0666 when missing), or -1 with `error` set: only a
// regular file is a log, and a pipe in its place is refused rather than waited on.
int open_append(const std::string& path, int* error = nullptr);

// The single-instance lock file opened for flock, or -1 with `error` set. It is opened without
// blocking and never through a link; a pipe, a folder, a device or a file with bytes in it (ours
// is always empty) is someone else's and refused (stored::kNotAFile, EISDIR, ELOOP, EEXIST).
int open_lock(const std::string& path, int* error = nullptr);
// Clears the path for a socket about to be bound: an old socket there is removed, anything
// else (a user's file, a folder, a link) is left as it is. 0 when the path is free, else why
// not (EEXIST for something that is no socket).
int clear_socket_path(const std::string& path);
// Sets a socket we just bound to `mode`, only when the path is still a socket (never through a
// link). 0, or the errno of the failure.
int chmod_socket(const std::string& path, mode_t mode);

// ---- What a program removes, renames or lists in its own folders --------------------------
// Only names of its own making, only regular files, never through a symbolic link: a user who
// points a cache or download folder at one of theirs (a link to ~/Téléchargements) never sees a
// file of theirs deleted, replaced or written through.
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

// Opens the regular file `name` of the folder for reading, without following a link and without
// waiting on a pipe. The descriptor, or -1 with errno (stored::kNotAFile for anything but a regular
// file).
int open_own(const std::string& dir, std::string_view name);

// Renames the regular file `from` of the folder to `to` in the same folder. `to` is replaced only
// when it is a regular file or absent: a link, folder or device there is left (stored::kNotAFile).
bool rename_own(const std::string& dir, std::string_view from, std::string_view to);

// A new folder of this process's own in the system's temporary folder ($TMPDIR when absolute,
// else /tmp), named `prefix` and six random characters and made 0700: no file of anyone else's
// lies in it. Its path, or absent with errno.
std::optional<std::string> fresh_dir(std::string_view prefix);

// Moves a finished file to a name nobody holds: never over a file or link that is already
// there (EEXIST), so a file of the user's that appeared meanwhile is never replaced.
bool rename_new(const std::string& from, const std::string& to);

// Whether the name is that of a temporary write_atomic made for a file named `of_name`, left by
// a process other than this one (a crash): ".<of_name>.<pid>.<16 hex>.tmp". Such a leftover is
// the program's own and may be removed.
bool stale_temporary(std::string_view name, const std::function<bool(std::string_view)>& of_name);

// How many files this process holds open now, as the system lists them; 0 when it cannot tell.
long files_open();

}  // namespace platform
