// The library export: asked for, polled, and its archive downloaded to a file.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "base/applog.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/stored.hpp"

namespace api {

// --- Library export -------------------------------------------------------------------------

ApiResult<std::optional<models::LibraryExport>> Api::library_export() const {
  auto v = call("GET", "/api/library/export");
  if (!v.ok()) return om::err(std::move(v.error()));
  // A null reply is a success holding an empty optional; an error comes back only when the call
  // itself failed.
  if (v.value().is_null()) return std::optional<models::LibraryExport>{};
  auto r = models::LibraryExport::from_json(std::move(v).value());
  // A reply that from_json rejects is reported like null, as no export.
  if (!r.ok()) return std::optional<models::LibraryExport>{};
  return std::optional<models::LibraryExport>(std::move(r).value());
}

ApiResult<std::optional<models::LibraryExport>> Api::start_library_export(
    std::string_view format) const {
  auto v = call("POST", "/api/library/export", Json{{"format", std::string(format)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto r = models::LibraryExport::from_json(std::move(v).value());
  if (!r.ok()) return std::optional<models::LibraryExport>{};
  return std::optional<models::LibraryExport>(std::move(r).value());
}

namespace {

// The destination with its file name's extension replaced by "zip.part".
std::string part_path(const std::string& dest) {
  // Only a dot after the last slash counts as an extension: for "/a.b/lib" the dot at 2 lies
  // before the name at 5, so the result is "/a.b/lib.zip.part".
  const std::size_t slash = dest.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = dest.rfind('.');
  if (dot == std::string::npos || dot < name) return dest + ".zip.part";
  // The dot itself is kept: "/x/lib.tar" gives "/x/lib.zip.part", in the same folder as the
  // destination.
  return dest.substr(0, dot + 1) + "zip.part";
}

// An unsigned decimal header value ("+" allowed); absent for anything else.
std::optional<std::uint64_t> read_length(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // An empty value and a lone "+" are both absent, not zero.
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so n never wraps: with n at 1844674407370955161 a last digit of 5
    // still fits and a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

// The archive goes to the part file and takes the destination's name only after every check has
// passed, so a failed download leaves the destination as it was.
om::Result<om::Unit, std::string> Api::download_library_export(
    const std::string& dest, const std::function<void(float)>& progress) const {
  using clock = std::chrono::steady_clock;
  http::Request r = request("GET", "/api/library/export/download");
  r.set_header("Accept", "*/*");
  // Six hours for the exchange. A positive deadline also means perform() sets no limit on silence
  // between bytes.
  r.deadline = std::chrono::seconds(21600);
  // The length check compares the bytes on disk with Content-Length: no inflating.
  r.compressed = false;

  const std::string part = part_path(dest);
  const std::size_t slash = part.rfind('/');
  // A part file directly under the root has its slash at 0, where substr would give an empty
  // folder name.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : part.substr(0, slash));
  const std::string part_name = slash == std::string::npos ? part : part.substr(slash + 1);
  // Without a slash, npos + 1 wraps to 0 and the whole of dest is the name.
  const std::string dest_name = dest.substr(dest.rfind('/') + 1);
  int fd = -1;
  int status = 0;
  std::optional<std::uint64_t> length;
  // A refusal by the sink sets no read_error in the outcome, so the reason has to be kept here.
  std::optional<std::string> fail;  // a failure of ours that stopped the transfer
  std::uint64_t count = 0;
  auto last = clock::now();

  http::Sink sink;
  sink.head = [&](const http::Head& h) {
    status = h.status;
    // Refusing the head here stops an error reply before any file is opened; its status is judged
    // after the transfer.
    if (status >= 400) return false;
    length = read_length(h.header("content-length"));
    fd = platform::open_partial(part, 0666);
    if (fd < 0) {
      fail = stored::reason(errno);
      return false;
    }
    // Restarted so that the wait for the reply does not count towards the first progress interval.
    last = clock::now();
    return true;
  };
  sink.data = [&](std::string_view piece) {
    std::size_t off = 0;
    while (off < piece.size()) {
      ssize_t n = ::write(fd, piece.data() + off, piece.size() - off);
      if (n < 0 && errno == EINTR) continue;
      // Zero is treated as a failure too, since off would not advance and the loop would never
      // end.
      if (n <= 0) {
        fail = applog::fill("Écriture impossible : {}",
                            {n < 0 ? stored::reason(errno) : std::string("aucun octet écrit")});
        return false;
      }
      off += static_cast<std::size_t>(n);
    }
    count += piece.size();
    const auto now = clock::now();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() >= 251) {
      last = now;
      // Without a usable length no progress is reported. The divisor is at least 1, so a
      // Content-Length of 0 cannot divide by zero. Nothing forces a last call at 1.0.
      if (length && progress)
        progress(static_cast<float>(count) / static_cast<float>(std::max<std::uint64_t>(*length, 1)));
    }
    return true;
  };

  // Both callbacks run inside this call, on this thread, so the locals they capture by reference
  // outlive them.
  http::Outcome o = http::stream(r, sink);
  auto discard = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    (void)platform::remove_own(folder, part_name);
  };
  if (!o.replied())
    return om::err(applog::fill("Serveur injoignable ({})", {http::failure_text(o.failure)}));
  if (status == 404) return om::err(std::string("Aucune archive prête"));
  if (status >= 400)
    return om::err(applog::fill("Erreur du serveur ({})", {std::to_string(status)}));
  if (fd < 0) return om::err(fail.value_or(std::string("Écriture impossible")));
  // Our own failure is reported ahead of what the transfer says.
  if (fail) {
    discard();
    return om::err(*fail);
  }
  // A body that closed before its announced length falls to the length check below.
  if (o.read_error && !(o.ended_early && length)) {
    discard();
    return om::err(applog::fill("Téléchargement interrompu : {}", {*o.read_error}));
  }
  ::close(fd);
  fd = -1;
  // With 1000 bytes announced and 900 written, the early end passed the test above and is refused
  // here. Without a length, there is no size to compare.
  if (length && count != *length) {
    (void)platform::remove_own(folder, part_name);
    return om::err(std::string("Téléchargement incomplet"));
  }
  // Over the destination the caller reserved, never over a link or folder put in its place.
  if (!platform::rename_own(folder, part_name, dest_name)) return om::err(stored::reason(errno));
  return om::Unit{};
}

}  // namespace api
