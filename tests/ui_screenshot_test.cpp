// The client drawn for real at the narrow and the wide size, and the DJ console in its place.
#include <gtest/gtest.h>

#include <tuple>

#include "base/textutil.hpp"
#include "ui/gui.hpp"
#include "support/media.hpp"
#include "support/shot.hpp"

using namespace testing_support;

namespace {

TEST_F(Screenshot, WindowPictureHasItsSizeAndIsNotFlat) {
  OM_NEED_DISPLAY();
  // Narrow (collapsed sidebar) and wide.
  for (auto [size, w, h] : {std::tuple{"900x600", 900, 600}, std::tuple{"1400x900", 1400, 900}}) {
    auto img = shoot(size);
    ASSERT_TRUE(img) << "no screenshot written at " << size;
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    EXPECT_GE(colours(*img, 3), 3u) << "one flat colour at " << size;
    EXPECT_TRUE(exit_ok_);
    // The window's frame around the page: the player's line, and the sidebar's labels only
    // where it is wide.
    EXPECT_TRUE(shown_text("Aucun titre en cours")) << size << ":\n" << shown_list();
    for (const char* label : {"Accueil", "Rechercher", "Bibliothèque"})
      EXPECT_EQ(shown_text(label).has_value(), w == 1400) << label << " at " << size;
  }
  // Screenshot mode leaves the stored preferences alone.
  EXPECT_EQ(file_mode(config_dir() + "/desktop.json"), 0u);
}

// The DJ console of the debug page "dj": two liked tracks on the decks, started by debug links;
// the window shows the console's own dark background instead of the pages.
TEST_F(Screenshot, DjConsoleReplacesThePages) {
  OM_NEED_DISPLAY();
  // The two deck tracks first, then a browser's worth: long French titles, CJK, emoji, covers
  // (one of them 16:9, shown by its middle on the platter), a track without a cover.
  server_.on("GET", "/api/liked", Reply::json(R"([
    {"id":"dj-1","title":"Soleil d'hiver sur la Croisette","artist":"Léa Martin","durationMs":8000,"thumbnail":"/cover/1.png"},
    {"id":"dj-2","title":"東京ナイト 🌙","artist":"Yuki & Zoé","durationMs":8000,"thumbnail":"/cover/wide.png"},
    {"id":"dj-3","title":"La Ballade des gens qui sont nés quelque part entre Lyon et Marseille","artist":"Orchestre de chambre de la Garonne","durationMs":412000,"thumbnail":"/cover/2.png"},
    {"id":"dj-4","title":"서울의 밤 (Seoul Nights) 🔥🔥","artist":"김민지","durationMs":198000},
    {"id":"dj-5","title":"Mistral gagnant","artist":"Renaud","durationMs":268000,"thumbnail":"/cover/3.png"},
    {"id":"dj-6","title":"Café crème à 6 h du mat’","artist":"Les Petites Heures","durationMs":227000},
    {"id":"dj-7","title":"夜に駆ける","artist":"YOASOBI","durationMs":261000,"thumbnail":"/cover/1.png"},
    {"id":"dj-8","title":"Été indien (remix club 2026) 🌴","artist":"Zoé & Bram","durationMs":354000},
    {"id":"dj-9","title":"Nocturne n° 2 en mi bémol majeur","artist":"Hélène Grimaud","durationMs":301000},
    {"id":"dj-1","title":"Soleil d'hiver sur la Croisette","artist":"Léa Martin","durationMs":8000}])"));
  server_.on("GET", "/api/playlists", Reply::json(R"([
    {"id":"p1","name":"Warm-up du samedi soir","tracks":[]},
    {"id":"p2","name":"クラブ・セット 🎧","tracks":[]}])"));
  auto cover = [this](int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* q = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        const bool ring = std::abs(x - w / 2) < h / 6 && std::abs(y - h / 2) < h / 6;
        q[0] = static_cast<std::uint8_t>(ring ? 250 : r * x / w);
        q[1] = static_cast<std::uint8_t>(ring ? 250 : g * y / h);
        q[2] = b;
        q[3] = 255;
      }
    const std::string path = home() + "/cover.png";
    EXPECT_TRUE(ui::save_png(path, imaging::Image{w, h, std::move(px)}));
    return read_all(path);
  };
  for (auto [name, img] : {std::pair{"1", cover(300, 300, 255, 120, 60)}, std::pair{"2", cover(300, 300, 60, 200, 255)},
                           std::pair{"3", cover(300, 300, 200, 60, 220)}, std::pair{"wide", cover(480, 270, 250, 210, 40)}})
    server_.on("GET", std::string("/cover/") + name + ".png", Reply::text(img, 200, "image/png"));
  // OM_TEST_DJ_AUDIO: a file of one's own to look at real waveforms.
  const char* own = std::getenv("OM_TEST_DJ_AUDIO");
  const std::string audio = own ? read_all(own) : media("tone8s.wav");
  for (const char* id : {"dj-1", "dj-2"})
    server_.on("GET", std::string("/api/stream/") + id, Reply::text(audio, 200, own ? "audio/wav" : media_type("tone8s.wav")));
  env_.set("OM_DEBUG_PAGE", "dj");
  std::vector<std::string> commands;
  if (const char* c = std::getenv("OM_TEST_DJ_COMMANDS"))
    for (auto part : textutil::split(c, ';')) commands.emplace_back(part);
  else
    commands = {"dj:a.play", "dj:b.play"};
  const char* size = std::getenv("OM_TEST_DJ_SIZE");
  const std::string sz = size ? size : "1400x900";
  auto img = shoot(sz, commands, 1, std::string("dj-") + (std::getenv("OM_TEST_DJ_NAME") ? std::getenv("OM_TEST_DJ_NAME") : sz));
  ASSERT_TRUE(img);
  if (std::getenv("OM_TEST_DJ_COMMANDS")) return;  // a look of one's own: nothing to compare
  std::size_t dark = 0;
  for (std::size_t i = 0; i + 3 < img->rgba.size(); i += 4)
    if (img->rgba[i] == 0x0a && img->rgba[i + 1] == 0x0b && img->rgba[i + 2] == 0x0e) ++dark;
  EXPECT_GT(dark, img->rgba.size() / 4 / 20) << "the console background covers little of the window";
  EXPECT_TRUE(exit_ok_);
  // Each deck shows its track, which the browser lists too; nothing of the pages is drawn.
  for (const char* text : {"Soleil d'hiver sur la Croisette", "Léa Martin", "東京ナイト 🌙", "Yuki & Zoé"})
    EXPECT_GE(std::count_if(shown().begin(), shown().end(), [&](const Shown& t) { return t.text == text; }), 2)
        << text << ":\n" << shown_list();
  EXPECT_TRUE(shown_text("9 titres")) << "the browser lists the liked tracks, the repeated one once";
  for (const char* page : {"Accueil", "Aucun titre en cours"}) EXPECT_FALSE(shows(page)) << page;
}

}  // namespace
