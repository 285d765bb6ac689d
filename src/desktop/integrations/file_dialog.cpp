// The file dialogs: one request to the desktop portal, answered by a Response signal on the
// request's own object path; the helper programs as a fallback for desktops without a portal.
#include "desktop/integrations/file_dialog.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>

#include "base/applog.hpp"
#include "desktop/integrations.hpp"
#include "desktop/integrations/dbus.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace integrations::files {

namespace {

using dbus::Array;
using dbus::Bytes;
using dbus::Dict;
using dbus::Message;
using dbus::ObjectPath;
using dbus::Struct;
using dbus::Value;

// Many keeps every chosen path; One and Save cut the result to the first.
enum class Mode { One, Many, Save };

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// (sa(us)): a filter's name and its glob patterns (kind 0).
Value portal_filter(const Filter& f) {
  Array globs{"(us)", {}};
  // The kind must be a `std::uint32_t` to match the "u" of the element signature. An extension
  // "mp3" gives two entries, (0, "*.mp3") and (0, "*.MP3").
  for (const auto& p : patterns(f)) globs.items.push_back(Struct{{std::uint32_t{0}, p}});
  return Struct{{f.name, std::move(globs)}};
}

// Unique within the session through the process id and a counter, for example "onmira4242_1". It
// becomes an element of an object path, where only letters, digits and underscores are allowed.
// The counter is atomic so that concurrent dialogs get different tokens.
std::string next_token() {
  static std::atomic<unsigned> counter{0};
  return "onmira" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// The path the portal gives the request of this sender and token.
std::string request_path(const std::string& sender, const std::string& token) {
  // Sender ":1.42" with token "onmira4242_1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/onmira4242_1".
  std::string s = sender.starts_with(':') ? sender.substr(1) : sender;
  for (char& c : s)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + s + "/" + token;
}

// Expects the two arguments of a Response signal: a code, then a dictionary of results. Code 0 is
// a choice, 1 a cancellation and anything else a failure. A cancellation is returned as a
// successful empty list, so callers can tell it from an error.
Picked response(const std::vector<Value>& args, Mode mode) {
  const auto* code = args.empty() ? nullptr : args[0].get<std::uint32_t>();
  if (!code) return om::err(std::string("Le portail de fichiers a donné une réponse illisible"));
  if (*code == 1) return std::vector<std::string>{};
  if (*code != 0) return om::err(std::string("La boîte de dialogue de fichiers s'est fermée sans réponse"));
  std::vector<std::string> paths;
  const Dict* results = args.size() > 1 ? args[1].get<Dict>() : nullptr;
  auto it = results ? results->find("uris") : Dict::const_iterator{};
  if (results && it != results->end()) {
    if (const auto* uris = it->second.get<std::vector<std::string>>()) {
      for (const auto& uri : *uris) {
        std::string p = path_of_uri(uri);
        // One file that is not local fails the whole choice, rather than silently returning a
        // shorter list than the user selected.
        if (p.empty()) return om::err("Le fichier choisi n'est pas un fichier local : " + uri);
        paths.push_back(std::move(p));
      }
    }
  }
  if (mode != Mode::Many && paths.size() > 1) paths.resize(1);
  return paths;
}

// The portal's answer; absent (with the reason) when no portal answers on the session bus.
std::optional<Picked> via_portal(const Ask& ask, Mode mode, std::string& why) {
  auto bus = dbus::Connection::session(&why);
  if (!bus) return std::nullopt;
  const std::string token = next_token();
  std::string handle = request_path(bus->unique_name(), token);
  // Keyed by object path, because a response can arrive before the final request handle is known.
  std::map<std::string, std::vector<Value>> responses;
  bool portal_gone = false;
  bus->on_signal([&](const Message& m) {
    if (m.is_signal(kRequest, "Response")) {
      responses[m.path()] = m.values();
    } else if (m.is_signal("org.freedesktop.DBus", "NameOwnerChanged")) {
      // The arguments are the name, its old owner and its new owner. An empty new owner means that
      // the portal has left the bus.
      const auto v = m.values();
      const auto* now = v.size() > 2 ? v[2].get<std::string>() : nullptr;
      const auto* name = v.empty() ? nullptr : v[0].get<std::string>();
      if (name && *name == kPortal && now && now->empty()) portal_gone = true;
    }
  });
  // Subscribed before the call: the answer may come before the call's own reply.
  bus->add_match(std::string("type='signal',interface='") + kRequest + "',member='Response'");
  // The wait for the user's answer below has no time limit, so the portal's disappearance has to
  // be noticed or the loop would never end.
  bus->add_match(std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                 kPortal + "'");

  Dict options;
  options["handle_token"] = token;
  options["modal"] = true;
  // This option belongs to OpenFile only; SaveFile has no multiple choice.
  if (mode != Mode::Save) options["multiple"] = mode == Mode::Many;
  if (!ask.filters.empty()) {
    Array filters{"(sa(us))", {}};
    for (const auto& f : ask.filters) filters.items.push_back(portal_filter(f));
    options["filters"] = std::move(filters);
    // Built by the same function as the list, so it is identical to the list's first entry, as the
    // portal requires.
    options["current_filter"] = portal_filter(ask.filters.front());
  }
  if (mode == Mode::Save && !ask.name.empty()) options["current_name"] = ask.name;
  // Sent as bytes because a Unix path need not be valid UTF-8, which a D-Bus string must be. The
  // portal expects the final NUL inside the array.
  if (!ask.folder.empty()) options["current_folder"] = Bytes{ask.folder + '\0'};

  Message call = Message::method_call(kPortal, kPortalPath, kChooser, mode == Mode::Save ? "SaveFile" : "OpenFile");
  // The order is fixed by the portal's method: parent window, title, options. The empty first
  // string means no parent window.
  call.add(std::string()).add(ask.title.empty() ? std::string(" ") : ask.title).add(options);
  // The timeout covers only the portal's acceptance of the request, not the time the user spends
  // choosing. A failure here leaves the result absent and lets the helper programs be tried; from
  // then on errors are returned as the answer, so no second dialog opens.
  Message reply = bus->call(call, 15000, &why);
  if (!reply) return std::nullopt;
  const auto out = reply.values();
  // The handle returned by the portal replaces the predicted one, in case it chose another path.
  if (const auto* o = out.empty() ? nullptr : out[0].get<ObjectPath>()) handle = o->path;
  for (;;) {
    // Looked up before the two failure tests, so an answer already received still counts if the
    // portal leaves the bus right after sending it.
    if (auto it = responses.find(handle); it != responses.end()) return response(it->second, mode);
    if (portal_gone) return om::err(std::string("Le portail de fichiers s'est arrêté avant de répondre"));
    if (!bus->dispatch(250)) return om::err(std::string("Le bus de session s'est fermé avant la réponse du portail"));
  }
}

// Searches PATH in order, or the two usual folders when it is unset. Empty elements, which a shell
// would read as the current folder, are skipped.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (auto dir : textutil::split(path ? path : "/usr/bin:/bin", ':')) {
    if (dir.empty()) continue;
    std::string p = platform::join(dir, name);
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> paths;
  for (auto l : textutil::split(out, '\n')) {
    // A trailing carriage return is dropped, and so are empty lines: the final newline of the
    // output adds no empty path.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.empty()) paths.emplace_back(l);
  }
  return paths;
}

// The trailing slash makes the dialog open inside the folder instead of selecting it in its
// parent. For "/home/u" without a name the result is "/home/u/"; saving "a.m3u" there gives the
// file's path instead.
std::string start_path(const Ask& ask, Mode mode) {
  std::string folder = ask.folder;
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    folder = home ? home : ".";
  }
  if (mode == Mode::Save && !ask.name.empty()) return platform::join(folder, ask.name);
  return folder.ends_with('/') ? folder : folder + "/";
}

