// The settings page's account lists drawn for real: the client runs off-screen against a
// loopback service holding no, one or thirty login sessions, webhooks and uploaded sounds
// (long French labels, emoji, covers), and the page is read back brought to the webhooks, the
// uploads and the security card, each case checked by the texts its pictures show: thirty rows
// at the three sizes and in the light and a terminal theme, one and no rows at 1400×900.
// OM_TEST_SHOT_DIR keeps the pictures to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/imaging.hpp"
#include "support/shot.hpp"
#include "ui/gui.hpp"

using namespace testing_support;

namespace {

// A 120-pixel cover: two colour bands of the hue, split on the diagonal.
std::string cover_png(const std::string& dir, int n) {
  imaging::Image img{120, 120, std::vector<std::uint8_t>(120 * 120 * 4)};
  const std::uint8_t tones[][3] = {{232, 93, 117}, {72, 149, 239}, {255, 183, 3}, {46, 196, 182}, {155, 93, 229}};
  const auto* a = tones[n % 5];
  const auto* b = tones[(n + 2) % 5];
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * 120 + x) * 4];
      const auto* c = x > y ? a : b;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  const std::string path = dir + "/cover" + std::to_string(n) + ".png";
  EXPECT_TRUE(ui::save_png(path, img));
  return read_all(path);
}

const char* kAgents[] = {
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36 Edg/126.0",
    "okhttp/4.12.0",
    "onmira-tavrel/1.1.0 (Linux)",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Version/17.5 Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 Version/17.5 Safari/605.1.15",
};
const char* kAddresses[] = {"2a01:cb00:8a3:5f00:1d2c:4e5f:6a7b:8c9d", "192.0.2.44", "198.51.100.7"};

std::string sessions(int n) {
  const long now = static_cast<long>(std::time(nullptr));
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"sid":"s)" + std::to_string(i) + R"(","current":)" + (i == 0 ? "true" : "false") + R"(,"device":{"ua":")" +
           kAgents[i % 6] + R"(","ip":")" + kAddresses[i % 3] + R"(","lastSeenAt":)" +
           std::to_string(now - 40 - i * i * 1800) + R"(,"createdAt":)" + std::to_string(now - 86400 * (3 + 9 * i)) + "}}";
  }
  return out + "]";
}

std::string hooks(int n) {
  const std::string last = std::to_string(static_cast<long>(std::time(nullptr)) - 7200);
  const char* urls[] = {
      "https://maison.exemple.fr/api/webhook/onmira-lecture-en-cours-salon",
      "https://obs.exemple.org/hooks/scene-musique",
      "https://bot.exemple.net/discord/relais/8f2c4e6a1b3d5f7092c4e6a8b0d2f4a6c8e0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8",
  };
  std::string out = R"({"hooks":[)";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    const bool disabled = i % 7 == 3;
    out += R"({"id":"w)" + std::to_string(i) + R"(","url":")" + urls[i % 3] + R"(","events":)" +
           (i % 2 ? R"(["track.started"])" : R"(["track.started","track.liked"])") + R"(,"secretHint":")" +
           std::to_string(1000 + i * 37) + R"(","enabled":)" + (disabled ? "false" : "true") + R"(,"failures":)" +
           (disabled ? "12" : "0") + (i % 4 == 2 ? "" : R"(,"lastAt":)" + last + R"(,"lastStatus":)" + std::string(i % 5 == 1 ? "502" : "204")) +
           "}";
  }
  return out + "]}";
}

std::string uploads(int n) {
  const char* titles[] = {"La complainte du marin qui n'avait jamais vu la mer (version démo)", "東京の夜 🌃",
                          "Été 1998 ☀️", "Répétition du jeudi — prise 4", "Berceuse pour Élise"};
  const char* artists[] = {"Zoé & les Cousins d'Amérique", "Yuki, Léa", "Les Écureuils Acoustiques", "zoé", "Ana Lúcia"};
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    const bool mine = i % 3 != 1;
    out += R"({"id":"local_)" + std::to_string(i) + R"(","title":")" + titles[i % 5] + R"(","artist":")" + artists[i % 5] +
           R"(","uploadedBy":")" + (mine ? "u1" : "u7") + R"(","uploadedByName":")" + (mine ? "zoé" : "Baptiste 🎸") + "\"" +
           (i % 4 == 3 ? "" : R"(,"thumbnail":"/covers/)" + std::to_string(i % 5) + R"(.png")") + "}";
  }
  return out + "]";
}

