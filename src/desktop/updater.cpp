#include "desktop/updater.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "service/api.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"
#include "base/stored.hpp"

extern char** environ;

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 64u << 10;

std::string text_member(const api::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return std::string(textutil::trim_white_space(it->get_ref<const std::string&>()));
}

api::http::Request bare_get(std::string url) {
  api::http::Request req;
  req.url = std::move(url);
  req.isolated = true;
  return req;
}

struct Sha256 {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  Sha256() { EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr); }
  void add(const char* p, std::size_t n) { EVP_DigestUpdate(ctx.get(), p, n); }
  std::string hex_digest() {
    unsigned char out[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &len);
    return hex(std::string_view(reinterpret_cast<char*>(out), len));
  }
};

// The folder and the name of a path ("." for a bare name).
std::pair<std::string, std::string> split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

constexpr std::string_view kPrefix = "OnmiraTavrelSetup-";

// The names the updater gives its files, and the only ones it removes: an installer
// "OnmiraTavrelSetup-<version>.exe" and its partial file ".part", the version being digits,
// dots and "+" (a version that reads).
bool own_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  if (name.ends_with(".exe")) name.remove_suffix(4);
  else if (name.ends_with(".part")) name.remove_suffix(5);
  else return false;
  return !name.empty() && name.find_first_not_of("0123456789.+") == std::string_view::npos;
}

// Why the updates folder cannot be used, in French.
std::string folder_error(int error) {
  if (error == ELOOP) return "écriture impossible : le dossier des mises à jour est un lien symbolique";
  return "écriture impossible : " + stored::reason(error);
}

}  // namespace

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<Version> parse_version(std::string_view text) {
  text = textutil::trim_white_space(text);
  Version v{0, 0, 0, 0};
  std::size_t n = 0;
  for (std::string_view part : textutil::split(text, '.')) {
    if (n == 4) return std::nullopt;
    if (!part.empty() && part[0] == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t x = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), x);
    if (ec != std::errc() || p != part.data() + part.size()) return std::nullopt;
    v[n++] = x;
  }
  return v;
}

