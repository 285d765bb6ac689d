// Downloads saved into the user's download folder.
#include "service/account.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/stored.hpp"

namespace account {

namespace {

constexpr std::size_t kBlock = 128 * 1024;
constexpr std::uint64_t kMaxBody = 4294967296ull;  // 4 GiB
constexpr std::size_t kMaxNameChars = 150;
constexpr std::size_t kMaxNameBytes = 200;  // file systems take 255
constexpr std::size_t kMaxExtBytes = 16;

// The parameter's value: after the key, up to the next ";" or the end, trimmed.
std::optional<std::string_view> parameter(std::string_view header, std::string_view key) {
  const std::size_t at = header.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view v = header.substr(at + key.size());
  v = v.substr(0, v.find(';'));
  return textutil::trim_white_space(v);
}

using textutil::percent_decode;

// Where the extension starts (its dot), or npos: none, or a name whose only dot leads it.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

// The name itself (n below 2), else "stem (n).ext".
std::string candidate_name(const std::string& name, int n) {
  if (n < 2) return name;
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
  for (char32_t c : textutil::to_u32(name)) {
    const bool bad = c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
                     c == '\\' || c == '|' || c < 0x20 || (c >= 0x7f && c <= 0x9f);
    textutil::append_utf8(clean, bad ? U'_' : c);
  }
  // Never a hidden file, and no trailing dots, which some file systems drop.
  std::string_view v = textutil::trim_white_space(clean);
  while (!v.empty() && v.front() == '.') v = textutil::trim_white_space(v.substr(1));
  while (!v.empty() && v.back() == '.') v = textutil::trim_white_space_end(v.substr(0, v.size() - 1));
  if (v.empty()) return "fichier";
  // A long name loses the end of its stem, so that its (short) extension stays.
  const std::size_t dot = extension_dot(v);
  const std::string_view ext = dot == std::string_view::npos || v.size() - dot > kMaxExtBytes ? "" : v.substr(dot);
  std::u32string stem = textutil::to_u32(v.substr(0, v.size() - ext.size()));
  const std::size_t ext_chars = textutil::to_u32(ext).size();
  if (stem.size() + ext_chars > kMaxNameChars) stem.resize(kMaxNameChars - ext_chars);
  std::string out;
  for (char32_t c : stem) textutil::append_utf8(out, c);
  out = std::string(textutil::cut_utf8(out, kMaxNameBytes - ext.size()));
  return out + std::string(ext);
}

std::optional<std::string> reserve_path(const std::string& dir, const std::string& name) {
  for (int n = 1; n < 10000; ++n) {
    const std::string path = platform::join(dir, candidate_name(name, n));
    const int fd = platform::create_new(path, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::string partial_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = extension_dot(std::string_view(path).substr(start));
  if (dot == std::string::npos) return path + ".part";
  return path.substr(0, start + dot) + ".part";
}

std::string download_dir(int* error) {
  if (error) *error = 0;
  if (auto d = platform::user_dir("DOWNLOAD", "Downloads")) return *d;
  // Never the shared temporary folder, where anyone could read what the user saves.
  return platform::private_dir(platform::join(platform::data_dir(), "downloads"), error);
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
  std::optional<std::string> fail;  // a failure of ours that stopped the transfer
  std::string block;
  std::uint64_t total = 0;
  auto flush = [&] {
    if (block.empty()) return true;
    if (!platform::write_all(fd, block)) {
      fail = stored::reason(errno);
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
    int dir_error = 0;
    const std::string dir = download_dir(&dir_error);
    // The folder's own failure (a read-only data folder) is the reason, not the open's after it.
    if (dir_error) {
      fail = stored::reason(dir_error);
      return false;
    }
    // A candidate whose partial file exists belongs to a download still running (or one that
    // broke off): the next candidate is taken, so two downloads never share a file.
    for (int n = 1;; ++n) {
      final_path = platform::join(dir, candidate_name(name, n));
      if (platform::exists(final_path)) continue;
      part = partial_path(final_path);
      fd = platform::create_new(part, 0644);
      if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
      fail = stored::reason(errno);
      return false;
    }
    block.reserve(kBlock);
    return true;
  };
  sink.data = [&](std::string_view piece) {
    if (total + piece.size() > kMaxBody) {
      fail = std::string("Fichier trop volumineux (plus de 4 Gio)");
      return false;
    }
    total += piece.size();
    while (!piece.empty()) {
      const std::size_t n = std::min(kBlock - block.size(), piece.size());
      block.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (block.size() == kBlock && !flush()) return false;
    }
    return true;
  };

  api::http::Outcome o = api::http::stream(req, sink);
  if (!o.replied()) return om::err(std::string(api::http::failure_text(o.failure)));
  if (status < 200 || status >= 300)
    return om::err(applog::fill("erreur du serveur ({})", {std::to_string(status)}));
  if (fd < 0) return om::err(fail.value_or(stored::reason(EIO)));
  // A broken body leaves its partial file where it is.
  if (!fail && !o.read_error) flush();
  const int close_rc = ::close(fd);
  if (fail) return om::err(*fail);
  if (o.read_error) return om::err(*o.read_error);
  if (close_rc != 0) return om::err(stored::reason(errno));
  // Never over a file that took the name meanwhile: it is someone's.
  if (!platform::rename_new(part, final_path)) return om::err(stored::reason(errno));
  return final_path;
}

}  // namespace account

namespace account {

// Days from 1970-01-01 to the civil date, proleptic Gregorian; month and day are taken
// arithmetically (month 13 is January of the next year, day 0 the last of the month before).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t m0 = m - 1;
  const std::int64_t q = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);  // floor(m0 / 12)
  y += q;
  m = m0 - 12 * q + 1;
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (d - 1);
}

CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

std::int64_t local_offset_s(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff / 60 * 60;
}

namespace {

struct Civil {
  std::int64_t y, m, d, hh, mm;
};

Civil local_civil(std::int64_t ms) {
  const std::int64_t local = ms / 1000 + local_offset_s(ms);
  std::int64_t days = local / 86400;
  std::int64_t rem = local % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const CivilDate c = civil_from_days(days);
  return {c.year, c.month, c.day, rem / 3600, rem % 3600 / 60};
}

// A signed decimal part at a fixed position: an optional sign, then digits only.
std::optional<std::int64_t> part(std::string_view s, std::size_t at, std::size_t len) {
  if (at + len > s.size()) return std::nullopt;
  std::string_view p = s.substr(at, len);
  bool neg = false;
  if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
    neg = p[0] == '-';
    p.remove_prefix(1);
  }
  if (p.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

// Whether a byte offset falls on a UTF-8 character boundary.
bool boundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

}  // namespace

std::string fr_datetime(std::int64_t ms) {
  const Civil c = local_civil(ms);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02lld/%02lld/%lld %02lld:%02lld", static_cast<long long>(c.d),
                static_cast<long long>(c.m), static_cast<long long>(c.y), static_cast<long long>(c.hh),
                static_cast<long long>(c.mm));
  return buf;
}

std::string fr_date(std::int64_t ms) {
  const Civil c = local_civil(ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld/%02lld/%lld", static_cast<long long>(c.d),
                static_cast<long long>(c.m), static_cast<long long>(c.y));
  return buf;
}

std::optional<std::int64_t> to_ms(const api::Json& value) {
  if (value.is_number()) {
    double v = value.get<double>();
    if (v < 1e11) v *= 1000;
    return om::saturate_i64(v);
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  if (s.size() < 10) return std::nullopt;
  auto fixed = [&](std::size_t at, std::size_t len) -> std::optional<std::int64_t> {
    if (!boundary(s, at) || !boundary(s, at + len)) return std::nullopt;
    return part(s, at, len);
  };
  const auto y = fixed(0, 4), m = fixed(5, 2), d = fixed(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::int64_t hh = fixed(11, 2).value_or(0), mi = fixed(14, 2).value_or(0),
                     se = fixed(17, 2).value_or(0);
  const std::int64_t days = days_from_civil(*y, *m, *d);
  return ((days * 86400) + hh * 3600 + mi * 60 + se) * 1000;
}

}  // namespace account
