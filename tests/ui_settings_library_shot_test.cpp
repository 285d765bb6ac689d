// The settings page's library cards drawn for real: the client runs off-screen against a
// loopback service and the page is read back scrolled to the import, cleanup, transfer and
// archive cards in each of their states: idle, a platform's playlists listed, waiting for the
// authorisation, an import running (its stream paused half-way) and finished, a repair that
// can be undone, and the archive queued, in progress, failed and ready. Every state is shot at
// 1400x900 and checked by the texts the client drew; the import list also at 900x600 and in the
// terminal look, the ready archive at the smallest size. OM_TEST_SHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/shot.hpp"

using namespace testing_support;

namespace {

std::string platform_playlists(const std::string& origin) {
  std::string list = R"([{"id":"__liked__","name":"Titres likés","totalTracks":1342},
    {"id":"p1","name":"Road trip 東京 🌙 — les longues nuits d'été sur l'autoroute du soleil, version intégrale","image":"/covers/1","totalTracks":87},
    {"id":"p2","name":"Ça plane pour moi","totalTracks":1},
    {"id":"p3","name":"Vide","totalTracks":0},
    {"id":"p4","name":"Chill 🎧 lo-fi","image":"/covers/2","totalTracks":214},
    {"id":"p5","name":"Soirée d'anniversaire","totalTracks":45},
    {"id":"p6","name":"K-pop 2024 💜","totalTracks":63},
    {"id":"p7","name":"Jazz du dimanche matin","totalTracks":12}])";
  for (std::size_t at; (at = list.find("\"/covers/")) != std::string::npos;) list.insert(at + 1, origin);
  return list;
}

class LibraryCardShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    const std::string logo = read_all(std::string(OM_SOURCE_DIR) + "/resources/images/logo.png");
    server_.on_prefix("GET", "/covers/", [logo](const Request&) { return Reply::text(logo, 200, "image/png"); });
    // The library's lists are empty; the page's own loads answer below.
    server_.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    server_.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":"u1","username":"zoé","createdAt":"2024-05-01"}})"));
    server_.on("GET", "/api/settings", Reply::json(R"({"theme":"dark"})"));
    server_.on("GET", "/podcast/token", Reply::json(R"({"token":"pk_4f9a2c7e1b"})"));
    server_.on("GET", "/api/spotify/whitelist-status", Reply::json(R"({"whitelisted":true})"));
    server_.on("GET", "/api/spotify/playlists", Reply::json(platform_playlists(server_.origin())));
    archive(R"(null)");
    env_.set("OM_DEBUG_PAGE", "settings");
  }
  // Two events, then the end of the import: at once, or long after the picture was taken.
  void import_stream(bool paused, int late_ms = 0) {
    const std::string first =
        "data: {\"type\":\"playlist\",\"current\":2,\"total\":5,\"name\":\"Road trip 東京 🌙\"}\n"
        "data: {\"type\":\"track\",\"current\":37,\"total\":120,\"track\":\"Ça plane pour moi — Plastic Bertrand\"}\n";
    Reply stream = Reply::text(first + "data: {\"type\":\"done\",\"matched\":112,\"failed\":8,\"total\":120}\n", 200,
                               "text/event-stream");
    stream.delay_ms = late_ms;
    if (paused) {
      stream.chunked = true;
      stream.chunk = first.size();
      stream.chunk_delay_ms = 8000;
    }
    server_.on("GET", "/api/spotify/import", stream);
  }
  void archive(const std::string& job) { server_.on("GET", "/api/library/export", Reply::json(job)); }
  // One state shot at each offset; the picture must not be one flat colour. Together the
  // pictures must show each of `must`.
  void shots(const std::string& label, const std::string& size, const std::vector<int>& offsets,
             const std::vector<const char*>& must = {}) {
    std::vector<std::string> seen;
    for (int off : offsets) {
      env_.set("OM_DEBUG_SCROLL", std::to_string(off));
      auto img = shoot(size, {}, 1, "settings-library-" + label + "-" + size + "-" + std::to_string(off));
      ASSERT_TRUE(img) << label << " " << size << " " << off;
      EXPECT_GE(colours(*img, 8), 8u) << label << " " << size << " " << off;
      for (const Shown& t : shown()) seen.push_back(t.text);
    }
    for (const char* text : must)
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; }))
          << label << " " << size << ": no picture shows «" << text << "»";
  }
  // The import cards and the archive card's top at each size.
  static std::vector<int> at(const std::string& size) {
    if (const char* o = std::getenv("OM_TEST_SHOT_OFFSETS")) {
      std::vector<int> out;
      for (const char* p = o; *p;) {
        out.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p) ++p;
      }
      return out;
    }
    if (size == "1400x900") return {3250, 3700, 4100};
    if (size == "900x600") return {3300, 3650, 4000, 4400};
    return {3300, 3650, 4000, 4350, 4700};
  }
};

