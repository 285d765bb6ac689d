#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/stored.hpp"
#include "support/special_files.hpp"
#include "service/session.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using session::Prefs;

class Session : public TestEnv {
 protected:
  std::string prefs_file() { return config_dir() + "/desktop.json"; }
};

// Corrupted files: every value that reads well survives; only the broken ones take their
// default (or are bounded), and each is named.
TEST(Prefs, CorruptedFilesKeepWhatReadsWell) {
  using Flaws = std::vector<std::string>;
  struct Case {
    std::string text;
    std::function<void(Prefs&)> kept;  // the defaults changed into what must be read
    Flaws flaws;
  } cases[] = {
      {R"({"volume":"loud","theme":"spt-green"})", [](Prefs& p) { p.theme = "spt-green"; }, {"volume"}},
      {R"({"volume":null,"autoplay":false,"accent":"#ff0000"})",
       [](Prefs& p) {
         p.autoplay = false;
         p.accent = "#ff0000";
       },
       {"volume"}},
      {R"({"volume":NaN,"fs_viz":true})", [](Prefs& p) { p.fs_viz = true; }, {"volume"}},
      // A key given twice: its last value that reads well, named only when a later one did not.
      {R"({"theme":"a","volume":0.5,"theme":"b"})",
       [](Prefs& p) {
         p.volume = 0.5f;
         p.theme = "b";
       },
       {}},
      {R"({"volume":0.35,"volume":0.35})", [](Prefs& p) { p.volume = 0.35f; }, {}},
      {R"({"volume":0.35,"volume":"x","volume":null})", [](Prefs& p) { p.volume = 0.35f; }, {"volume"}},
      {R"({"volume":"x","volume":0.35})", [](Prefs& p) { p.volume = 0.35f; }, {}},
      {R"({"volume":0.35,"volume":7})", [](Prefs& p) { p.volume = 1; }, {"volume"}},  // the last, bounded
      {R"({"alarm":{"time":"06:00","time":"06:30"},"alarm":[true,"05:00"],"alarm":9})",
       [](Prefs& p) {
         p.alarm.enabled = true;
         p.alarm.time = "05:00";
       },
       {"alarm"}},
      {R"({"bass_boost":1.5,"autoplay":1,"accent":5,"eq_gains":[1,2,3,4],"sleep_fade":false})",
       [](Prefs& p) { p.sleep_fade = false; },
       {"autoplay", "accent", "eq_gains", "bass_boost"}},
      // Out of range: bounded to what the players of each value accept.
      {R"({"volume":5,"window_width":1e39,"window_height":-1,"music_speed":0,"crossfade_duration":60,)"
       R"("eq_gains":[20,0,0,0,-30],"bass_boost":300,"sleep_count":-3,"sidebar_width":280})",
       [](Prefs& p) {
         p.volume = 1;
         p.window_width = 16384;
         p.window_height = 1;
         p.music_speed = 0.2f;
         p.crossfade_duration = 12;
         p.eq_gains = {12, 0, 0, 0, -12};
         p.bass_boost = 4;
         p.sleep_count = 0;
         p.sidebar_width = 280;
       },
       {"volume", "window_width", "window_height", "eq_gains", "crossfade_duration", "music_speed", "bass_boost",
        "sleep_count"}},
      {R"({"volume":-1})", [](Prefs& p) { p.volume = 0; }, {"volume"}},
      // Cut short: the members before the cut stay, the one cut is left out.
      {R"({"volume":0.5,"theme":"spt-x","eq_gains":[1,2)",
       [](Prefs& p) {
         p.volume = 0.5f;
         p.theme = "spt-x";
       },
       {"fin du fichier"}},
      {R"({"volume":0.5,"window_width":12)", [](Prefs& p) { p.volume = 0.5f; }, {"fin du fichier"}},
      {R"({"theme":"a",})", [](Prefs& p) { p.theme = "a"; }, {"fin du fichier"}},
      {"{\"theme\":\"a\"} // note", [](Prefs& p) { p.theme = "a"; }, {"fin du fichier"}},
      {R"({"theme":"a" "volume":0.5})", [](Prefs& p) { p.theme = "a"; }, {"fin du fichier"}},
      {"", [](Prefs&) {}, {"fin du fichier"}},
      {"   \n\t", [](Prefs&) {}, {"fin du fichier"}},
      {R"([1,2])", [](Prefs&) {}, {"fin du fichier"}},
      // Inside the alarm, field by field as well.
      {R"({"alarm":{"enabled":true,"days":[1,300],"time":"06:00","time2":1},"maximized":true})",
       [](Prefs& p) {
         p.alarm.enabled = true;
         p.alarm.time = "06:00";
         p.maximized = true;
       },
       {"alarm.days"}},
      // The alarm as an array of its fields in order: the trailing ones keep their defaults,
      // a sixth value spoils the whole record, a bad one only its field.
      {R"({"alarm":[true],"list_sorts":{"k":["title"]},"last_version":"1.2"})",
       [](Prefs& p) {
         p.alarm.enabled = true;
         p.last_version = "1.2";
       },
       {"list_sorts"}},
      {R"({"alarm":[true,"06:15",[0,6],"playlist:p1",0]})",
       [](Prefs& p) {
         p.alarm = {true, "06:15", {0, 6}, "playlist:p1", 0};
       },
       {}},
      {R"({"alarm":[false,"06:15",[300]]})", [](Prefs& p) { p.alarm.time = "06:15"; }, {"alarm.days"}},
      {R"({"alarm":[true,"06:15",[],"liked",3,1]})", [](Prefs&) {}, {"alarm"}},
      {R"({"alarm":"07:30"})", [](Prefs&) {}, {"alarm"}},
      // An unknown key is skipped whatever it holds, repeats included.
      {R"({"x":1,"x":{"a":1,"a":2},"theme":"t"})", [](Prefs& p) { p.theme = "t"; }, {}},
  };
  for (auto& c : cases) {
    Prefs want;
    c.kept(want);
    const session::PrefsRead r = session::read_prefs(c.text);
    EXPECT_EQ(r.prefs, want) << c.text;
    EXPECT_EQ(r.flaws, c.flaws) << c.text;
  }
}

