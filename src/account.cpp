// Downloads saved into the user's download folder.
#include "account.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "applog.hpp"
#include "platform.hpp"
#include "textutil.hpp"

namespace account {

namespace {

// Streams a reply body into a partial file and renames it to its final name once it is complete.
// The reply's header or the proposed text gives a name, which is cleaned and then numbered until
// both the final and the partial path are free. save_download drives this through two callbacks:
// the head callback picks the name and opens the file, the data callback fills a block that is
// written out whenever it is full. Both report their own failures through shared locals, which are
// examined after the transfer in a fixed order.
constexpr std::size_t kBlock = 128 * 1024;
constexpr std::uint64_t kMaxBody = 4294967296ull;  // 4 GiB
constexpr std::size_t kMaxNameChars = 150;

// The parameter's value: after the key, up to the next ";" or the end, trimmed.
std::optional<std::string_view> parameter(std::string_view header, std::string_view key) {
  // A plain, case-sensitive search; the key carries its "=", so "filename=" does not match inside
  // "filename*=".
  const std::size_t at = header.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view v = header.substr(at + key.size());
  v = v.substr(0, v.find(';'));
  return textutil::trim_white_space(v);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound still admits an escape that ends the text, such as "%41". An incomplete or non-hex
    // one, such as "%4" or "%zz", is kept as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Where the extension starts (its dot), or npos: none, or a name whose only dot leads it.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

std::string os_error(int e) { return std::strerror(e); }

// The name itself (n below 2), else "stem (n).ext".
std::string candidate_name(const std::string& name, int n) {
  if (n < 2) return name;
  // "mix.tar.gz" with n = 2 splits at the last dot and gives "mix.tar (2).gz". Without an
  // extension, npos makes substr take the whole name.
  const std::size_t dot = extension_dot(name);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return applog::fill("{} ({}){}", {name.substr(0, dot), std::to_string(n), ext});
}

}  // namespace

std::string disposition_name(const std::optional<std::string>& disposition, std::string_view proposed) {
  if (!disposition) return std::string(proposed);
  if (auto v = parameter(*disposition, "filename*=")) {
    // The value after the charset and the language: the last piece after "''".
    std::string_view value = *v;
    for (std::size_t at; (at = value.find("''")) != std::string_view::npos;) value = value.substr(at + 2);
    std::string decoded = percent_decode(value);
    // Escapes decode to raw bytes, so the result is checked as a whole: "UTF-8''%C3%A9t%C3%A9.mp3"
    // gives "été.mp3", while a lone "%E9" falls back to the proposed name.
    return textutil::valid_utf8(decoded) ? decoded : std::string(proposed);
  }
  if (auto v = parameter(*disposition, "filename=")) {
    std::string_view value = *v;
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
  }
  return std::string(proposed);
}

std::string clean_file_name(std::string_view name) {
  std::string clean;
  // Works on code points, so accented letters stay whole: "a/é:b.mp3" becomes "a_é_b.mp3".
  for (char32_t c : textutil::to_u32(name)) {
    const bool bad = c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
                     c == '\\' || c == '|' || c < 0x20 || (c >= 0x7f && c <= 0x9f);
    textutil::append_utf8(clean, bad ? U'_' : c);
  }
  std::string_view v = textutil::trim_white_space(clean);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  // Names made only of dots and white space, "." and ".." among them, end up empty here.
  if (v.empty()) return "fichier";
  std::u32string chars = textutil::to_u32(v);
  // Cutting code points rather than bytes cannot split a UTF-8 sequence.
  if (chars.size() > kMaxNameChars) chars.resize(kMaxNameChars);
  std::string out;
  for (char32_t c : chars) textutil::append_utf8(out, c);
  return out;
}

std::string free_path(const std::string& dir, const std::string& name) {
  std::string path = platform::join(dir, name);
  // Only looks and creates nothing, so the path is free just at the moment of the check.
  for (int n = 2; platform::exists(path); ++n) path = platform::join(dir, candidate_name(name, n));
  return path;
}

std::string partial_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // Searches the last component only, so a dot in a folder name is no extension: "/a.b/song" gives
  // "/a.b/song.part".
  const std::size_t dot = extension_dot(std::string_view(path).substr(start));
  if (dot == std::string::npos) return path + ".part";
  return path.substr(0, start + dot) + ".part";
}

std::string download_dir() {
  if (auto d = platform::user_dir("DOWNLOAD", "Downloads")) return *d;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

om::Result<std::string, std::string> save_download(const api::Api& api, std::string_view address,
                                                   std::string_view proposed) {
  api::http::Request req = api.request("GET", address);
  req.set_header("Accept", "*/*");
  req.deadline = std::chrono::seconds(900);
  // Saved as served: no inflating of a compressed transfer.
  req.compressed = false;

  int status = 0;
  int fd = -1;
  std::string final_path, part;
  // Stopping from a callback is no error to the transfer, so the reason has to be carried out
  // here.
  std::optional<std::string> fail;  // a failure of ours that stopped the transfer
  std::string block;
  std::uint64_t total = 0;
  auto flush = [&] {
    if (block.empty()) return true;
    if (!platform::write_all(fd, block)) {
      fail = os_error(errno);
      return false;
    }
    block.clear();
    return true;
  };

  api::http::Sink sink;
  sink.head = [&](const api::http::Head& h) {
    status = h.status;
    if (status < 200 || status >= 300) return false;
    const std::string name = clean_file_name(disposition_name(h.header("content-disposition"), proposed));
    const std::string dir = download_dir();
    // A candidate whose partial file exists belongs to a download still running (or one that
    // broke off): the next candidate is taken, so two downloads never share a file.
    for (int n = 1;; ++n) {
      final_path = platform::join(dir, candidate_name(name, n));
      if (platform::exists(final_path)) continue;
      part = partial_path(final_path);
      // O_EXCL makes the creation itself the claim on the name. "a.mp3" and "a.ogg" share
      // "a.part", so while the first is arriving the second moves on to "a (2).ogg". Errors other
      // than EEXIST end the search and are reported below.
      fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
      fail = os_error(errno);
      return false;
    }
    block.reserve(kBlock);
    return true;
  };
  sink.data = [&](std::string_view piece) {
    // Checked before the piece is counted, so a body of exactly 4 GiB still passes.
    if (total + piece.size() > kMaxBody) {
      fail = std::string("Fichier trop volumineux (plus de 4 Gio)");
      return false;
    }
    total += piece.size();
    while (!piece.empty()) {
      // With 131,000 bytes in the block and a piece of 100, 72 bytes fill it to 131,072; after the
      // flush the other 28 start the next block.
      const std::size_t n = std::min(kBlock - block.size(), piece.size());
      block.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (block.size() == kBlock && !flush()) return false;
    }
    return true;
  };

  api::http::Outcome o = api::http::stream(req, sink);
  if (!o.replied()) return om::err(std::string(api::http::failure_text(o.failure)));
  // The head callback refuses such a reply before opening a file, so nothing needs closing here.
  if (status < 200 || status >= 300)
    return om::err(applog::fill("erreur du serveur ({})", {std::to_string(status)}));
  if (fd < 0) return om::err(fail.value_or(os_error(EIO)));
  // A broken body leaves its partial file where it is.
  if (!fail && !o.read_error) flush();
  // Closed before the error returns below so that none of them leaks the descriptor; the result is
  // kept because close can report a late write error.
  const int close_rc = ::close(fd);
  if (fail) return om::err(*fail);
  if (o.read_error) return om::err(*o.read_error);
  if (close_rc != 0) return om::err(os_error(errno));
  // Reached only when every byte was written and the close succeeded. Both paths lie in the same
  // folder, so this is a move and not a copy.
  if (std::rename(part.c_str(), final_path.c_str()) != 0) return om::err(os_error(errno));
  return final_path;
}

}  // namespace account