std::vector<std::string> zenity_args(const std::string& program, const Ask& ask, Mode mode) {
  std::vector<std::string> a{program, "--file-selection", "--title=" + ask.title};
  // The default separator of zenity is "|", which a file name may contain; a newline also matches
  // what `lines` splits on.
  if (mode == Mode::Many) a.insert(a.end(), {"--multiple", "--separator=\n"});
  if (mode == Mode::Save) a.insert(a.end(), {"--save", "--confirm-overwrite"});
  if (mode == Mode::Save || !ask.folder.empty()) a.push_back("--filename=" + start_path(ask, mode));
  for (const auto& f : ask.filters) {
    std::string name;
    // In this option "|" separates the name from the patterns, so one inside the name would cut it
    // short.
    for (char c : f.name)
      if (c != '|') name += c;
    std::string arg = "--file-filter=" + name + " |";
    for (const auto& p : patterns(f)) arg += " " + p;
    a.push_back(std::move(arg));
  }
  return a;
}

std::vector<std::string> kdialog_args(const std::string& program, const Ask& ask, Mode mode) {
  std::vector<std::string> a{program, "--title", ask.title};
  a.push_back(mode == Mode::Save ? "--getsavefilename" : "--getopenfilename");
  // The start path and then the filter are positional arguments of the dialog option, so they must
  // follow it in this order.
  a.push_back(start_path(ask, mode));
  std::string filter;
  for (const auto& f : ask.filters) {
    if (!filter.empty()) filter += '\n';
    // Each filter is a line such as "Audio (*.mp3 *.MP3)".
    filter += f.name + " (";
    const auto ps = patterns(f);
    for (std::size_t i = 0; i < ps.size(); ++i) filter += (i ? " " : "") + ps[i];
    filter += ")";
  }
  if (!filter.empty()) a.push_back(filter);
  // Without `--separate-output` the chosen files would share one line, and `lines` would read them
  // as a single path.
  if (mode == Mode::Many) a.insert(a.end(), {"--multiple", "--separate-output"});
  return a;
}

