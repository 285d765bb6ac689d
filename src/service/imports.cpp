/*
 * Brings playlists in from other music services by two routes. For a linked platform,
 * fetch_platform_playlists asks the service for the playlists, and stream_events follows a
 * streamed reply, with EventLines cutting the bytes into JSON events. For exported files, zip_csvs
 * unpacks an archive into name and text pairs, and exportify_body turns such pairs into one
 * request body, using exportify_tracks for the rows and the file name to tell liked tracks from a
 * playlist. Only EventLines keeps state between calls. Failures come back as French text meant for
 * the user.
 */
#include "service/imports.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "service/account.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace imports {

namespace {

// Lets an id be text or a number: "42" and 42 both give 42. The replace handler keeps dump from
// throwing on invalid UTF-8.
std::string text_or_json(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// into the upper bits. Bytes 34 12 give 0x1234. Bounds are not checked here: the caller must know
// that at + 1 is inside d, or at + 3 for le32.
std::uint32_t le16(std::string_view d, std::size_t at) {
  return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}
std::uint32_t le32(std::string_view d, std::size_t at) {
  return le16(d, at) | le16(d, at + 2) << 16;
}

constexpr const char* kZipUnreadable = "Archive .zip illisible";

// Raw DEFLATE into at most `cap` bytes; absent when the data is broken or grows past the cap.
std::optional<std::string> inflate_raw(std::string_view in, std::size_t cap, bool& too_big) {
  z_stream z{};
  // The minus sign asks zlib for raw data without header or checksum, which is how a .zip stores
  // an entry. From here on, each break out of the loop leads to inflateEnd.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = sizeof buf - z.avail_out;
    // Tested before appending, so out never exceeds the cap. With a cap of 100000, a first full
    // buffer of 65536 fits and a second one would make 131072, so too_big is set. The flag is
    // never cleared here: the caller passes it as false.
    if (out.size() + got > cap) {
      too_big = true;
      break;
    }
    out.append(buf, got);
    if (rc == Z_OK && got == 0 && z.avail_in == 0) break;  // truncated
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts; output from a broken, cut or oversized one is
  // dropped.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Unicode lower case after trimming white space: how header cells are compared.
std::string cell_key(std::string_view cell) { return textutil::lower(textutil::trim_white_space(cell)); }

// Reads the text one byte at a time, with quoted telling whether commas and line breaks are data
// or separators. The line a,"b, ""c""" gives the two fields a and b, "c". Rows may differ in
// length, so readers must check an index before using it.
std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  // Rows whose fields are all empty, such as ",,", are dropped. The clear calls after the moves
  // put field and row back into a known empty state for the next row.
  auto end_row = [&] {
    row.push_back(std::move(field));
    field.clear();
    const bool blank = std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); });
    if (!blank) rows.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one; the extra ++i skips the second so that it
        // does not close the field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      end_row();
    } else if (c == '\r') {
      // CR LF counts as one line end; a CR alone ends the row too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      field += c;
    }
  }
  // Keeps a last line that has no line break after it. When the text ended with one, both are
  // empty and no row is added.
  if (!field.empty() || !row.empty()) end_row();
  return rows;
}

// Returns the first header cell that matches any alias, so the header's order decides and not the
// aliases'. Aliases must be written in lower case, because cell_key lowers the cell: " Track Name
// " matches "track name".
std::optional<std::size_t> column(const std::vector<std::string>& header, std::initializer_list<const char*> aliases) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string k = cell_key(header[i]);
    for (const char* a : aliases)
      if (k == a) return i;
  }
  return std::nullopt;
}

