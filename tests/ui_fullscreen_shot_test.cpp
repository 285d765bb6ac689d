// The full-screen player and the now-playing panel drawn for real: the client runs off-screen
// under the test display against a loopback service holding a cover, long French, CJK and
// emoji titles and lyrics in the service's record format (timed with syllables, untimed, none,
// with a translation), and each state is read back as a screenshot: the overlay shown (paused)
// and hidden (playing), the translation, the karaoke voice, compact and swapped modes, the
// visualiser, plain lyrics, a track without lyrics, and the side panel, each showing the lines
// its state is about. With OM_TEST_SHOT_DIR set the pictures are kept there to be looked at.
#include <gtest/gtest.h>

#include <set>

#include "support/media.hpp"
#include "ui/gui.hpp"
#include "support/shot.hpp"

using namespace testing_support;

namespace {

// A 300-pixel cover: a warm diagonal gradient with a pale disc.
std::string cover_png(const std::string& dir) {
  imaging::Image img{300, 300, std::vector<std::uint8_t>(300 * 300 * 4)};
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const bool disc = (x - 150) * (x - 150) + (y - 150) * (y - 150) < 60 * 60;
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * 300 + x) * 4];
      p[0] = disc ? 240 : static_cast<std::uint8_t>(120 + x / 3);
      p[1] = disc ? 236 : static_cast<std::uint8_t>(40 + y / 4);
      p[2] = disc ? 228 : static_cast<std::uint8_t>(90 + (x + y) / 8);
      p[3] = 255;
    }
  const std::string path = dir + "/cover.png";
  EXPECT_TRUE(ui::save_png(path, img));
  return read_all(path);
}

// Timed lines from 2 s, every 3 s, each word a syllable pair, a pause in the middle.
std::string timed_lyrics() {
  const char* lines[] = {"Sous le ciel de Paris s'envole une chanson",
                         "Elle est née d'aujourd'hui dans le cœur d'un garçon",
                         "",
                         "東京の夜に歌が流れる 🎶",
                         "Hum hum, sous le ciel de Paris marchent des amoureux",
                         "Leur bonheur se construit sur un air fait pour eux",
                         "Et la Seine, qui rêve, s'endort sous les ponts",
                         "Plus loin la nuit s'étire jusqu'au petit matin clair",
                         "Sous le ciel de Paris, jusqu'au soir vont chantant"};
  std::string out = R"({"synced":[)";
  double t = 2;
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    if (i) out += ",";
    const std::string text = lines[i];
    out += R"({"time":)" + std::to_string(t) + R"(,"text":")" + text + R"(","words":[)";
    std::size_t start = 0;
    double s = t;
    bool first = true;
    while (start < text.size()) {
      std::size_t sp = text.find(' ', start);
      const std::string word = text.substr(start, sp == std::string::npos ? std::string::npos : sp - start);
      if (!first) out += ",";
      first = false;
      out += R"({"t":")" + word + (sp == std::string::npos ? "" : " ") + R"(","s":)" + std::to_string(s) +
             R"(,"e":)" + std::to_string(s + 0.3) + "}";
      s += 0.3;
      if (sp == std::string::npos) break;
      start = sp + 1;
    }
    out += "]}";
    t += text.empty() ? 6 : 3;
  }
  return out + "]}";
}