// The result is absent only when neither program could be found and run. Once one has run, its
// outcome is final, even if it is an error.
std::optional<Picked> via_program(const Ask& ask, Mode mode) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // XDG_CURRENT_DESKTOP may list several names separated by colons, hence a search rather than an
  // equality test.
  const bool kde = desktop && std::string(desktop).find("KDE") != std::string::npos;
  const std::vector<std::string> order = kde ? std::vector<std::string>{"kdialog", "zenity"}
                                             : std::vector<std::string>{"zenity", "kdialog"};
  for (const auto& name : order) {
    auto program = find_program(name);
    if (!program) continue;
    const auto argv = name == "zenity" ? zenity_args(*program, ask, mode) : kdialog_args(*program, ask, mode);
    int code = 0;
    auto out = platform::run_output(argv, &code);
    if (!out) continue;
    // Both programs exit with 1 when the user cancels, reported as an empty list just as for the
    // portal.
    if (code == 1) return Picked(std::vector<std::string>{});
    if (code != 0) return om::err(name + " n'a pas pu ouvrir la boîte de dialogue de fichiers (code " +
                                  std::to_string(code) + ")");
    auto paths = lines(*out);
    if (mode != Mode::Many && paths.size() > 1) paths.resize(1);
    return Picked(std::move(paths));
  }
  return std::nullopt;
}

// An error from the portal after it accepted the request is returned as it is; only an absent
// result moves on to the programs.
Picked pick(const Ask& ask, Mode mode) {
  std::string why;
  if (auto p = via_portal(ask, mode, why)) return std::move(*p);
  applog::info(kLogTarget, "Portail de fichiers indisponible (" + why + "), repli sur zenity ou kdialog");
  if (auto p = via_program(ask, mode)) return std::move(*p);
  return om::err(std::string(
      "Aucune boîte de dialogue de fichiers disponible : le portail XDG (org.freedesktop.portal.Desktop) "
      "ne répond pas sur le bus de session, et ni zenity ni kdialog ne sont installés"));
}

}  // namespace

// Gives a lower-case and an upper-case pattern for each extension, since matching may be
// case-sensitive: ".Flac" yields "*.flac" and "*.FLAC". An empty extension or "*" matches any
// file.
std::vector<std::string> patterns(const Filter& f) {
  std::vector<std::string> out;
  for (const auto& e : f.extensions) {
    if (e == "*" || e.empty()) {
      out.push_back("*");
      continue;
    }
    const std::string ext = e.starts_with('.') ? e.substr(1) : e;
    const std::string lower = "*." + textutil::lower_ascii(ext);
    std::string upper = lower;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(lower);
    // An extension without letters, such as "7", has a single form and is listed once.
    if (upper != lower) out.push_back(upper);
  }
  return out;
}

std::string path_of_uri(const std::string& uri) {
  std::string_view rest(uri);
  if (!rest.starts_with("file://")) return {};
  rest.remove_prefix(7);
  // file://localhost/… and file:///…
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  // Text left before the first slash is the name of another host, whose file cannot be opened by
  // path. Decoding comes after this test, so an escaped slash cannot pass for the leading one.
  if (!rest.starts_with('/')) return {};
  return textutil::percent_decode(rest);
}

Picked open_file(const Ask& ask) { return pick(ask, Mode::One); }
Picked open_files(const Ask& ask) { return pick(ask, Mode::Many); }
Picked save_file(const Ask& ask) { return pick(ask, Mode::Save); }

}  // namespace integrations::files
