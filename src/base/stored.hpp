#pragma once
// Settings files read at start-up, told apart from missing ones when they cannot be read. A file
// that is there but unreadable (no permission, a directory, a pipe or a device in its place, a
// read error, more bytes than such a file ever holds) still holds the user's settings while its
// reader has only the defaults in memory: it is held, and no save of this run replaces it.
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace stored {

// The most bytes a settings file is read to: they hold a few KiB, this leaves room to spare.
inline constexpr std::size_t kSettingsCap = std::size_t{4} << 20;
// The error of a path that names no regular file (a pipe, a device, a socket).
inline constexpr int kNotAFile = ENODEV;

// A file read whole: its bytes; else `error` is 0 when there is no such file, or the errno of
// what stopped the read (EISDIR for a directory, kNotAFile for anything else that is no
// regular file, EFBIG past `cap`).
struct Bytes {
  std::optional<std::string> bytes;
  int error = 0;
};
// The one reader of files. It never waits: a pipe in the file's place is refused, not opened
// for a writer that may never come. Every read names its cap. Nothing else is held
// (platform::read_file serves it to callers that are not settings files).
Bytes read_whole(const std::string& path, std::size_t cap);
// The last `cap` bytes of the file at most (all of a shorter one), by the same rules; a read
// error ends it with what came before.
Bytes read_tail(const std::string& path, std::size_t cap);
// read_whole for a settings file: one that is there but cannot be read is logged and held until
// a later read of it succeeds or finds it gone.
Bytes read(const std::string& path, std::size_t cap = kSettingsCap);
// The errno that holds the file, when it is held; its savers then write nothing.
std::optional<int> held(const std::string& path);
// The same, but only at the first call since the hold began: for telling the user once.
std::optional<int> news(const std::string& path);
// Why a system call failed (an errno value), in French words for the user ("accès refusé");
// never the system's own text, which is English. The log may keep that one.
std::string reason(int error);

// A settings file its reader did not take whole: the bytes are copied aside
// (platform::keep_copy, when `keep` holds) before a save can replace them. What the log says of
// it: the names of the values that took their default, joined, and where the copy went. Given
// once for these very bytes at this path (start-up may read a file twice); absent after that, and
// for a file of white space only, which holds nothing to lose.
struct Flawed {
  std::string names;
  std::optional<std::string> copy;
};
std::optional<Flawed> flawed(const std::string& path, const std::string& bytes,
                             const std::vector<std::string>& flaws, bool keep = true);

}  // namespace stored
