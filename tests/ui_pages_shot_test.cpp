// The home and search pages drawn for real: the client starts off-screen under the test
// display against a loopback service holding realistic data (real cover pictures, long French
// titles, CJK, emoji avatars), opens a page through OM_DEBUG_PAGE and writes screenshots; each
// picture is checked by the texts the client drew in it. OM_TEST_SHOT_DIR keeps the pictures to
// be looked at.
#include <gtest/gtest.h>

#include "service/api.hpp"
#include "base/imaging.hpp"
#include "support/shot.hpp"
#include "ui/gui.hpp"

using namespace testing_support;

namespace {

// A 300-pixel cover: a diagonal gradient between two colours of the hue, with a disc.
std::string cover_png(const std::string& dir, int n) {
  // Four bytes a pixel, red, green, blue and alpha, in rows of 300 pixels with no padding between
  // them: 360,000 bytes in all.
  imaging::Image img{300, 300, std::vector<std::uint8_t>(300 * 300 * 4)};
  // 47 and 360 share no factor, so the twelve covers get twelve different hues: cover 1 has 47,
  // cover 7 has 329, and cover 8 wraps round to 16.
  const int hue = (n * 47) % 360;
  // One colour byte. The sine is moved into 0 to 1, so with t at most 1 the result stays between
  // 60 and 240 and the cast cannot overflow. For cover 0, shift 0 has a sine of 0, which gives 60
  // + 90 · t: 91 at the darkest corner.
  auto channel = [&](int shift, float t) {
    const float h = static_cast<float>((hue + shift) % 360) / 360.0f;
    return static_cast<std::uint8_t>(60 + 180 * t * (0.5f + 0.5f * std::sin(6.283f * h)));
  };
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      // Grows along the diagonal from 0.35 at the top left corner to just under 1 at the bottom
      // right, where x + y is 598.
      const float t = 0.35f + 0.65f * static_cast<float>(x + y) / 600.0f;
      // Squared distances avoid a root: the disc has a radius of 60 pixels around the point (150,
      // 150).
      const bool disc = (x - 150) * (x - 150) + (y - 150) * (y - 150) < 60 * 60;
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * 300 + x) * 4];
      p[0] = disc ? 240 : channel(0, t);
      p[1] = disc ? 240 : channel(120, t);
      p[2] = disc ? 235 : channel(240, t);
      p[3] = 255;
    }
  const std::string path = dir + "/cover" + std::to_string(n) + ".png";
  // An EXPECT, because the fatal ASSERT form needs a function that returns void. The file's bytes
  // are then read back, so what the service sends is the encoded PNG and not the raw pixels.
  EXPECT_TRUE(ui::save_png(path, img));
  return read_all(path);
}

// Read by index together with kArtists, and both must keep twelve entries because track() takes i
// % 12. The expected texts of the tests depend on the positions: "Papaoutai" at 6 ends the second
// playlist and "Dernière danse" at 4 opens the top 50.
const char* kTitles[] = {
    "Je veux",
    "La Vie en rose (version remasterisée pour le cinquantième anniversaire)",
    "夜に駆ける",
    "Alors on danse",
    "Dernière danse",
    "Tous les mêmes",
    "Papaoutai",
    "Ces soirées-là",
    "Bella ciao 🎶",
    "Les Champs-Élysées",
    "Formidable",
    "Désenchantée",
};
// The artist at each index belongs to the title at the same index. Stromae stands at 3, 5, 6 and
// 10, so a search for that name has matches among the first eight tracks, which are the liked
// ones.
const char* kArtists[] = {"Zaz", "Édith Piaf", "YOASOBI", "Stromae", "Indila", "Stromae",
                          "Stromae", "Yannick", "Naestro, Maître Gims, Slimane, Vitaa, Dadju", "Joe Dassin",
                          "Stromae", "Mylène Farmer"};