class AccountListShots : public Screenshot {
 protected:
  void SetUp() override {
    Screenshot::SetUp();
    for (int i = 0; i < 5; ++i) covers_.push_back(cover_png(home(), i));
    server_.on_prefix("GET", "/covers/", [this](const Request& r) {
      return Reply::text(covers_[static_cast<std::size_t>(std::atoi(r.path.c_str() + 8)) % 5], 200, "image/png");
    });
    server_.on("GET", "/api/concerts", Reply::json(R"({"configured":false})"));
    env_.set("OM_DEBUG_PAGE", "settings");
  }
  void lists(int n) {
    server_.on("GET", "/api/auth/sessions", Reply::json(sessions(n)));
    server_.on("GET", "/api/webhooks", Reply::json(hooks(n)));
    server_.on("GET", "/api/local-tracks", Reply::json(uploads(n)));
  }
  // The page scrolled to bring the target to the top, in a picture that shows every text
  // expected (or the last one taken); the picture must not be one flat colour.
  void shoot_at(const std::string& size, const std::string& label, const std::string& target,
                const std::vector<std::string>& expected, int nth) {
    env_.set("OM_DEBUG_SCROLL", target);
    wait_for = expected;
    auto img = shoot(size, {}, 1, "settings-account-" + label + "-" + size + "-" + std::to_string(nth));
    ASSERT_TRUE(img) << size << " " << target;
    EXPECT_GE(colours(*img, 8), 8u) << label << " " << size << " " << target;
    for (const std::string& text : expected)
      EXPECT_TRUE(shown_text(text)) << label << " " << size << " at «" << target << "»: no «" << text << "» in\n"
                                    << shown_list();
  }
  std::vector<std::string> covers_;
};

// The page brought to the webhooks, (with thirty rows) their last rows and the add form, the
// uploads and the security card, by window size and list length, and what each picture shows.
// One test per case: together they took over half a test's time limit under the sanitizers.
struct Shot {
  std::string target;
  std::vector<std::string> expected;
};
struct ListCase {
  const char* name;  // the test's name
  int n;
  const char* size;
  std::vector<Shot> shots;
  const char* theme = "dark";
};

std::vector<ListCase> list_cases() {
  const std::string last_hook = "Titre lancé · clé …2073";  // the thirtieth webhook's events and key
  const Shot hooks{"Webhooks", {"Webhooks", "https://obs.exemple.org/hooks/scene-musique"}};
  const Shot hooks_end{last_hook, {last_hook, "Ajouter"}};
  const Shot security{"Sécurité", {"Sécurité", "Firefox · Linux", "Cette session"}};
  return {
      {"thirty", 30, "1400x900", {hooks, hooks_end, {"Importer un son", {"Importer un son"}}, security}},
      {"thirty_900x600", 30, "900x600", {hooks, hooks_end, {"Importer un son", {"Importer un son"}}, security}},
      {"one", 1, "1400x900",
       {{"Webhooks", {"Webhooks", "https://maison.exemple.fr/api/webhook/onmira-lecture-en-cours-salon"}},
        {"Importer un son", {"Importer un son"}},
        security}},
      {"none", 0, "1400x900", {{"Sécurité", {"Sécurité", "Aucune session."}}}},
      {"thirty_820x540", 30, "820x540",
       {{"Titre lancé · Titre liké · clé …2036", {"Titre lancé · Titre liké · clé …2036"}},
        {"Sécurité", {"Sécurité", "Firefox · Linux"}}}},
      {"thirty_light", 30, "1400x900", {security}, "light"},
      {"thirty_terminal", 30, "1400x900", {{"Importer un son", {"30 sons importés dans la bibliothèque commune."}}},
       "spt-gruvbox"}};
}

class AccountListCounts : public AccountListShots, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(AccountListCounts, ShowTheirRows) {
  OM_NEED_DISPLAY();
  const ListCase c = list_cases().at(GetParam());
  lists(c.n);
  server_.on("GET", "/api/settings", Reply::json(std::string(R"({"theme":")") + c.theme + "\"}"));
  const std::string label = std::to_string(c.n) + (c.theme == std::string("dark") ? "" : std::string("-") + c.theme);
  for (std::size_t i = 0; i < c.shots.size(); ++i)
    shoot_at(c.size, label, c.shots[i].target, c.shots[i].expected, static_cast<int>(i));
}

INSTANTIATE_TEST_SUITE_P(EachCount, AccountListCounts, ::testing::Range<std::size_t>(0, list_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) { return list_cases()[i.param].name; });

}  // namespace
