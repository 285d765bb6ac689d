#pragma once
// Settings files read at start-up, told apart from missing ones when they cannot be read. A file
// that is there but unreadable (no permission, a directory in its place, a read error) still
// holds the user's settings while its reader has only the defaults in memory: it is held, and
// no save of this run replaces it.
#include <optional>
#include <string>

namespace stored {

// A file read whole: its bytes; else `error` is 0 when there is no such file, or the errno of
// what stopped the read.
struct Bytes {
  std::optional<std::string> bytes;
  int error = 0;
};
// The file and why it could not be read; nothing else (platform::read_file serves it to
// callers that are not settings files).
Bytes read_whole(const std::string& path);
// read_whole for a settings file: one that is there but cannot be read is logged and held until
// a later read of it succeeds or finds it gone.
Bytes read(const std::string& path);
// The errno that holds the file, when it is held; its savers then write nothing.
std::optional<int> held(const std::string& path);
// The same, but only at the first call since the hold began: for telling the user once.
std::optional<int> news(const std::string& path);
// Why a file could not be read, in French words for the user ("accès refusé").
std::string reason(int error);

}  // namespace stored