// Cleans an artist cell: splits it, trims the names, drops empty ones and joins the rest again.
// For example "X\, Y,  , Z" splits into "X, Y", an empty piece and "Z", and comes out as "X, Y,
// Z".
std::string artists(std::string_view field) {
  std::string t(textutil::trim_white_space(field));
  // "\," marks a comma inside a name: hide it while splitting at ", ".
  std::string marked;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == ',') {
      marked += '\x01';
      ++i;
    } else {
      marked += t[i];
    }
  }
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    const std::size_t cut = marked.find(", ", at);
    std::string piece = marked.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
    // The commas are put back only after the cut, otherwise an escaped one followed by a space
    // would split its name.
    std::replace(piece.begin(), piece.end(), '\x01', ',');
    std::string name(textutil::trim_white_space(piece));
    if (!name.empty()) names.push_back(std::move(name));
    if (cut == std::string::npos) break;
    at = cut + 2;
  }
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::string_view last_component(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string_view drop_csv(std::string_view s) {
  if (s.ends_with(".csv") || s.ends_with(".CSV")) s.remove_suffix(4);
  return s;
}

// Replaces the listed accented letters and apostrophe forms and passes the rest through: "titres
// likés" becomes "titres likes". next_code_point moves i forward, so the loop has no step of its
// own.
std::string fold(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = textutil::next_code_point(s, i);
    char32_t f = c;
    switch (c) {
      case U'`': case U'\u2019': f = U'\''; break;
      case U'à': case U'á': case U'â': case U'ä': case U'å': f = U'a'; break;
      case U'ç': f = U'c'; break;
      case U'è': case U'é': case U'ê': case U'ë': f = U'e'; break;
      case U'í': case U'î': case U'ï': f = U'i'; break;
      case U'ñ': f = U'n'; break;
      case U'ó': case U'ô': case U'ö': f = U'o'; break;
      case U'ù': case U'ú': case U'û': case U'ü': f = U'u'; break;
      default: break;
    }
    textutil::append_utf8(out, f);
  }
  return out;
}

}  // namespace

const char* platform_name(ImportPlatform p) {
  switch (p) {
    case ImportPlatform::Spotify: return "Spotify";
    case ImportPlatform::Deezer: return "Deezer";
    default: return "YouTube Music";
  }
}

const char* platform_prefix(ImportPlatform p) {
  switch (p) {
    case ImportPlatform::Spotify: return "/api/spotify";
    case ImportPlatform::Deezer: return "/api/deezer";
    default: return "/api/youtube-import";
  }
}

// Kept as a table of its own because the login path does not follow from platform_prefix: two of
// the three are under /auth.
const char* platform_login_path(ImportPlatform p) {
  switch (p) {
    case ImportPlatform::Spotify: return "/auth/spotify/login";
    case ImportPlatform::Deezer: return "/auth/deezer/login";
    default: return "/api/youtube-import/login";
  }
}