class FullscreenWindow : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    cover_ = cover_png(home());
    server_.on_prefix("GET", "/covers/", [this](const Request&) { return Reply::text(cover_, 200, "image/png"); });
    const std::string c = server_.origin() + "/covers/1";
    server_.on("GET", "/api/liked", Reply::json(R"([
      {"id":"tParisCiel1","title":"Sous le ciel de Paris — version orchestrale intégrale, enregistrée en public à l'Olympia","artist":"Zoé Lefèvre & l'Orchestre de chambre de Montréal","artistId":"ar1","albumId":"al1","durationMs":300000,"thumbnail":")" + c + R"("},
      {"id":"tTokyoNuit1","title":"東京ナイト 🌙","artist":"Yuki & Zoé","durationMs":8000,"thumbnail":")" + c + R"("},
      {"id":"tSansParole","title":"Instrumental sans paroles","artist":"Léa Martin","durationMs":8000}])"));
    server_.on("GET", "/api/lyrics/tParisCiel1", Reply::json(timed_lyrics()));
    server_.on("GET", "/api/lyrics/tTokyoNuit1",
               Reply::json(R"({"lyrics":"Dans la nuit de Tokyo\n東京の夜\n\nLes néons dansent sur la pluie 🌧️\nEt je t'attends encore"})"));
    server_.on("GET", "/api/lyrics/tSansParole", Reply::json(R"({"error":"introuvable"})", 404));
    server_.on("GET", "/api/lyrics/tParisCiel1/translation",
               Reply::json(R"({"lines":{"東京の夜に歌が流れる 🎶":"Dans la nuit de Tokyo une chanson s'écoule 🎶"}})"));
    server_.on("GET", "/api/lyrics/tParisCiel1/instrumental", Reply::json(R"({"ready":true})"));
    // The timed track lasts past its lines so that a seek lands on a sung one.
    const std::string long_tone = media("long.opus.webm");
    for (const char* path : {"/api/stream/tParisCiel1", "/api/lyrics/tParisCiel1/instrumental/audio"})
      server_.on("GET", path, Reply::text(long_tone, 200, media_type("long.opus.webm")));
    for (const char* id : {"tTokyoNuit1", "tSansParole"})
      server_.on("GET", std::string("/api/stream/") + id, Reply::text(media("tone8s.wav"), 200, media_type("tone8s.wav")));
  }
  std::optional<imaging::Image> look(const std::string& name, const std::string& size, const std::string& options) {
    env_.set("OM_DEBUG_PAGE", "fullscreen");
    env_.set("OM_DEBUG_FS", options);
    return shoot(size, {}, 1, "fullscreen-" + name + "-" + size);
  }
  std::string cover_;
};

// The words of the sung lines are drawn one by one (several times, for their glow): a line is
// found in the texts joined by spaces.
const char* const kFirst = "Sous le ciel de Paris s'envole une chanson";
const char* const kSecond = "Elle est née d'aujourd'hui dans le cœur d'un garçon";
const char* const kTokyo = "東京の夜に歌が流れる 🎶";
const char* const kHum = "Hum hum, sous le ciel de Paris marchent des amoureux";

// Every state at the largest size, each unlike the others; the smaller and larger sizes are a
// test of their own, as together they took over half a test's time limit under the sanitizers.
TEST_F(FullscreenWindow, EveryState) {
  OM_NEED_DISPLAY();
  struct Case {
    const char* name;
    const char* options;
    std::vector<std::string> says, never;
  } cases[] = {
      {"paused", "q:paris,seek:15", {kFirst, kSecond}, {}},
      {"playing", "q:paris,seek:15,play", {kTokyo, kHum}, {}},
      {"translated", "q:paris,seek:15,tr", {kSecond, "Dans la nuit de Tokyo une chanson s'écoule 🎶"}, {}},
      {"karaoke", "q:paris,seek:21,karaoke", {kTokyo, kHum}, {}},
      {"compact", "q:paris,seek:15,compact", {kFirst, kSecond}, {}},
      {"swap-viz", "q:paris,seek:15,swap,viz,play,vol:1", {kTokyo, kHum}, {}},
      {"plain", "q:東京", {"Dans la nuit de Tokyo", "東京の夜", "Les néons dansent sur la pluie 🌧️", "Et je t'attends encore"},
       {kFirst}},
      {"none", "q:instrumental", {"Instrumental sans paroles", "Léa Martin"}, {"Sous", "Tokyo"}},
      {"panel", "q:paris,seek:15,panel",
       {"En cours de lecture", "Sous le ciel de Paris — version orchestrale", "Paroles", kTokyo}, {}},
  };
  std::set<std::vector<std::uint8_t>> seen;
  for (const auto& c : cases) {
    auto img = look(c.name, "1400x900", c.options);
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->width, 1400);
    EXPECT_TRUE(seen.insert(img->rgba).second) << c.name << " looks like another state";
    const std::string all = joined(shown());
    for (const std::string& part : c.says)
      EXPECT_NE(all.find(part), std::string::npos) << c.name << " lacks «" << part << "»:\n" << shown_list();
    for (const std::string& part : c.never) EXPECT_EQ(all.find(part), std::string::npos) << c.name << " shows «" << part << "»";
    if (std::string_view(c.name) == "karaoke") {  // the instrumental voice took over the stream
      EXPECT_GT(server_.count("GET", "/api/lyrics/tParisCiel1/instrumental/audio"), 0u);
    }
  }
}

TEST_F(FullscreenWindow, PausedAndPanelAtOtherSizes) {
  OM_NEED_DISPLAY();
  for (const char* size : {"1920x1080", "900x600", "820x540"}) {
    ASSERT_TRUE(look("paused", size, "q:paris,seek:15"));
    EXPECT_NE(joined(shown()).find(kSecond), std::string::npos) << "paused " << size << ":\n" << shown_list();
    ASSERT_TRUE(look("panel", size, "q:paris,seek:15,panel"));
    for (const char* part : {"En cours de lecture", "Paroles", kTokyo})
      EXPECT_NE(joined(shown()).find(part), std::string::npos) << "panel " << size << " lacks «" << part << "»";
  }
}

}  // namespace