// SetUp gives the service a full set of answers. A test that needs another state registers the
// routes again with other arguments, then calls check(), which shoots the page and compares the
// texts drawn in it.
class PagesShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    // One cover for each value of i % 12 that track() puts in a thumbnail address. They are made
    // before the routes, whose handlers index covers_ and take a remainder by its size, which must
    // not be zero.
    for (int i = 0; i < 12; ++i) covers_.push_back(cover_png(home(), i));
    server_.on_prefix("GET", "/covers/", [this](const Request& r) {
      // "/covers/" is 8 characters long, so the number starts there: "/covers/3" gives 3. Text
      // that is no number gives 0, and the remainder below keeps the index inside covers_.
      const int n = std::atoi(r.path.c_str() + 8);
      Reply rep = Reply::text(covers_[static_cast<std::size_t>(n) % covers_.size()], 200, "image/png");
      return rep;
    });
    // The fallback for API paths that have no route of their own: an empty list, so a request
    // these tests do not care about still gets valid JSON.
    server_.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    server_.on_prefix("GET", "/api/avatars/", [this](const Request& r) {
      // The path's length picks the picture, with no id to parse: a path of 15 characters gets
      // cover 3. Ids of equal length share a picture.
      return Reply::text(covers_[r.path.size() % covers_.size()], 200, "image/png");
    });
    server_.on("GET", "/api/settings", Reply::json("{}"));
    server_.on("GET", "/api/economy/me", Reply::json(R"({"balance":12450})"));
    // Tracks 0 to 7. The liked page is expected to count them as "8 titres", so a change of length
    // here must be made there too.
    server_.on("GET", "/api/liked", Reply::json(tracks(0, 8)));
    server_.on("GET", "/api/playlists", Reply::json(playlists()));
    home_routes(0);
    search_routes(0);
    list_routes();
  }

  std::string track(int i) {
    // Titles, artists and covers repeat every twelve tracks, while the id and the length go on
    // changing with i.
    const int k = i % 12;
    // Track 3 gets the id "vid1003abcdefg". Four digits are kept, so ids differ as long as i stays
    // below 9000; at 9000 the digits would be cut to "1000", the id of track 0. Lengths start at 2
    // min 30 s and grow by about 8 seconds a track.
    api::Json t = {{"id", "vid" + std::to_string(1000 + i).substr(0, 4) + "abcdefg"},
                   {"title", kTitles[k]},
                   {"artist", kArtists[k]},
                   {"durationMs", 150000 + 7919 * i},
                   {"thumbnail", server_.origin() + "/covers/" + std::to_string(i % 12)}};
    if (i % 5 == 4) t.erase("thumbnail");  // a missing cover
    // Tracks 0, 3, 6 and so on name the album b1, which list_routes() serves; the others have no
    // album id.
    if (i % 3 == 0) t["albumId"] = "b1";
    return t.dump();
  }
  std::string tracks(int from, int n) {
    std::string out = "[";
    // The comma goes before each track but the first, so a count of 0 gives a valid "[]".
    // tracks(3, 2) holds tracks 3 and 4.
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + track(from + i);
    return out + "]";
  }
  std::string playlists() {
    const char* names[] = {"Été 2025 ☀️", "Pour courir le dimanche matin au bord du canal", "Chill", "旅行",
                           "Soirée", "Vide"};
    std::string out = "[";
    for (int i = 0; i < 6; ++i) {
      // Playlist i starts at track 3 · i and holds four, so neighbours share one: p0 has 0 to 3,
      // p1 has 3 to 6. The last, "Vide", has none. The names are pasted into the JSON unescaped
      // and so must not contain a quote or a backslash.
      out += (i ? "," : "") + std::string(R"({"id":"p)") + std::to_string(i) + R"(","name":")" + names[i] +
             R"(","tracks":)" + (i == 5 ? "[]" : tracks(i * 3, 4)) + "}";
    }
    return out + "]";
  }

  // The catalogue of the second part: an artist with a biography, one without, an album, the
  // radio directory (a station without a logo, a long name), popular podcasts with episodes.
  void list_routes() {
    // The addresses are written into the bodies when the routes are registered, so the server's
    // origin must be known by then.
    const std::string o = server_.origin();
    server_.on("GET", "/api/pinned-artists",
            Reply::json(R"([{"artistId":"a1","name":"Stromae","thumbnail":")" + o +
                        R"(/covers/3"},{"artistId":"a2","name":"Un groupe sans biographie"}])"));
    // b1 stands first and is the album that the "album:" page is expected to show. b2 has neither
    // artist nor cover.
    server_.on("GET", "/api/liked-albums",
            Reply::json(R"([{"albumId":"b1","name":"Racine carrée","artist":"Stromae","thumbnail":")" + o +
                        R"(/covers/5"},{"albumId":"b2","name":"Sans artiste"}])"));
    // Used for both the albums and the singles of the artist below. b3 has no cover, and of the
    // three albums b1 alone has a page of its own here.
    const std::string albums = R"([{"albumId":"b1","name":"Racine carrée","year":"2013","thumbnail":")" + o +
                               R"(/covers/5"},{"albumId":"b3","name":"Cheese","year":"2010"},{"albumId":"b4","name":"Multitude","year":"2022","thumbnail":")" +
                               o + R"(/covers/7"}])";
    server_.on("GET", "/api/artist/a1",
            Reply::json(R"({"name":"Stromae","thumbnail":")" + o + R"(/covers/3","songs":)" + tracks(0, 6) +
                        R"(,"albums":)" + albums + R"(,"singles":)" + albums +
                        R"(,"similarArtists":[{"artistId":"a3","name":"Angèle","thumbnail":")" + o +
                        R"(/covers/8"},{"artistId":"a4","name":"Orelsan"}]})"));
    // No songs, no picture and no albums: the case behind "Aucun titre trouvé pour cet artiste".
    server_.on("GET", "/api/artist/a2", Reply::json(R"({"name":"Un groupe sans biographie","songs":[]})"));
    server_.on("GET", "/api/artists/about", [](const Request& r) {
      // The name is looked for in the raw query, which works because "Stromae" has no character
      // that needs percent-encoding. Other names are answered as not found.
      if (r.query.find("Stromae") == std::string::npos) return Reply::json(R"({"found":false})");
      std::string rel = "[";
      // Fourteen releases, one a year from 2009 to 2022. Those at i = 0, 3, 6, 9 and 12 are albums
      // and the other nine are singles.
      for (int i = 0; i < 14; ++i)
        rel += std::string(i ? "," : "") + R"({"date":")" + std::to_string(2009 + i) +
               R"(-01-01","title":"Sortie numéro )" + std::to_string(i + 1) + R"(","type":")" +
               (i % 3 ? "Single" : "Album") + R"("})";
      rel += "]";
      return Reply::json(
          R"({"found":true,"type":"Person","country":"BE","begin":"2000","genres":["hip hop","electronic dance music","chanson"],"bio":"Paul Van Haver, dit Stromae, est un auteur-compositeur-interprète belge. Révélé en 2009 par « Alors on danse », il mêle musique électronique et chanson, avec des textes qui abordent la solitude, la maladie ou la paternité.","wikipediaUrl":"https://fr.wikipedia.org/wiki/Stromae","releases":)" +
          rel + "}");
    });
    // Nine tracks, the count expected in "Stromae • 2013 • 9 titres".
    server_.on("GET", "/api/album/b1",
            Reply::json(R"({"name":"Racine carrée","artist":"Stromae","year":"2013","thumbnail":")" + o +
                        R"(/covers/5","tracks":)" + tracks(0, 9) + "}"));
    // The list follows neither the names nor the station counts, one country has an empty code and
    // one has a very long name.
    server_.on("GET", "/api/radio-stations/countries",
            Reply::json(R"([{"name":"France","code":"FR","stationCount":3120},{"name":"Belgique","code":"BE","stationCount":640},{"name":"Royaume-Uni de Grande-Bretagne et d'Irlande du Nord","code":"GB","stationCount":4410},{"name":"Japon","code":"JP","stationCount":380},{"name":"Internationale","code":"","stationCount":12},{"name":"Allemagne","code":"DE","stationCount":5200},{"name":"Canada","code":"CA","stationCount":1290}])"));
    // The three stations go from complete to bare: the last has an empty codec, a bit rate of 0,
    // no tags and no logo.
    server_.on("GET", "/api/radio-stations/stations/FR",
            Reply::json(R"([{"uuid":"s1","name":"FIP","codec":"AAC","bitrate":192,"tags":"jazz, éclectique, monde","favicon":"https://img.example/fip.png"},{"uuid":"s2","name":"France Inter — la radio de service public qui parle à tout le monde, tout le temps","codec":"mp3","bitrate":128,"tags":"news,talk"},{"uuid":"s3","name":"Radio sans logo","codec":"","bitrate":0,"tags":""}])"));
    server_.on("GET", "/api/radio-stations/favicon", [this](const Request&) {
      return Reply::text(covers_[9], 200, "image/png");
    });
    // Three shapes of show: p1 has a feed address, p2 a playlist id and no artwork, p3 neither of
    // the two addresses. p1 must stay first, since "podcast:0" is expected to open it.
    server_.on("GET", "/api/podcasts/popular",
            Reply::json(R"([{"id":"p1","title":"Les Pieds sur terre","author":"France Culture","artwork":")" + o +
                        R"(/covers/1","provider":"itunes","providers":["itunes","spotify"],"feedUrl":"https://feeds.example/1"},{"id":"p2","title":"Un podcast au titre vraiment beaucoup trop long pour sa carte","author":"Quelqu'un","provider":"youtube","youtubePlaylistId":"PL2"},{"id":"p3","title":"Affaires sensibles","author":"France Inter","artwork":")" +
                        o + R"(/covers/4","provider":"spotify"}])"));
    // The same three episodes for whichever show asks. The lengths are 28 min 54 s, none, and 1 h
    // 23 min 45 s, and the second date has no time of day.
    server_.on("GET", "/api/podcasts/episodes",
            Reply::json(R"([{"title":"Une histoire vraie, racontée par celles et ceux qui l'ont vécue","audioUrl":"https://audio.example/1.mp3","pubDate":"2024-05-05T06:00:00Z","durationMs":1734000},{"title":"Épisode sans durée","audioUrl":"https://audio.example/2.mp3","pubDate":"2024-02-01"},{"title":"Un long format","audioUrl":"https://audio.example/3.mp3","pubDate":"2023-12-24","durationMs":5025000}])"));
  }

  // The friends page's lists: `n` friends (some playing, some with a last track, long French
  // names, CJK, emoji) and `requests` people asking.
  void friends_routes(int n, int requests) {
    const char* names[] = {"Léa Dupré-Saint-Martin de la Tour-d'Auvergne", "健二 🎧", "Théo", "Anaïs",
                           "Marie-Antoinette de Saint-Exupéry-Villeneuve", "王小明", "Chloé 🌸", "Gaëlle"};
    std::string list = "[";
    for (int i = 0; i < n; ++i) {
      // The eight names are reused with a number from friend 8 on ("… 8"), so 200 friends have 200
      // different names. Friends 2, 5, 8 and so on are offline.
      api::Json f = {{"id", "f" + std::to_string(i)},
                     {"username", std::string(names[i % 8]) + (i >= 8 ? " " + std::to_string(i) : "")},
                     {"online", i % 3 != 2}};
      // Of every four friends the first is playing, the second has a last track and the other two
      // have neither. This cycle is independent of the online one, so friend 8 is offline with a
      // track playing. Friend 0 plays track 0, the "Je veux - Zaz" that FriendsPage looks for.
      if (i % 4 == 0) f["nowPlaying"] = {{"track", api::Json::parse(track(i))}, {"playing", true}};
      else if (i % 4 == 1) f["lastTrack"] = api::Json::parse(track(i + 1));
      list += (i ? "," : "") + f.dump();
    }
    server_.on("GET", "/api/friends/activity", Reply::json(list + "]"));
    std::string asks = "[";
    // The names start four places further than the friends' do: three requests come from names 4,
    // 5 and 6, the middle one being the "王小明" the test expects.
    for (int i = 0; i < requests; ++i)
      asks += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","username":")" +
              names[(i + 4) % 8] + R"("})";
    server_.on("GET", "/api/friends/requests", Reply::json(asks + "]"));
  }

  // delay > 0: every home request waits that long (the loading state); empty: nothing to show.
  void home_routes(int delay, bool empty = false) {
    // Puts the same delay on each home answer. The delay is captured by value, so the answers of
    // one call do not change when home_routes() is called again with another.
    auto json = [delay](std::string body) {
      Reply r = Reply::json(std::move(body));
      r.delay_ms = delay;
      return r;
    };
    const std::string none = "[]";
    // The lists from here to the memories start at 20, 40, 60, 80, 100 and 110, far enough apart
    // that no track id is in two of them, although the titles repeat. An empty answer keeps its
    // route's outer type, a list or an object.
    server_.on("GET", "/api/recent", json(empty ? none : tracks(20, 12)));
    server_.on("GET", "/api/charts/top50", json(empty ? "{}" : R"({"tracks":)" + tracks(40, 12) + "}"));
    server_.on("GET", "/api/radio/discover", json(empty ? none : tracks(60, 10)));
    // Four names, one more than the three that the section's subtitle quotes.
    server_.on("GET", "/api/radio/for-you",
            json(empty ? "{}" : R"({"tracks":)" + tracks(80, 10) + R"(,"basedOn":["Stromae","Zaz","Angèle","Indila"]})"));
    server_.on("GET", "/api/radio/memories", json(empty ? "{}" : R"({"forgotten":)" + tracks(100, 8) + R"(,"yearAgo":)" + tracks(110, 8) + "}"));
    server_.on("GET", "/api/radio/daily-mixes",
            json(empty ? none
                       : R"([{"id":"m1","name":"Mix du jour 1","tracks":)" + tracks(0, 3) +
                             R"(},{"id":"m2","name":"Mix du jour 2","description":"Chanson française et pop","tracks":)" +
                             tracks(5, 3) + "}]"));
    server_.on("GET", "/api/moods",
            json(empty ? "{}"
                       : R"({"moods":[{"id":"calme","name":"Calme","description":"Doux","icon":"leaf","tracks":)" +
                             tracks(0, 3) + R"(},{"id":"energie","name":"Énergie","description":"Pour bouger","icon":"bolt","tracks":)" +
                             tracks(3, 2) + R"(}],"coverage":{"analyzed":12,"total":40}})"));
    // The first friend has an avatar and a valid accent colour. The second has no avatar and an
    // accent that is not a colour, so the page also has to draw a profile it cannot use as sent.
    server_.on("GET", "/api/friends/feed",
            json(empty ? "{}"
                       : R"({"groups":[{"friend":{"id":"f1","username":"Léa","profile":{"avatar":"🎧","accentColor":"#e0245e"}},"type":"likes","count":3,"tracks":)" +
                             tracks(3, 3) +
                             R"(},{"friend":{"id":"f2","username":"Maximilien-Alexandre","profile":{"accentColor":"nope"}},"type":"add","count":1,"playlist":{"name":"Route des vacances 🚗"},"tracks":)" +
                             tracks(7, 1) + "}]}"));
  }
  // delay > 0: the searches wait that long.
  void search_routes(int delay) {
    // One route serves the search tabs except the profiles, told apart by the type in the query.
    // The delay is captured when the route is registered, so a test must call search_routes()
    // before it shoots.
    server_.on("GET", "/api/search", [this, delay](const Request& r) {
      std::string body = "[]";
      // "zzzz" is the tests' word for a search without results: the body then stays an empty list,
      // whatever the type.
      if (r.query.find("zzzz") == std::string::npos) {
        if (r.query.find("type=songs") != std::string::npos) body = tracks(0, 12);
        else if (r.query.find("type=artists") != std::string::npos)
          body = R"([{"id":"a1","name":"Stromae","thumbnail":")" + server_.origin() +
                 R"(/covers/3"},{"id":"a2","name":"Édith Piaf"},{"id":"a3","name":"YOASOBI","thumbnail":")" +
                 server_.origin() + R"(/covers/2"}])";
        else if (r.query.find("type=albums") != std::string::npos)
          body = R"([{"id":"b1","name":"Racine carrée","artist":"Stromae","thumbnail":")" + server_.origin() +
                 R"(/covers/5"},{"id":"b2","name":"Un album sans artiste au titre bien trop long"}])";
        else body = tracks(3, 6);
      }
      Reply rep = Reply::json(body);
      rep.delay_ms = delay;
      return rep;
    });
    server_.on("GET", "/api/users/search", [delay](const Request& r) {
      Reply rep = Reply::json(r.query.find("zzzz") != std::string::npos
                                  ? "[]"
                                  : R"([{"id":"u7","username":"stromae_fan_2025"},{"id":"u8","username":"Élodie 🌸"}])");
      rep.delay_ms = delay;
      return rep;
    });
  }

  // The client on the page, read back at its second screenshot (so that covers have had time
  // to arrive).
  std::optional<imaging::Image> shoot(const std::string& size, const std::string& page, const std::string& label) {
    // The page reaches the client through its environment, so it must be set before the base
    // class's shoot() runs. The size is part of the label, which keeps the pictures of one page at
    // three sizes apart.
    env_.set("OM_DEBUG_PAGE", page);
    return Screenshot::shoot(size, {}, 1, label + "-" + size);
  }

  // The page shot at the size: the window's size, more than a flat page, and what it must show
  // (each text held by a text drawn) and must not (an empty state while the list is loading).
  std::optional<imaging::Image> check(const std::string& size, int w, int h, const std::string& page,
                                      const std::string& label, std::initializer_list<const char*> must = {},
                                      std::initializer_list<const char*> never = {}) {
    auto img = shoot(size, page, label);
    EXPECT_TRUE(img) << label << " " << size;
    // The failure is already recorded; returning here keeps the lines below from reading an empty
    // optional. Callers that use the picture have to test it too.
    if (!img) return img;
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    EXPECT_GE(colours(*img, 50, 97), 10u) << label << " " << size;
    for (const char* text : must) EXPECT_TRUE(shows(text)) << label << " " << size << " lacks «" << text << "»; it shows:\n" << shown_list();
    for (const char* text : never) EXPECT_FALSE(shows(text)) << label << " " << size << " shows «" << text << "»";
    return img;
  }

  // PNG bytes, where the index is the number in "/covers/N". Filled once in SetUp and then read by
  // the route handlers.
  std::vector<std::string> covers_;
};

