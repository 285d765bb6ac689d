// Files the account sends: the upload form's checks, the data URLs that carry files inside the
// JSON bodies, the upload body itself, and the install line offered to Linux users.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "service/account.hpp"
#include "base/applog.hpp"
#include "service/library.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "base/textutil.hpp"

namespace account {

namespace {

// The whole file up to the cap (past it, `too_big`), or the reason it cannot be read, naming
// the file. The form's size checks ran earlier, but the file may have grown since.
om::Result<std::string, std::string> contents(const std::string& path, std::uint64_t cap, const char* too_big) {
  // read_file reports its failure through `e`. EFBIG is turned into the caller's own wording,
  // while any other code goes through stored::reason next to the bare file name, so the directory
  // never reaches the user.
  int e = 0;
  if (auto bytes = platform::read_file(path, static_cast<std::size_t>(cap), &e)) return std::move(*bytes);
  if (e == EFBIG) return om::err(std::string(too_big));
  return om::err(applog::fill("lecture impossible de « {} » ({})", {file_name(path), stored::reason(e)}));
}

constexpr const char* kAudioTooBig = "Fichier trop lourd (max ~70 Mo)";
constexpr const char* kCoverTooBig = "Image de couverture trop lourde (max 10 Mo)";

// Absent both when no file was chosen and when stat fails; the form check then has nothing to
// compare and lets the form through.
std::optional<std::uint64_t> size_of(const std::optional<std::string>& path) {
  struct stat st{};
  if (!path || ::stat(path->c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// Trailing slashes go first, so "/a/b/" gives "b". The loop stops at one character, which leaves
// "/" with nothing after its slash and an empty result, as for "." and "..". The name is sanitized
// because it ends up in JSON bodies and messages.
std::string file_name(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t cut = path.rfind('/');
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return {};
  return textutil::sanitize_utf8(last);
}

// The type follows the text after the last dot, whatever its case: "a.b.MP3" is audio/mpeg. A name
// whose only dot comes first, such as ".mp3", counts as having no extension.
std::string media_type(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string ext = textutil::lower(name.substr(dot + 1));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"},   {"opus", "audio/opus"}, {"flac", "audio/flac"},
      {"wav", "audio/wav"},  {"m4a", "audio/mp4"},   {"aac", "audio/aac"},   {"png", "image/png"},
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"webp", "image/webp"}, {"gif", "image/gif"},
  };
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// The cap counts raw bytes; base64 writes 4 characters for 3 bytes, so the returned string is
// about a third longer than the file.
om::Result<std::string, std::string> data_url(const std::string& path, std::uint64_t cap, const char* too_big) {
  auto bytes = contents(path, cap, too_big);
  if (!bytes.ok()) return om::err(bytes.error());
  return "data:" + media_type(file_name(path)) + ";base64," + library::base64(bytes.value());
}

// The order of the tests decides which message a form with several problems gets. Title and
// artists are trimmed before the empty test, so white space alone is refused.
om::Result<Upload, std::string> check_local_form(const LocalForm& form) {
  Upload u;
  u.title = std::string(textutil::trim_white_space(form.title));
  u.artists = std::string(textutil::trim_white_space(form.artists));
  if (u.artists.empty() || u.title.empty()) return om::err(std::string("Titre et au moins un artiste requis"));
  // A form with an upload_id edits an existing upload and may come without audio.
  if (!form.upload_id && !form.audio_file) return om::err(std::string("Sélectionnez un fichier audio"));
  // A size that cannot be read passes: the service judges the file.
  if (auto n = size_of(form.audio_file); n && *n > kMaxAudioBytes)
    return om::err(std::string(kAudioTooBig));
  // Lyrics have no size test here; upload_body applies their cap when it reads them.
  if (auto n = size_of(form.cover_file); n && *n > kMaxCoverBytes)
    return om::err(std::string(kCoverTooBig));
  u.upload_id = form.upload_id;
  u.audio_file = form.audio_file;
  u.cover_file = form.cover_file;
  u.lyrics_file = form.lyrics_file;
  return u;
}

// Reads the chosen files at send time and reports the first one that fails. A fresh upload sends
// null for a missing cover or missing lyrics, while an edit leaves those keys out, so "none" and
// "not touched" stay distinct in the body.
om::Result<api::Json, std::string> upload_body(const Upload& u) {
  api::Json body{{"title", u.title}, {"artist", u.artists}, {"memberArtists", api::Json::array()}};
  const bool fresh = !u.upload_id;
  if (u.cover_file) {
    auto url = data_url(*u.cover_file, kMaxCoverBytes, kCoverTooBig);
    if (!url.ok()) return om::err(url.error());
    body["cover"] = std::move(url).value();
    body["coverName"] = file_name(*u.cover_file);
  } else if (fresh) {
    body["cover"] = nullptr;
    body["coverName"] = nullptr;
  }
  if (u.lyrics_file) {
    auto text = contents(*u.lyrics_file, kMaxLyricsBytes, "Paroles trop lourdes (max 1 Mo)");
    if (!text.ok()) return om::err(text.error());
    // JSON text has to be UTF-8, and writing the body replaces bad bytes without a word. Refusing
    // here names the file instead of sending altered lyrics.
    if (!textutil::valid_utf8(text.value()))
      return om::err(applog::fill("« {} » n'est pas un texte UTF-8", {file_name(*u.lyrics_file)}));
    body["lyrics"] = std::move(text).value();
  } else if (fresh) {
    body["lyrics"] = nullptr;
  }
  if (fresh) {
    // Tested again because an Upload can be filled without check_local_form, and reading an empty
    // optional is undefined.
    if (!u.audio_file) return om::err(std::string("Sélectionnez un fichier audio"));
    auto url = data_url(*u.audio_file, kMaxAudioBytes, kAudioTooBig);
    if (!url.ok()) return om::err(url.error());
    body["audio"] = std::move(url).value();
    body["audioName"] = file_name(*u.audio_file);
  }
  return body;
}

// With -f curl fails on an HTTP error status instead of piping the error page into sh; -sS hides
// the progress meter but keeps error messages.
std::string install_command() { return "curl -fsSL " + platform::service_origin() + "/packages/install.sh | sh"; }

}  // namespace account