TEST(Prefs, AcceptedFiles) {
  EXPECT_EQ(session::read_prefs("{}").prefs, Prefs{});
  EXPECT_TRUE(session::read_prefs("{}").flaws.empty());
  auto p = session::read_prefs(R"({"volume":0.5})").prefs;
  EXPECT_EQ(p.volume, 0.5f);
  EXPECT_EQ(p.theme, "dark");
  p = session::read_prefs(R"({"volume":1,"theme":"spt-x","unknown":{"deep":[1,{}]}})").prefs;
  EXPECT_EQ(p.theme, "spt-x");
  EXPECT_NE(session::encode_prefs(p).find("\"volume\": 1.0,"), std::string::npos);
  EXPECT_EQ(session::encode_prefs(p).find("unknown"), std::string::npos);
  p = session::read_prefs(R"({"alarm":{"enabled":true}})").prefs;
  EXPECT_TRUE(p.alarm.enabled);
  EXPECT_EQ(p.alarm.time, "07:30");
  EXPECT_EQ(p.alarm.days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(p.alarm.ramp_min, 3u);
  EXPECT_FALSE(session::read_prefs(R"({"accent":null})").prefs.accent);
  // A byte-order mark, as some editors write it, is passed over.
  const auto bom = session::read_prefs("\xEF\xBB\xBF{\"volume\":0.5,\"theme\":\"spt-x\"}");
  EXPECT_TRUE(bom.flaws.empty());
  EXPECT_EQ(bom.prefs.volume, 0.5f);
  EXPECT_EQ(bom.prefs.theme, "spt-x");
}

TEST(Prefs, DefaultsWriteTheGoldenFile) {
  const std::string golden =
      "{\n"
      "  \"volume\": 0.8,\n  \"close_to_tray\": true,\n  \"discord_presence\": true,\n"
      "  \"low_quality\": false,\n  \"lyrics_translation\": false,\n  \"karaoke\": false,\n"
      "  \"fs_compact\": false,\n  \"fs_swap\": false,\n  \"fs_screen\": true,\n"
      "  \"fs_viz\": false,\n  \"autoplay\": true,\n  \"send_crash_reports\": true,\n"
      "  \"window_width\": 1200.0,\n  \"window_height\": 800.0,\n  \"maximized\": false,\n"
      "  \"theme\": \"dark\",\n  \"accent\": null,\n  \"eq_enabled\": false,\n"
      "  \"eq_gains\": [\n    0.0,\n    0.0,\n    0.0,\n    0.0,\n    0.0\n  ],\n"
      "  \"normalize\": false,\n  \"crossfade\": false,\n  \"crossfade_duration\": 6.0,\n"
      "  \"pinned_only\": false,\n  \"sidebar_width\": 300.0,\n  \"sidebar_collapsed\": false,\n"
      "  \"tray_notice_shown\": false,\n  \"mini_player\": false,\n  \"recap_hidden\": [],\n"
      "  \"music_speed\": 1.0,\n  \"bass_boost\": 0,\n  \"repair_snooze\": {},\n"
      "  \"sleep_fade\": true,\n  \"sleep_skip_podcasts\": false,\n  \"sleep_clock\": \"23:00\",\n"
      "  \"sleep_count\": 3,\n"
      "  \"alarm\": {\n    \"enabled\": false,\n    \"time\": \"07:30\",\n    \"days\": [\n"
      "      1,\n      2,\n      3,\n      4,\n      5\n    ],\n    \"source\": \"liked\",\n"
      "    \"ramp_min\": 3\n  },\n"
      "  \"auto_update\": true,\n  \"last_version\": \"\",\n  \"list_sorts\": {}\n"
      "}";
  EXPECT_EQ(session::encode_prefs(Prefs{}), golden);
  EXPECT_EQ(session::read_prefs(golden).prefs, Prefs{});
  EXPECT_TRUE(session::read_prefs(golden).flaws.empty());
}

TEST(Prefs, RoundTripOfEveryKind) {
  Prefs p;
  p.volume = 0.1f;
  p.accent = "#1db954";
  p.eq_gains = {-12, 3.5f, 0.3f, 7, 12};
  p.recap_hidden = {2024, -1};
  p.repair_snooze = {{"a|b", 1700000000000}};
  p.list_sorts = {{"liked", {"title", true}}};
  p.alarm.days = {};
  p.theme = "thème « nuit »";
  auto back = session::read_prefs(session::encode_prefs(p));
  EXPECT_TRUE(back.flaws.empty());
  EXPECT_EQ(back.prefs, p);
}

// The list sorts are kept in the order they were chosen, a choice made again being the newest;
// a file that would grow past what load reads back leaves out the oldest until it fits.
TEST(Prefs, ListSortsKeepTheirAgeAndTheOldestGoFirstPastTheCap) {
  session::ListSorts s = {{"a", {"title", false}}, {"b", {"added", true}}, {"c", {"artist", false}}};
  s["a"] = {"duration", true};
  s.erase("b");
  s["d"] = {"title", true};
  using E = session::ListSorts::Entry;
  EXPECT_EQ(s.oldest_first(), (std::vector<E>{{"c", {"artist", false}}, {"a", {"duration", true}}, {"d", {"title", true}}}));
  EXPECT_EQ(s.at("a"), (session::ListSorts::Sort{"duration", true}));
  EXPECT_EQ(s.count("b"), 0u);
  Prefs p;
  p.list_sorts = s;
  EXPECT_EQ(session::read_prefs(session::encode_prefs(p)).prefs.list_sorts.oldest_first(), s.oldest_first());

  // 100,000 sorts (3.4 MB as a user's file holds them) are 5.9 MB written out.
  p.theme = "light";
  p.volume = 0.25f;
  p.list_sorts = {};
  for (int i = 0; i < 100000; ++i) p.list_sorts["playlist:" + std::to_string(1000000 + i)] = {"title", i % 2 == 0};
  ASSERT_GT(session::encode_prefs(p).size(), stored::kSettingsCap);
  const session::PrefsText t = session::encode_prefs_within(p, stored::kSettingsCap);
  ASSERT_TRUE(t.text);
  EXPECT_LE(t.text->size(), stored::kSettingsCap);
  EXPECT_GT(t.text->size(), stored::kSettingsCap - 64);  // no more left out than needed
  const auto back = session::read_prefs(*t.text);
  EXPECT_TRUE(back.flaws.empty());
  EXPECT_EQ(back.prefs.list_sorts.size(), 100000 - t.dropped);
  EXPECT_FALSE(back.prefs.list_sorts.count("playlist:1000000"));
  EXPECT_EQ(back.prefs.list_sorts.oldest_first().back().first, "playlist:1099999");
  EXPECT_EQ(back.prefs.volume, 0.25f);
  EXPECT_EQ(back.prefs.theme, "light");
  // When nothing fits, there is no text to write.
  p.theme = std::string(stored::kSettingsCap, 'x');
  EXPECT_FALSE(session::encode_prefs_within(p, stored::kSettingsCap).text);
}

TEST_F(Session, ASaveThatCannotFitKeepsTheOldFileAndSaysSo) {
  applog::init(false);
  Prefs p;
  p.volume = 0.3f;
  p.save();
  const std::string before = read_all(prefs_file());
  p.theme = std::string(stored::kSettingsCap, 'x');
  p.save();
  EXPECT_EQ(read_all(prefs_file()), before);
  EXPECT_NE(read_all(data_dir() + "/logs/onmira_tavrel.log")
                .find("Préférences non enregistrées : elles dépassent 4 Mo même sans les tris des listes, "
                      "desktop.json reste tel quel"),
            std::string::npos);
}

TEST_F(Session, LoadSaveFilesAndModes) {
  EXPECT_EQ(Prefs::load(), Prefs{});
  EXPECT_EQ(file_mode(config_dir()), 0700u);
  EXPECT_FALSE(platform::exists(prefs_file()));
  Prefs p;
  p.volume = 0.3f;
  p.save();
  EXPECT_EQ(file_mode(prefs_file()), 0600u);
  EXPECT_FALSE(platform::exists(config_dir() + "/desktop.tmp"));
  EXPECT_EQ(Prefs::load().volume, 0.3f);
}

TEST_F(Session, DamagedFilesAreKeptInNumberedCopies) {
  applog::init(false);
  const std::string first = R"({"volume":"loud","theme":"spt-green"})";
  write_all(prefs_file(), first);
  Prefs p = Prefs::load();
  EXPECT_EQ(p.theme, "spt-green");
  EXPECT_EQ(p.volume, 0.8f);
  EXPECT_EQ(read_all(prefs_file() + ".bad"), first);
  EXPECT_EQ(file_mode(prefs_file() + ".bad"), 0600u);
  const std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  EXPECT_NE(log.find("[ATTENTION] Préférences en partie illisibles (volume)"), std::string::npos) << log;
  // The same file at the next start makes no second copy; another damaged one takes the next
  // number and leaves the first copy as it was.
  Prefs::load();
  EXPECT_FALSE(platform::exists(prefs_file() + ".bad.2"));
  const std::string second = R"({"volume":0.4,"theme":)";
  write_all(prefs_file(), second);
  EXPECT_EQ(Prefs::load().volume, 0.4f);
  EXPECT_EQ(read_all(prefs_file() + ".bad"), first);
  EXPECT_EQ(read_all(prefs_file() + ".bad.2"), second);
  // Empty files hold nothing to keep; files read whole are not copied.
  write_all(prefs_file(), "");
  Prefs::load();
  write_all(prefs_file(), R"({"volume":0.4})");
  Prefs::load();
  EXPECT_FALSE(platform::exists(prefs_file() + ".bad.3"));
}

// A file that is there but cannot be read gives the defaults for the run, is said once, and no
// save replaces it: what is in memory is not the user's settings.
TEST_F(Session, UnreadableFileIsNeverReplaced) {
  applog::init(false);
  const std::string log_path = data_dir() + "/logs/onmira_tavrel.log";
  std::filesystem::create_directories(config_dir());
  struct Case {
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      // A link to itself: opening it fails, as it would without the permission to read it.
      {[&] { std::filesystem::create_symlink("desktop.json", prefs_file()); }, "lien symbolique en boucle"},
      // A folder of that name opens, then fails to read.
      {[&] { std::filesystem::create_directories(prefs_file() + "/x"); }, "un dossier porte ce nom"},
      // A pipe would block the reader, a device fill its memory; a file past any settings' size.
      {[&] { make_special(prefs_file(), Special::Pipe); }, "ce n'est pas un fichier ordinaire"},
      {[&] { write_all(prefs_file(), std::string(stored::kSettingsCap + 1, ' ')); }, "fichier trop gros"},
      {[&] { make_special(prefs_file(), Special::Zero); }, "ce n'est pas un fichier ordinaire"},
  };
  // A reader that blocks on the pipe is let go: the test fails instead of hanging.
  PipeRescue rescue({prefs_file()});
  for (const Case& c : cases) {
    std::filesystem::remove_all(prefs_file());
    c.make();
    const std::size_t before = read_all(log_path).size();
    // Start-up reads it twice: the window, then the application state.
    EXPECT_EQ(Prefs::load(), Prefs{}) << c.reason;
    Prefs p = Prefs::load();
    const auto held = stored::held(prefs_file());
    ASSERT_TRUE(held) << c.reason;
    EXPECT_EQ(stored::reason(*held), c.reason);
    p.volume = 0.3f;
    p.save();
    p.save();
    EXPECT_TRUE(std::filesystem::is_symlink(prefs_file()) || std::filesystem::is_directory(prefs_file()) ||
                std::filesystem::is_fifo(prefs_file()) ||
                std::filesystem::file_size(prefs_file()) == stored::kSettingsCap + 1);
    EXPECT_FALSE(platform::exists(config_dir() + "/desktop.tmp"));
    EXPECT_FALSE(platform::exists(prefs_file() + ".bad"));
    const std::string log = read_all(log_path).substr(before);
    const std::string line = prefs_file() + " illisible (";
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + line.size()), std::string::npos) << log;
    EXPECT_EQ(log.find("non enregistrées"), std::string::npos) << log;
  }
  EXPECT_FALSE(rescue.let_go()) << "a reader waited on a pipe";
  // Once a later start reads it, saves write again.
  std::filesystem::remove_all(prefs_file());
  write_all(prefs_file(), R"({"volume":0.4})");
  Prefs p = Prefs::load();
  EXPECT_EQ(p.volume, 0.4f);
  EXPECT_FALSE(stored::held(prefs_file()));
  p.volume = 0.2f;
  p.save();
  EXPECT_EQ(Prefs::load().volume, 0.2f);
}