// The window sizes a page is shot at, the largest first.
struct Size {
  // The text is what the client is given and the two numbers are what the picture must measure, so
  // they have to agree.
  const char* text;
  int w, h;
};
// The single-size tests take kSizes[0] as the largest, so the order matters.
constexpr Size kSizes[] = {{"1400x900", 1400, 900}, {"900x600", 900, 600}, {"820x540", 820, 540}};

// Every state at the largest size; the first of each group at the two smaller ones too. The
// groups are tests of their own: together they took over half a test's time limit under the
// sanitizers on a loaded machine.
TEST_F(PagesShots, HomeAndSearchAtEachSize) {
  OM_NEED_DISPLAY();
  for (const Size& s : kSizes) {
    check(s.text, s.w, s.h, "home", "home", {"Récemment écoutés", "Titres likés"});
    // The page text holds the tab's number, then the query. Track 3, "Alors on danse", is both a
    // liked title and a song result.
    check(s.text, s.w, s.h, "search:0:stromae", "search-titres", {"DANS VOTRE BIBLIOTHÈQUE", "Alors on danse"});
  }
}

TEST_F(PagesShots, SearchTabsAndStates) {
  OM_NEED_DISPLAY();
  {
    const Size& s = kSizes[0];
    check(s.text, s.w, s.h, "search", "search-genres", {"Parcourir tous les genres"});
    // Entry t - 1 belongs to tab t, in the order of the client's tabs, with a text that the tab's
    // answer contains. Tab 0, the titles, is shot in the test above.
    const std::pair<const char*, const char*> tabs[] = {{"videos", "Dernière danse"},
                                                        {"artistes", "YOASOBI"},
                                                        {"albums", "Racine carrée"},
                                                        {"soundcloud", "Ces soirées-là"},
                                                        {"profils", "stromae_fan_2025"}};
    for (int t = 1; t < 6; ++t)
      check(s.text, s.w, s.h, "search:" + std::to_string(t) + ":stromae",
            std::string("search-") + tabs[t - 1].first, {tabs[t - 1].second});
    check(s.text, s.w, s.h, "search:0:zzzz", "search-empty", {"Aucun résultat"});
    check(s.text, s.w, s.h, "search:3:zzzz", "search-empty-albums", {"Aucun résultat pour « zzzz »"});
    // The answers now wait eight seconds, which has to outlast the second screenshot for the
    // loading state to be in it. This replaces the search routes, so the states that need prompt
    // answers are shot first.
    search_routes(8000);
    check(s.text, s.w, s.h, "search:0:lent", "search-loading", {}, {"Aucun résultat"});
    check(s.text, s.w, s.h, "search:1:lent", "search-loading-videos", {}, {"Aucun résultat"});
  }
}