om::Result<std::optional<Release>, std::string> check(std::string_view origin, std::string_view current) {
  using R = om::Result<std::optional<Release>, std::string>;
  const std::string url = std::string(origin) + "/api/desktop/latest?platform=" + kPlatform;
  const api::http::Outcome out = api::http::fetch(bare_get(url), 1u << 20);
  if (!out.replied()) return om::err(std::string("serveur injoignable"));
  const int status = out.status();
  if (status == 404) return R(std::optional<Release>{});
  if (status >= 400) return om::err("le serveur a répondu " + std::to_string(status));
  if (status != 200) return om::err("réponse inattendue du serveur (" + std::to_string(status) + ")");
  api::Json body = strictjson::parse_lenient(out.body);
  if (body.is_discarded()) return om::err(std::string("réponse illisible"));
  if (!body.is_object()) return R(std::optional<Release>{});

  if (text_member(body, "filename") != kInstallerName) return R(std::optional<Release>{});
  Release r;
  r.version = text_member(body, "version");
  const auto theirs = parse_version(r.version);
  if (!theirs) return om::err("version illisible : " + r.version);
  const auto ours = parse_version(current);
  if (ours && !(*theirs > *ours)) return R(std::optional<Release>{});
  r.url = text_member(body, "url");
  if (r.url.rfind(std::string(origin) + "/", 0) != 0)
    return om::err(std::string("adresse de téléchargement inattendue"));
  r.sha256 = textutil::lower_ascii(text_member(body, "sha256"));
  if (r.sha256.size() != 64 || r.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
    return om::err(std::string("empreinte absente"));
  auto size = body.find("size");
  const std::uint64_t n = size != body.end() && size->is_number_unsigned() ? size->get<std::uint64_t>() : 0;
  if (n < 1 || n > kMaxSize) return om::err("taille inattendue : " + std::to_string(n));
  r.size = n;
  auto mandatory = body.find("mandatory");
  r.mandatory = mandatory != body.end() && mandatory->is_boolean() && mandatory->get<bool>();
  r.notes = text_member(body, "notes");
  return R(std::optional<Release>{std::move(r)});
}

om::Result<std::monostate, std::string> verify(const std::string& path, const Release& release) {
  // Only a regular file of the folder is read: a link is none of ours, and a pipe in the
  // installer's place would hold the job for ever.
  const auto [dir, name] = split(path);
  const int fd = platform::open_own(dir, name);
  if (fd < 0) return om::err("fichier illisible : " + stored::reason(errno));
  Sha256 sha;
  std::uint64_t count = 0;
  std::string first;
  std::string block(kBlock, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return om::err("fichier illisible : " + stored::reason(e));
    }
    if (n == 0) break;
    if (count == 0 && n >= 2) first.assign(block.data(), 2);
    sha.add(block.data(), static_cast<std::size_t>(n));
    count += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if (count != release.size || sha.hex_digest() != release.sha256)
    return om::err(std::string("le fichier reçu n'est pas celui annoncé"));
  if (first != "MZ") return om::err(std::string("le fichier reçu n'est pas un programme Windows"));
  return std::monostate{};
}

std::string installer_path(const std::string& dir, const Release& release) {
  return platform::join(dir, std::string(kPrefix) + release.version + ".exe");
}

om::Result<std::string, std::string> download(std::string_view origin, const Release& release,
                                              const std::string& dir) {
  (void)origin;  // the release's address was checked against it already
  const auto [parent, leaf] = split(dir);
  // A folder of the client's own: one reached through a link (to the user's downloads) is
  // neither written in nor cleaned.
  if (!platform::own_dir(parent, leaf, true)) return om::err(folder_error(errno));
  const std::string path = installer_path(dir, release);
  const std::string name = split(path).second;
  const std::string part_name = std::string(kPrefix) + release.version + ".part";
  // Earlier installers and partial files go, so the folder holds at most this release's
  // installer; whatever else lies there is not ours and stays. A listing that fails is left.
  if (const auto listed = platform::list_own(dir, own_name))
    for (const platform::OwnEntry& e : *listed)
      if (e.name != name) (void)platform::remove_own(dir, e.name);
  if (platform::own_file(dir, name) && verify(path, release)) return path;

  // The partial file is made once the reply is known good, so a refused or unreachable
  // download reports that rather than a file problem. It is made new: anything left in its
  // place (a link, a folder) is not written through.
  int fd = -1;
  std::uint64_t written = 0;
  std::optional<std::string> write_error;
  api::http::Sink sink;
  sink.head = [&](const api::http::Head& h) {
    if (h.status != 200) return false;
    fd = platform::create_new(platform::join(dir, part_name), 0666);
    if (fd < 0) write_error = stored::reason(errno);
    return fd >= 0;
  };
  sink.data = [&](std::string_view piece) {
    // Never more than one byte past the announced size: that is enough to refuse it.
    const std::uint64_t room = release.size + 1 - written;
    if (piece.size() > room) piece = piece.substr(0, room);
    if (!platform::write_all(fd, piece)) {
      write_error = stored::reason(errno);
      return false;
    }
    written += piece.size();
    return written <= release.size;
  };
  const api::http::Outcome out = api::http::stream(bare_get(release.url), sink);
  auto fail = [&](std::string message) -> om::Result<std::string, std::string> {
    if (fd >= 0) {
      ::close(fd);
      (void)platform::remove_own(dir, part_name);
    }
    return om::err(std::move(message));
  };
  if (!out.replied() || out.status() >= 400) return fail("téléchargement impossible");
  if (out.status() != 200) return fail("réponse inattendue du serveur (" + std::to_string(out.status()) + ")");
  if (write_error) return fail("écriture impossible : " + *write_error);
  if (out.read_error) return fail("téléchargement interrompu");
  if (fd < 0) return fail("téléchargement interrompu");
  if (::fsync(fd) != 0) return fail("écriture impossible : " + stored::reason(errno));
  ::close(fd);
  if (auto ok = verify(platform::join(dir, part_name), release); !ok) {
    (void)platform::remove_own(dir, part_name);
    return om::err(ok.error());
  }
  if (!platform::rename_own(dir, part_name, name)) {
    const int e = errno;
    (void)platform::remove_own(dir, part_name);
    return om::err("écriture impossible : " + stored::reason(e));
  }
  return path;
}

void discard(const std::string& path) {
  const auto [dir, name] = split(path);
  if (own_name(name)) (void)platform::remove_own(dir, name);
}

void discard_downloads() {
  const std::string dir = updates_dir();
  if (const auto listed = platform::list_own(dir, own_name))
    for (const platform::OwnEntry& e : *listed) (void)platform::remove_own(dir, e.name);
  // The folder itself goes once empty; anything else in it keeps it.
  (void)platform::remove_own_dir(platform::data_dir(), "updates");
}

om::Result<std::monostate, std::string> start_installer(const std::string& path, bool relaunch) {
  std::vector<std::string> args = {path, "--silent", "--wait-pid", std::to_string(::getpid())};
  if (!relaunch) args.push_back("--no-launch");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return om::err(stored::reason(rc));
  return std::monostate{};
}

bool installed() {
  const char* base = std::getenv("LOCALAPPDATA");
  if (!base) return false;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  const fs::path mine = fs::canonical(exe.parent_path(), ec);
  if (ec) return false;
  const fs::path theirs = fs::canonical(fs::path(base) / "Programs" / "onmira-tavrel", ec);
  if (ec) return false;
  return mine == theirs;
}

std::string updates_dir() { return platform::join(platform::data_dir(), "updates"); }

}  // namespace updater