TEST_F(Session, ByteOrderMarkIsNoDamage) {
  applog::init(false);
  write_all(prefs_file(), "\xEF\xBB\xBF{\"volume\":0.4,\"maximized\":true}");
  const Prefs p = Prefs::load();
  EXPECT_EQ(p.volume, 0.4f);
  EXPECT_TRUE(p.maximized);
  EXPECT_FALSE(platform::exists(prefs_file() + ".bad"));
  EXPECT_EQ(read_all(data_dir() + "/logs/onmira_tavrel.log").find("Préférences en partie illisibles"),
            std::string::npos);
}

TEST_F(Session, FailedSaveIsLoggedOnceWhileItLasts) {
  applog::init(false);
  // A directory in the file's place makes the rename fail.
  std::filesystem::create_directories(prefs_file() + "/x");
  Prefs p;
  p.save();
  p.save();
  const std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  const std::string line = "[ATTENTION] Préférences non enregistrées : un dossier porte ce nom\n";
  const auto at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + line.size()), std::string::npos) << log;
  EXPECT_FALSE(platform::exists(config_dir() + "/desktop.tmp"));
  std::filesystem::remove_all(prefs_file());
  p.volume = 0.2f;
  p.save();
  EXPECT_EQ(Prefs::load().volume, 0.2f);
  // A pipe there (never read this run, so not held) is told in our words too, not as ENODEV's.
  std::filesystem::remove(prefs_file());
  ASSERT_EQ(::mkfifo(prefs_file().c_str(), 0600), 0);
  p.save();
  EXPECT_NE(read_all(data_dir() + "/logs/onmira_tavrel.log")
                .find("[ATTENTION] Préférences non enregistrées : ce n'est pas un fichier ordinaire\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(prefs_file()));
}

TEST_F(Session, ScreenshotModeNeverWritesAndTakesTheSidebar) {
  env_.set("OM_DEBUG_SHOT", "");
  env_.set("OM_DEBUG_SIDEBAR", "250");
  Prefs p = Prefs::load();
  EXPECT_EQ(p.sidebar_width, 250.0f);
  p.save();
  EXPECT_FALSE(platform::exists(prefs_file()));
  env_.set("OM_DEBUG_SIDEBAR", "large");
  EXPECT_EQ(Prefs::load().sidebar_width, 300.0f);
}

TEST_F(Session, StoredSessionFormat) {
  std::string path = config_dir() + "/desktop-session.dat";
  platform::private_dir(config_dir());
  session::StoredSession s{"https://x", "tok", "u1", "zoé", false};
  ASSERT_TRUE(session::write_sealed(path, s, "Onmira"));
  EXPECT_EQ(read_all(path), R"({"origin":"https://x","token":"tok","userId":"u1","username":"zoé"})");
  s.loggedOut = true;
  ASSERT_TRUE(session::write_sealed(path, s, "Onmira"));
  EXPECT_EQ(read_all(path),
            R"({"origin":"https://x","token":"tok","userId":"u1","username":"zoé","loggedOut":true})");
  EXPECT_EQ(session::read_sealed(path), s);
  EXPECT_EQ(file_mode(path), 0600u);
}

// Sign-out forgets the stored sign-in: a plain file goes; a link kept in the user's dotfiles
// stays a link, and the file it points to keeps no token.
TEST_F(Session, ForgettingTheSignInLeavesNoTokenAndNoLinkRemoved) {
  const std::string path = session::desktop_session_path();
  session::save("tok-plain", "u1", "zoé");
  ASSERT_TRUE(platform::exists(path));
  session::forget();
  EXPECT_FALSE(platform::exists(path));

  const std::string dots = home() + "/dots";
  std::filesystem::create_directories(dots);
  write_all(dots + "/session.dat", "{}");
  std::filesystem::create_symlink(dots + "/session.dat", path);
  session::save("tok-linked", "u1", "zoé");
  ASSERT_NE(read_all(dots + "/session.dat").find("tok-linked"), std::string::npos);
  session::forget();
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_all(dots + "/session.dat").find("tok-linked"), std::string::npos);
  const auto left = session::read_sealed(path);
  ASSERT_TRUE(left);
  EXPECT_FALSE(session::usable_for_restore(*left));
  EXPECT_TRUE(left->loggedOut);
}

TEST_F(Session, StoredSessionReaderTable) {
  std::string path = dir_ / "s.dat";
  struct Case {
    std::string bytes;
    bool present;
  } cases[] = {
      {"", false},
      {"  \n", false},
      {R"({"token":"t"})", true},
      {R"({"username":null,"token":"t"})", false},
      {R"({"token":5})", false},
      {R"({"token":"a","token":"b"})", false},
      {R"({"token":"t","extra":[1]})", true},
      {R"({"token":"t"} x)", false},
      {R"({"token":"t","loggedOut":"yes"})", false},
      {R"({"token":"t"})" + std::string(65536 - 13, ' '), true},
      {R"({"token":"t"})" + std::string(65537 - 13, ' '), false},
  };
  for (auto& c : cases) {
    write_all(path, c.bytes);
    EXPECT_EQ(session::read_sealed(path).has_value(), c.present) << c.bytes.substr(0, 60);
  }
  write_all(path, R"({"origin":"o"})");
  auto s = session::read_sealed(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->token, "");
  EXPECT_FALSE(s->loggedOut);
}

TEST_F(Session, AcceptanceRules) {
  env_.set("ONMIRA_ORIGIN", "https://svc.example");
  session::StoredSession ok{"https://svc.example", "t", "u", "n", false};
  EXPECT_TRUE(session::usable_for_restore(ok));
  EXPECT_TRUE(session::usable_for_import(ok));
  for (std::string origin : {"https://svc.example/", "http://svc.example", "https://SVC.example"}) {
    auto s = ok;
    s.origin = origin;
    EXPECT_FALSE(session::usable_for_restore(s)) << origin;
    EXPECT_FALSE(session::usable_for_import(s)) << origin;
  }
  auto out = ok;
  out.loggedOut = true;
  EXPECT_TRUE(session::usable_for_restore(out));
  EXPECT_FALSE(session::usable_for_import(out));
  auto empty = ok;
  empty.token.clear();
  EXPECT_FALSE(session::usable_for_restore(empty));
}

TEST_F(Session, SaveAfterSignInAndItsFailure) {
  applog::init(false);
  env_.set("ONMIRA_ORIGIN", "https://svc.example");
  session::save("secret-token", "u1", "léa");
  auto s = session::read_sealed(session::desktop_session_path());
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (session::StoredSession{"https://svc.example", "secret-token", "u1", "léa", false}));
  EXPECT_FALSE(platform::exists(config_dir() + "/desktop-session.tmp"));
  // An unwritable configuration directory: the warning, never the token, reaches the log.
  ::chmod(config_dir().c_str(), 0500);
  session::save("secret-token", "u1", "léa");
  ::chmod(config_dir().c_str(), 0700);
  std::string log = read_all(data_dir() + "/logs/onmira_tavrel.log");
  if (::geteuid() != 0) {
    EXPECT_NE(log.find("[ATTENTION] Session non enregistrée"), std::string::npos);
  }
  EXPECT_EQ(log.find("secret-token"), std::string::npos);
}
