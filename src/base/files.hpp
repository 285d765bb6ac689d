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

}  // namespace platform
