#pragma once
// The log file and the logging facade every module logs through, under its own target
// ("onmira_tavrel::api", ...). Lines go straight to the file, one write each.
#include <initializer_list>
#include <string>
#include <string_view>

namespace applog {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Opens logs/onmira_tavrel.log in the data directory and installs the fatal-error hook.
// Call first of all; a later call sets the level again and moves to the data directory's
// file when that directory changed.
void init(bool verbose);
// Gives the calling thread a stack of its own for the fatal-signal handler, so that a stack
// overflow is still reported: the overflowed stack has no room left to run the handler on.
// init does it for its thread and platform::spawn_thread for each thread it starts; the stack
// is released when the thread ends.
void guard_thread();
// Moves a log file of more than 2 MiB to .log.1 and starts a new one. Only the instance that
// holds the single-instance lock calls it, so a second start never moves a file in use.
void rotate();
std::string log_path();
std::string local_date();

bool enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view message);
void flush();

inline void error(std::string_view t, std::string_view m) { log(Level::Error, t, m); }
inline void warn(std::string_view t, std::string_view m) { log(Level::Warn, t, m); }
inline void info(std::string_view t, std::string_view m) { log(Level::Info, t, m); }
inline void debug(std::string_view t, std::string_view m) { log(Level::Debug, t, m); }

// Fills each "{}" of the template with the next argument, in order.
std::string fill(std::string_view tpl, std::initializer_list<std::string_view> args);

// One formatted line for this level, message and real-time instant (for tests).
std::string format_line(Level level, std::string_view message, long long sec, long nsec);
const char* level_name(Level level);

// The fatal-error path: logs the crash record with a stack trace, writes the French fatal
// text on standard error when on the main thread, and ends the process.
[[noreturn]] void fatal(std::string_view description);

}  // namespace applog

// fatal() with the source location appended to the message.
#define OM_FATAL(msg) \
  ::applog::fatal(std::string(msg) + " (" + __FILE__ + ":" + std::to_string(__LINE__) + ")")