// Expects an array, which fetch_platform_playlists checks first. Entries that are not objects or
// have no "id" are skipped; other missing or mistyped fields do not cost the entry.
std::vector<PlatformPlaylist> read_platform_playlists(const Json& reply) {
  std::vector<PlatformPlaylist> out;
  for (const auto& v : reply) {
    if (!v.is_object() || !v.contains("id")) continue;
    PlatformPlaylist p;
    p.id = text_or_json(v["id"]);
    auto name = v.find("name");
    p.name = name != v.end() && name->is_string() ? name->get<std::string>() : "Playlist";
    auto image = v.find("image");
    // An empty image text is treated as no image.
    if (image != v.end() && image->is_string() && !image->get<std::string>().empty()) p.image = image->get<std::string>();
    auto total = v.find("totalTracks");
    if (total != v.end() && total->is_number_integer()) {
      // A count above INT64_MAX would turn negative in the signed field, so it is left unset.
      // Negative numbers are not unsigned and pass by the first test, before the comparison that
      // would misread them.
      if (!total->is_number_unsigned() || total->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        p.total_tracks = total->get<std::int64_t>();
    }
    out.push_back(std::move(p));
  }
  return out;
}

om::Result<std::vector<PlatformPlaylist>, std::string> fetch_platform_playlists(const api::Api& api, ImportPlatform p) {
  auto reply = api.call("GET", std::string(platform_prefix(p)) + "/playlists");
  if (!reply) return om::err(reply.error().message);
  // Needed before reading: a loop over a JSON object would walk its member values as if they were
  // playlists.
  if (!reply.value().is_array()) return om::err(std::string("Réponse inattendue"));
  return read_platform_playlists(reply.value());
}

// Takes bytes in pieces of any size and calls event once for each complete "data: " line that
// parses. An unfinished line waits in pending_: data: {"a" followed by :1} and a line break gives
// one event. Once it has returned false, it ignores all later bytes.
bool EventLines::feed(std::string_view bytes, const std::function<bool(Json)>& event) {
  if (stopped_) return false;
  pending_.append(bytes);
  std::size_t at = 0;
  for (std::size_t nl; (nl = pending_.find('\n', at)) != std::string::npos; at = nl + 1) {
    // This view points into pending_, which is why used lines are erased only after the loop.
    std::string_view line(pending_.data() + at, nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Checked on whole lines, since a piece may end in the middle of a multi-byte character.
    if (!textutil::valid_utf8(line)) {
      stopped_ = true;
      break;
    }
    if (line.size() >= 6 && line.starts_with("data: ")) {
      // A payload that does not parse is skipped and the stream goes on; only the callback's false
      // stops it here.
      Json v = strictjson::parse_lenient(line.substr(6));
      if (!v.is_discarded() && !event(std::move(v))) {
        stopped_ = true;
        break;
      }
    }
  }
  pending_.erase(0, at);
  // A line is one reply's event: past the reply cap without its end it is not one, and a
  // stream that never sends a line break must not grow this without bound.
  if (pending_.size() > api::kJsonCap) stopped_ = true;
  return !stopped_;
}

// Runs one request and passes each event on as it arrives. The result tells whether a "done" event
// was seen and holds an error text when no reply came or the status was 400 or more; error_of
// words the latter.
StreamEnd stream_events(const api::http::Request& req, const std::function<std::string(int, const Json&)>& error_of,
                        bool stop_at_done, const std::function<void(Json)>& event) {
  StreamEnd end;
  EventLines lines;
  int status = 0;
  std::string error_body;
  api::http::Sink sink;
  sink.head = [&](const api::http::Head& h) {
    status = h.status;
    return true;
  };
  sink.data = [&](std::string_view piece) {
    if (status >= 400) {
      // An error body is collected as text instead of being read as events. The size is tested
      // before appending, so the last piece can carry it past 1 MiB; later pieces are dropped
      // while the transfer goes on.
      if (error_body.size() < (1u << 20)) error_body.append(piece);
      return true;
    }
    return lines.feed(piece, [&](Json v) {
      // is_object must come first because value() throws on anything else. done is worked out here
      // since v is moved away below.
      const bool done = v.is_object() && v.value("type", Json()).is_string() && v["type"] == "done";
      if (done) end.done = true;
      event(std::move(v));
      // The "done" event is delivered before the stop, so the caller's handler sees it too.
      return !(done && stop_at_done);
    });
  };
  const auto outcome = api::http::stream(req, sink);
  if (!outcome.replied()) {
    // Worded as every request's, never with curl's English detail: this text reaches the user.
    end.error = applog::fill("Serveur injoignable ({})", {api::http::failure_text(outcome.failure)});
    return end;
  }
  // A body that is not JSON parses to a discarded value, so error_of must cope with one and fall
  // back on the status.
  if (status >= 400) end.error = error_of(status, strictjson::parse_lenient(error_body));
  return end;
}

// Finds the directory at the archive's end and walks its entries, unpacking those named .csv in
// any letter case and skipping the others unread. Every offset comes from the file itself, so each
// is checked against the size before use. One bad or oversized .csv fails the whole archive.
om::Result<std::vector<std::pair<std::string, std::string>>, std::string> zip_csvs(std::string_view d) {
  using Out = std::vector<std::pair<std::string, std::string>>;
  auto bad = [] { return om::err(std::string(kZipUnreadable)); };
  if (d.size() < 22) return bad();
  std::optional<std::size_t> eocd;
  // The end record has 22 bytes and may be followed by a comment of up to 65535, so its start lies
  // within the last 65557 bytes.
  const std::size_t lowest = d.size() > 65557 ? d.size() - 65557 : 0;
  // Searches backwards. The decrement happens in the test, so the first position tried is size -
  // 22 and the last is lowest; with at unsigned, a plain at >= 0 would never end.
  for (std::size_t at = d.size() - 22 + 1; at-- > lowest;) {
    if (le32(d, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  }
  if (!eocd) return bad();
  const std::size_t entries = le16(d, *eocd + 10);
  std::size_t at = le32(d, *eocd + 16);
  Out out;
  if (entries > kZipMaxEntries)
    return om::err("Archive .zip trop grande : plus de " + std::to_string(kZipMaxEntries) + " fichiers");
  std::size_t total = 0;
  for (std::size_t n = 0; n < entries; ++n) {
    // at > d.size() is tested first because the subtraction after it would wrap around. 46 is the
    // fixed part of a directory entry, before its name, extra field and comment.
    if (at > d.size() || d.size() - at < 46 || le32(d, at) != 0x02014b50) return bad();
    const std::uint32_t method = le16(d, at + 10);
    const std::size_t csize = le32(d, at + 20);
    const std::size_t name_len = le16(d, at + 28), extra = le16(d, at + 30), comment = le16(d, at + 32);
    const std::size_t local = le32(d, at + 42);
    if (d.size() - at - 46 < name_len + extra + comment) return bad();
    std::string name = textutil::sanitize_utf8(d.substr(at + 46, name_len));
    if (textutil::lower_ascii(name).ends_with(".csv")) {
      if (local > d.size() || d.size() - local < 30) return bad();
      // The name and extra lengths are read again from the local header, since its extra field can
      // differ in length from the directory's.
      const std::size_t start = local + 30 + le16(d, local + 26) + le16(d, local + 28);
      if (start > d.size() || d.size() - start < csize) return bad();
      const std::string_view raw = d.substr(start, csize);
      std::string bytes;
      if (method == 0) {
        if (raw.size() > kZipMaxEntryBytes) return om::err("Fichier trop volumineux dans l'archive .zip : " + name);
        bytes.assign(raw);
      } else if (method == 8) {
        bool too_big = false;
        // The cap is the smaller of one file's limit and what is left of the total. With the
        // limits the messages give, 230 MB already unpacked leaves 26 MB for this file instead of
        // 64. The subtraction cannot wrap, because a total over the limit has already returned
        // below.
        auto inflated = inflate_raw(raw, std::min(kZipMaxEntryBytes, kZipMaxTotalBytes - total), too_big);
        // The message follows the limit that was hit: the archive is named when less than a full
        // file's allowance was left, otherwise the file.
        if (too_big)
          return om::err(total + kZipMaxEntryBytes > kZipMaxTotalBytes
                             ? std::string("Archive .zip trop volumineuse une fois décompressée (256 Mo au plus)")
                             : "Fichier trop volumineux dans l'archive .zip (64 Mo au plus) : " + name);
        if (!inflated) return bad();
        bytes = std::move(*inflated);
      } else {
        return om::err(std::string("Archive compressée d'une façon inconnue : importez les fichiers .csv un par un"));
      }
      total += bytes.size();
      // Stored entries are measured only against the per-file limit above, so this is where they
      // meet the total.
      if (total > kZipMaxTotalBytes)
        return om::err(std::string("Archive .zip trop volumineuse une fois décompressée (256 Mo au plus)"));
      out.emplace_back(std::move(name), textutil::sanitize_utf8(bytes));
    }
    at += 46 + name_len + extra + comment;
  }
  return out;
}

// Gives one object per row with a title, holding name, artist, album and durationMs. A text with
// no row after the header gives an empty list, not an error.
om::Result<std::vector<Json>, std::string> exportify_tracks(std::string_view text) {
  // Left in place, the byte order mark would stick to the first header cell and keep it from
  // matching an alias.
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto rows = csv_rows(text);
  std::vector<Json> out;
  if (rows.size() <= 1) return out;
  const auto& header = rows[0];
  auto title = column(header, {"track name", "track-name", "nummernaam", "parça adı", "nom du titre", "låtens namn",
                               "nome da faixa", "トラック名", "nome della traccia", "nombre de la canción",
                               "اسم الأغنية", "όνομα κομματιού"});
  auto artist = column(header, {"artist name(s)", "artistens namn", "sanatçı adı", "künstlername(n)",
                                "naam van artiest", "nome dell'artista", "nome(s) do artista", "nom(s) de l'artiste",
                                "nombre(s) del artista", "アーティスト名", "أسماء الفنانين", "όνομα/τα καλλιτέχνη"});
  auto album = column(header, {"album name", "album-name", "albüm adı", "albumets namn", "nom de l'album",
                               "naam van album", "nome do álbum", "nome dell'album", "アルバム名", "nombre del álbum",
                               "اسم الألبوم", "όνομα άλμπουμ"});
  auto duration = column(header, {"duration (ms)", "nummerduur (ms)", "låtlängd (ms)", "track-dauer (ms)",
                                  "track duration (ms)", "parça süresi (ms)", "durée du titre (ms)",
                                  "duração da faixa (ms)", "durata della traccia (ms)", "duración de la canción (ms)",
                                  "トラックの長さ（ミリ秒）", "διάρκεια κομματιού (ms)", "مدة الأغنية (بالمللي ثانية)"});
  if (!title || !artist) {
    // With an unknown header language, a first data cell starting with "spotify:" still shows the
    // layout, and the columns are then taken by position, counted from 0. All four are replaced,
    // even those that were found.
    if (!rows[1].empty() && rows[1][0].starts_with("spotify:")) {
      title = 1;
      artist = 3;
      album = 5;
      duration = 12;
    } else {
      return om::err(std::string("Ce fichier ne ressemble pas à un export Exportify"));
    }
  }
  // A missing column or a row too short for it gives empty text. The view points into rows, which
  // must outlive it.
  auto cell = [](const std::vector<std::string>& row, std::optional<std::size_t> c) -> std::string_view {
    return c && *c < row.size() ? std::string_view(row[*c]) : std::string_view();
  };
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const std::string name(textutil::trim_white_space(cell(row, title)));
    if (name.empty()) continue;
    Json t;
    t["name"] = name;
    t["artist"] = artists(cell(row, artist));
    t["album"] = std::string(textutil::trim_white_space(cell(row, album)));
    // Text that is no number gives 0, so a file without a duration column still imports. An
    // infinite or NaN value becomes null, as JSON has no number for it.
    const auto ms = textutil::parse_number(textutil::trim_white_space(cell(row, duration)));
    if (!ms)
      t["durationMs"] = 0.0;
    else if (!std::isfinite(*ms))
      t["durationMs"] = nullptr;
    else
      t["durationMs"] = *ms;
    out.push_back(std::move(t));
  }
  return out;
}

// Reduces the file name to a plain form and looks it up: "export/Liked_Songs (2).csv" becomes
// "Liked_Songs (2)", then "Liked_Songs", then "liked songs", which is in the list.
bool is_liked_export(std::string_view name) {
  std::string_view s = drop_csv(last_component(name));
  if (s.ends_with("-videos")) s.remove_suffix(7);
  std::string t(s);
  if (t.ends_with(")")) {
    const std::size_t open = t.rfind(" (");
    if (open != std::string::npos) {
      // The length leaves out " (" and ")": for "x (12)", open is 1 and the part inside is "12".
      // Only digits are dropped as a copy number, so "x (live)" keeps its ending.
      const std::string_view inside = std::string_view(t).substr(open + 2, t.size() - open - 3);
      if (std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; })) t.resize(open);
    }
  }
  std::replace(t.begin(), t.end(), '_', ' ');
  t = fold(t);
  std::string words;
  std::size_t i = 0;
  std::string word;
  while (i < t.size()) {
    const std::size_t before = i;
    const char32_t c = textutil::next_code_point(t, i);
    if (textutil::is_white_space(c)) {
      if (!word.empty()) words += (words.empty() ? "" : " ") + word;
      word.clear();
    } else {
      // Copies all bytes of the code point, from before to i, so multi-byte letters stay whole.
      // Runs of white space end up as single spaces between words.
      word.append(t, before, i - before);
    }
  }
  if (!word.empty()) words += (words.empty() ? "" : " ") + word;
  const std::string key = textutil::lower(words);
  // Entries must be in the form the steps above produce, in lower case with plain apostrophes and
  // single spaces, or they can never match. The whole name is compared: "liked songs 2020" is a
  // playlist.
  static const char* const kNames[] = {
      "liked", "liked songs", "liked music", "liked tracks", "liked videos", "titres likes", "titres aimes",
      "musique likee", "videos j'aime", "gillade latar", "morceaux likes", "morceaux aimes", "lieblingssongs",
      "your liked songs", "musicas curtidas", "begenilen sarkilar", "titres likes spotify", "お気に入りの曲",
      "brani che ti piacciono", "canciones que te gustan", "nummers die je leuk vindt"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return key == n; });
}