TEST_F(PagesShots, HomeEmptyAndLoading) {
  OM_NEED_DISPLAY();
  {
    const Size& s = kSizes[0];
    // Empties the home sections alone: the liked titles and the playlists keep the answers given
    // in SetUp.
    home_routes(0, true);
    check(s.text, s.w, s.h, "home", "home-empty", {"Écoutez de la musique pour voir vos récents ici"});
    // The lists are full again but late, so a page that says they are empty would be judging
    // before the answer has come.
    home_routes(8000);
    check(s.text, s.w, s.h, "home", "home-loading", {},
          {"Écoutez de la musique pour voir vos récents ici", "Créez votre première playlist"});
    home_routes(0);
  }
}

TEST_F(PagesShots, ListPagesAtEachSize) {
  OM_NEED_DISPLAY();
  for (const Size& s : kSizes) {
    check(s.text, s.w, s.h, "liked", "liked", {"Titres likés", "8 titres"});
    check(s.text, s.w, s.h, "artist:stromae", "artist", {"ARTISTE", "Titres populaires"});
  }
}

TEST_F(PagesShots, ListAndListeningPagesAtTheLargestSize) {
  OM_NEED_DISPLAY();
  {
    const Size& s = kSizes[0];
    // The second playlist, tracks 3 to 6, whose last title is "Papaoutai".
    check(s.text, s.w, s.h, "playlist:pour courir le dimanche matin au bord du canal", "playlist",
          {"4 titres", "Papaoutai"});
    const auto empty = check(s.text, s.w, s.h, "playlist:vide", "playlist-empty", {"Cette playlist est vide"});
    // The header cover's shadow falls alike on both sides of it, the page's margin included.
    std::optional<Shown> meta;
    // Finds the line under the playlist's name, to know where the header's text starts. This must
    // come before the next check(), which shoots another page.
    for (const Shown& t : shown())
      if (t.text.starts_with("0 titres")) meta = t;
    ASSERT_TRUE(empty && meta) << shown_list();
    // A pixel row at mid-height of that line, which crosses the cover on the text's left.
    const int y = static_cast<int>((meta->y0 + meta->y1) / 2);
    auto lum = [&](int x) {
      const std::size_t i = (static_cast<std::size_t>(y) * empty->width + x) * 4;
      return (empty->rgba[i] + empty->rgba[i + 1] + empty->rgba[i + 2]) / 3;
    };
    // The reference brightness, six pixels left of the text, in the space between cover and text.
    const int gap = lum(static_cast<int>(meta->x0) - 6);
    // Walks left until a pixel is at least 8 levels brighter than the reference: with a gap of 20
    // it stops at the first 28. The cover therefore has to be lighter than the page behind it.
    int right = static_cast<int>(meta->x0) - 6, left = 0;
    while (right > 0 && lum(right) < gap + 8) --right;  // the cover's right edge
    // Goes on left across the cover while the pixels stay bright. It ends on the first pixel
    // outside, whereas right rests on the cover's last one.
    for (left = right; left > 0 && lum(left) >= gap + 8; --left) {}
    // Keeps left - 6 inside the picture. It also catches a cover that was not found: right then
    // runs down to 0, left with it, and the test stops here.
    ASSERT_GT(left, 8);
    // The shadow is sampled six pixels beyond each end and may differ by one level. A shadow cut
    // off at the page's margin would leave the left side lighter or darker than the right.
    EXPECT_NEAR(lum(left - 6), lum(right + 6), 1) << "cover from " << left << " to " << right;
    // The chart starts at track 40, and 40 % 12 is 4, so "Dernière danse" comes first.
    check(s.text, s.w, s.h, "top50:", "top50", {"Top 50 France", "Dernière danse"});
    check(s.text, s.w, s.h, "album:", "album", {"Racine carrée", "Stromae • 2013 • 9 titres"});
    check(s.text, s.w, s.h, "artist:un groupe sans biographie", "artist-bare",
          {"Aucun titre trouvé pour cet artiste"});
    check(s.text, s.w, s.h, "library", "library", {"Ta bibliothèque", "Nouvelle playlist"});
    check(s.text, s.w, s.h, "radio", "radio", {"Belgique", "Japon"});
    check(s.text, s.w, s.h, "radio:fr", "radio-stations", {"FIP", "Radio sans logo"});
    check(s.text, s.w, s.h, "podcasts", "podcasts", {"Populaires en France", "Les Pieds sur terre"});
    check(s.text, s.w, s.h, "podcast:0", "podcast-show", {"Les Pieds sur terre", "Épisode sans durée"});
  }
}

}  // namespace

namespace {

TEST_F(PagesShots, FriendsPage) {
  OM_NEED_DISPLAY();
  struct Size {
    const char* text;
    int w, h;
  };
  const Size sizes[] = {{"1400x900", 1400, 900}, {"900x600", 900, 600}, {"820x540", 820, 540}};
  for (const Size& s : sizes) {
    // Set again for each size, because the first pass ends with the five-friend list in place. Two
    // hundred friends make a list much longer than the window.
    friends_routes(200, 3);
    check(s.text, s.w, s.h, "friends", "friends", {"Demandes (3)", "王小明", "Accepter"});
    // The empty and the short list are shot at the largest size alone.
    if (s.w != 1400) continue;
    friends_routes(0, 0);
    check(s.text, s.w, s.h, "friends", "friends-none", {"Aucun ami pour l'instant. Cherche quelqu'un ci-dessus."});
    friends_routes(5, 0);
    check(s.text, s.w, s.h, "friends", "friends-few", {"Écoute Je veux - Zaz", "健二 🎧"},
          {"Aucun ami pour l'instant."});
  }
}

}  // namespace
