#include "service/crash.hpp"

#include <algorithm>
#include <vector>

#include "service/api.hpp"
#include "base/applog.hpp"
#include "service/library.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace crash {

namespace {

std::string with_extension(const std::string& dump, const char* ext) {
  return dump.substr(0, dump.rfind('.')) + ext;
}

// Through the one atomic write: a pipe in the marker's place would hold an open for writing
// forever.
void mark(const std::string& dump) { (void)platform::write_atomic(with_extension(dump, ".sent"), ""); }

// A dump of the client's own naming: "crash-<…>.dmp".
bool dump_name(std::string_view name) {
  return name.starts_with("crash-") && name.size() >= 10 && name.ends_with(".dmp");
}

}  // namespace

std::string base64(std::string_view bytes) { return library::base64(bytes); }

std::string log_tail() {
  // A device in the log's place (a link to /dev/zero) is no log: its end never comes.
  return textutil::sanitize_utf8(stored::read_tail(applog::log_path(), kLogTail).bytes.value_or(""));
}

void upload_now() {
  const std::string dir = platform::join(platform::data_dir(), "logs");
  // Regular files only: a link or a pipe with a dump's name is none of ours.
  const auto listed = platform::list_own(dir, dump_name);
  if (!listed) return;
  std::vector<std::string> dumps;
  for (const platform::OwnEntry& e : *listed) {
    const std::string dump = platform::join(dir, e.name);
    if (!platform::exists(with_extension(dump, ".sent"))) dumps.push_back(dump);  // no marker
  }
  std::sort(dumps.begin(), dumps.end());
  for (const std::string& dump : dumps) {
    const std::string file = dump.substr(dir.size() + 1);
    const std::string name = textutil::sanitize_utf8(file.substr(0, file.size() - 4));
    const auto bytes = stored::read_whole(dump, kDumpCap).bytes;
    if (!bytes || bytes->size() < 4 || bytes->compare(0, 4, "MDMP") != 0) {
      applog::warn(kLogTarget,
                   applog::fill("Rapport {} non envoyé : fichier illisible ou trop gros", {name}));
      mark(dump);
      continue;
    }
    std::string note = platform::read_file(with_extension(dump, ".txt"), kNoteCap).value_or("");
    if (!textutil::valid_utf8(note)) note.clear();
    const api::Json report = {
        {"dump", base64(*bytes)},
        {"log", log_tail()},
        {"name", name},
        {"note", note},
        {"system", "Linux (x86_64), Onmira Tavrel " OM_VERSION},
        {"version", OM_VERSION},
    };
    // The shared agent, but not a service call: no token and no Accept header.
    api::http::Request req;
    req.method = "POST";
    req.url = platform::service_origin() + "/api/desktop/crash-reports";
    req.json(report);
    const api::http::Outcome out = api::http::fetch(req, 1u << 16, 1u << 16);
    const int status = out.status();
    if (out.replied() && status < 400) {
      applog::info(kLogTarget, applog::fill("Rapport de plantage {} envoyé", {name}));
      mark(dump);
    } else if (out.replied() && status < 500 && status != 429) {
      applog::warn(kLogTarget, applog::fill("Rapport {} refusé ({})", {name, std::to_string(status)}));
      mark(dump);
    } else {
      const std::string why = out.replied() ? "HTTP " + std::to_string(status)
                                            : (out.detail.empty() ? api::http::failure_text(out.failure) : out.detail);
      applog::warn(kLogTarget, applog::fill("Rapport {} non envoyé : {}", {name, why}));
      return;
    }
  }
}

void upload_pending() { (void)platform::spawn_thread("crash-reports", upload_now); }

}  // namespace crash