std::string playlist_name(std::string_view name) {
  std::string t(drop_csv(last_component(name)));
  std::replace(t.begin(), t.end(), '_', ' ');
  const std::string trimmed(textutil::trim_white_space(t));
  // Covers names such as ".csv" or "_.csv", and ensures there is a first character to read below.
  if (trimmed.empty()) return "Playlist importée";
  std::size_t i = 0;
  textutil::next_code_point(trimmed, i);
  // Raises the first code point, not the first byte, so "été_mix.csv" becomes "Été mix".
  return textutil::upper(std::string_view(trimmed).substr(0, i)) + trimmed.substr(i);
}

// Each ordinary file becomes a playlist of its own, while the tracks of all liked files go into
// one list. The first file that cannot be read fails the whole import.
om::Result<ExportifyBody, std::string> exportify_body(const std::vector<std::pair<std::string, std::string>>& files) {
  Json playlists = Json::array(), liked = Json::array();
  std::size_t tracks_in_playlists = 0;
  for (const auto& [name, text] : files) {
    auto tracks = exportify_tracks(text);
    if (!tracks) return om::err(tracks.error());
    if (is_liked_export(name)) {
      for (auto& t : tracks.value()) liked.push_back(std::move(t));
    } else {
      // Counted before the tracks are moved into the playlist on the next line.
      tracks_in_playlists += tracks.value().size();
      playlists.push_back({{"name", playlist_name(name)}, {"tracks", Json(std::move(tracks.value()))}});
    }
  }
  const std::size_t p = playlists.size(), l = liked.size(), total = l + tracks_in_playlists;
  // Files with a valid header but no tracks end here, even though each has already added an empty
  // playlist.
  if (total == 0) return om::err(std::string("Aucun titre trouvé dans ce fichier"));
  std::vector<std::string> parts;
  if (p > 0) parts.push_back(std::to_string(p) + " playlist" + (p == 1 ? "" : "s"));
  if (l > 0) {
    const std::string s = l == 1 ? "" : "s";
    parts.push_back(std::to_string(l) + " titre" + s + " liké" + s);
  }
  std::string summary;
  for (const auto& part : parts) summary += (summary.empty() ? "" : " et ") + part;
  ExportifyBody out;
  // The plural depends on playlists and liked tracks together: one playlist of 12 gives "1
  // playlist trouvé, 12 titres en tout", while 2 playlists and 5 liked tracks give "2 playlists et
  // 5 titres likés trouvés".
  out.announce = summary + " trouvé" + (p + l >= 2 ? "s" : "") + ", " + std::to_string(total) +
                 " titres en tout : import lancé";
  out.body = {{"source", "spotify"}, {"playlists", std::move(playlists)}, {"likedTracks", std::move(liked)}};
  return out;
}

}  // namespace imports