// One case a client run per offset: each state at the largest size; the import list also at
// 900x600 and in the terminal look, the ready archive at the smallest size. Apart, the cases
// run side by side and each stays well within a test's time, even under the sanitizers.
struct CardCase {
  const char* name;   // the test's name
  const char* label;  // the pictures' name
  const char* import;  // OM_DEBUG_IMPORT, or none
  const char* dialog;  // OM_DEBUG_DIALOG, or none
  std::string job;     // the archive job the service answers
  bool import_ends;
  const char* size;
  const char* theme;
  std::vector<const char*> shows;  // what the pictures show together
  int import_late_ms = 0;          // the import's answer comes this late, as on a slow machine
};

std::vector<CardCase> card_cases() {
  // Ready for another 20 hours of the real clock.
  const std::string expires = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      20 * 3'600'000 - 60'000);
  const std::string ready =
      R"({"format":"mp3","status":"done","total":1342,"done":1338,"skipped":4,"size":6657199308,"expiresAt":)" + expires +
      "}";
  const std::string queued = R"({"format":"mp3","status":"queued","position":3})";
  return {
      {"idle", "idle", nullptr, nullptr, "null", false, "1400x900", "dark",
       {"Importer depuis vos plateformes", "Télécharger toute ma musique"}},
      {"list", "list", "list", nullptr, queued, false, "1400x900", "dark", {"Tout sélectionner", "Chill 🎧 lo-fi"}},
      {"running", "running", "run", nullptr,
       R"({"format":"opus","status":"running","total":1342,"done":517,"skipped":0,"size":2147483648})", false,
       "1400x900", "dark",
       {"Playlist 2/5: Road trip 東京 🌙", "517 titres sur 1342, 2,0 Go. Vous pouvez fermer l'application."}},
      {"waiting", "waiting", "wait", nullptr, R"({"format":"mp3","status":"failed","error":"espace disque insuffisant"})", false,
       "1400x900", "dark",
       {"En attente de l'autorisation Spotify…", "L'archive n'a pas pu être préparée : espace disque insuffisant."}},
      // Its import answers after the pictures a client starts with: they wait for its events.
      {"ready", "ready", "run", "repair-undo", ready, true, "1400x900", "dark",
       {"Import terminé !", "112 trouvés, 8 non trouvés sur 120 titres", "Annuler la réparation", "Archive prête"}, 7000},
      {"list_900x600", "list", "list", nullptr, queued, false, "900x600", "dark", {"Tout sélectionner", "Chill 🎧 lo-fi"}},
      // The terminal look: square corners, the picker on the page colour.
      {"term_list", "term-list", "list", nullptr, queued, false, "1400x900", "spt-gruvbox", {"Chill 🎧 lo-fi"}},
      // The window's smallest size: the ready archive.
      {"min_ready", "min-ready", "run", "repair-undo", ready, true, "820x540", "dark", {"Import terminé !", "Archive prête"}},
  };
}

class LibraryCardStates : public LibraryCardShots, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LibraryCardStates, ShowWhatTheirStateSays) {
  OM_NEED_DISPLAY();
  const CardCase c = card_cases().at(GetParam());
  server_.on("GET", "/api/settings", Reply::json(std::string(R"({"theme":")") + c.theme + "\"}"));
  if (c.import) env_.set("OM_DEBUG_IMPORT", c.import);
  if (c.dialog) env_.set("OM_DEBUG_DIALOG", c.dialog);
  archive(c.job);
  import_stream(!c.import_ends, c.import_late_ms);
  shots(c.label, c.size, at(c.size), c.shows);
}

INSTANTIATE_TEST_SUITE_P(EachState, LibraryCardStates, ::testing::Range<std::size_t>(0, card_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) { return card_cases()[i.param].name; });

}  // namespace
