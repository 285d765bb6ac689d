#include "service/crash.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "service/api.hpp"
#include "base/applog.hpp"
#include "service/library.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace crash {

namespace fs = std::filesystem;

namespace {

std::string with_extension(const fs::path& dump, const char* ext) {
  fs::path p = dump;
  p.replace_extension(ext);
  return p.string();
}

// Through the one atomic write: a pipe in the marker's place would hold an open for writing
// forever.
void mark(const fs::path& dump) { (void)platform::write_atomic(with_extension(dump, ".sent"), ""); }

bool pending(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  const auto dot = name.rfind('.');
  if (name.rfind("crash-", 0) != 0 || dot == std::string::npos || dot == 0) return false;
  if (name.substr(dot + 1) != "dmp") return false;
  std::error_code ec;
  (void)fs::status(with_extension(entry.path(), ".sent"), ec);
  return static_cast<bool>(ec);  // no marker
}

}  // namespace

std::string base64(std::string_view bytes) { return library::base64(bytes); }

std::string log_tail() {
  // A device in the log's place (a link to /dev/zero) is no log: its end never comes.
  return textutil::sanitize_utf8(stored::read_tail(applog::log_path(), kLogTail).bytes.value_or(""));
}

void upload_now() {
  const fs::path dir = platform::join(platform::data_dir(), "logs");
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> dumps;
  for (const auto& entry : it)
    if (pending(entry)) dumps.push_back(entry.path());
  std::sort(dumps.begin(), dumps.end());
  for (const fs::path& dump : dumps) {
    const std::string name = textutil::sanitize_utf8(dump.stem().string());
    const auto bytes = stored::read_whole(dump.string(), kDumpCap).bytes;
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
