/*
 * Exercises how settings and the stored sign-in are turned into text and back, and when that text
 * is refused. Tests under Prefs work on strings alone, pairing decode_prefs with encode_prefs;
 * those on the Session fixture go through real files, whose names come from config_dir() and
 * data_dir(). Refusal shows at two levels: decode_prefs yields an empty optional, while
 * Prefs::load turns the same bad text into defaults. The sign-in tests write with write_sealed or
 * save, read with read_sealed, then apply the separate rules for restoring and importing.
 */
#include <cmath>
#include <limits>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "service/session.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using session::Prefs;

// TEST_F needs a class named as its suite, so renaming this one means renaming each test that uses
// it.
class Session : public TestEnv {
 protected:
  std::string prefs_file() { return config_dir() + "/desktop.json"; }
};

TEST(Prefs, RejectedFilesGiveDefaults) {
  // One bad member refuses the whole text; nothing is salvaged from the rest. The entries cover
  // wrong types, numbers that do not fit the field (300 as a day cannot go in a std::uint8_t),
  // eq_gains with other than five values, a repeated known key, a trailing comma, and text after
  // the closing brace.
  const char* rejected[] = {
      "",
      "   \n\t",
      R"({"volume":"0.5"})",
      R"({"volume":null})",
      R"({"autoplay":1})",
      R"({"eq_gains":[1,2,3,4]})",
      R"({"eq_gains":[1,2,3,4,5,6]})",
      R"({"bass_boost":300})",
      R"({"bass_boost":-1})",
      R"({"bass_boost":1.5})",
      R"({"sleep_count":-3})",
      R"({"theme":"a","theme":"b"})",
      R"({"theme":"a",})",
      "{\"theme\":\"a\"} // note",
      R"({"theme":"a"} x)",
      R"({"alarm":{"days":[1,300]}})",
      R"({"list_sorts":{"k":["title"]}})",
      R"({"accent":5})",
      R"([1,2])",
  };
  for (const char* text : rejected) EXPECT_FALSE(session::decode_prefs(text)) << text;
}

TEST(Prefs, AcceptedFiles) {
  // An empty object is valid and gives every default, unlike the empty text refused above.
  EXPECT_EQ(*session::decode_prefs("{}"), Prefs{});
  auto p = session::decode_prefs(R"({"volume":0.5})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->volume, 0.5f);
  EXPECT_EQ(p->theme, "dark");
  p = session::decode_prefs(R"({"volume":5,"theme":"spt-x","unknown":{"deep":[1,{}]}})");
  ASSERT_TRUE(p);
  // Decoding checks the type, not a playback range: 5 is kept as it is and not lowered to 1.
  EXPECT_EQ(p->volume, 5.0f);
  EXPECT_EQ(p->theme, "spt-x");
  // A whole number in a float field is written with a decimal part, so 5 comes back out as 5.0.
  EXPECT_NE(session::encode_prefs(*p).find("\"volume\": 5.0,"), std::string::npos);
  // Unknown keys are tolerated on reading but not carried along, so the next save drops them.
  EXPECT_EQ(session::encode_prefs(*p).find("unknown"), std::string::npos);
  p = session::decode_prefs(R"({"alarm":{"enabled":true}})");
  ASSERT_TRUE(p);
  // A partial alarm object changes only the fields it names; the others keep their defaults.
  EXPECT_TRUE(p->alarm.enabled);
  EXPECT_EQ(p->alarm.time, "07:30");
  EXPECT_EQ(p->alarm.days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(p->alarm.ramp_min, 3u);
  // Null is a legal value here and means no accent, whereas a null volume is refused.
  EXPECT_FALSE(session::decode_prefs(R"({"accent":null})")->accent);
  EXPECT_EQ(session::decode_prefs(R"({"accent":"#ff0000"})")->accent, "#ff0000");
}

TEST(Prefs, DefaultsWriteTheGoldenFile) {
  // The comparison is exact, so key order, the two-space indent and number form all count. Adding
  // a setting or changing a default means updating this text. An unset accent is written as null,
  // and empty containers stay on one line.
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
  EXPECT_EQ(*session::decode_prefs(golden), Prefs{});
}

TEST(Prefs, RoundTripOfEveryKind) {
  Prefs p;
  // Values such as 0.1f have no exact binary form; the equality below holds only if enough digits
  // are written to recover the same float.
  p.volume = 0.1f;
  p.accent = "#1db954";
  p.eq_gains = {-12, 3.5f, 0.3f, 7, 12};
  p.recap_hidden = {2024, -1};
  p.repair_snooze = {{"a|b", 1700000000000}};
  p.list_sorts = {{"liked", {"title", true}}};
  p.alarm.days = {};
  p.theme = "thème « nuit »";
  auto back = session::decode_prefs(session::encode_prefs(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  // Numbers beyond float range are clamped when read; what is then written reads back.
  back = session::decode_prefs(R"({"window_width": 1e39, "volume": -1e300, "eq_gains": [1e60, 0, 0, 0, 0]})");
  ASSERT_TRUE(back);
  // A float ends near 3.4e38, so 1e39 becomes the largest float instead of refusing the file.
  EXPECT_EQ(back->window_width, std::numeric_limits<float>::max());
  EXPECT_EQ(back->volume, -std::numeric_limits<float>::max());
  EXPECT_EQ(session::decode_prefs(session::encode_prefs(*back)), back);
  // JSON has no infinity or NaN, yet such values in memory must still give a file that reads back:
  // infinity returns as the largest float, NaN as 0.
  p.volume = INFINITY;
  p.music_speed = NAN;
  back = session::decode_prefs(session::encode_prefs(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->volume, std::numeric_limits<float>::max());
  EXPECT_EQ(back->music_speed, 0.0f);
}

TEST_F(Session, LoadSaveFilesAndModes) {
  // Loading with no file present gives defaults and does not create one.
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

TEST_F(Session, RejectedFileIsKeptAside) {
  applog::init(false);
  write_all(prefs_file(), R"({"volume":"loud","theme":"spt-green"})");
  // The theme was well formed, but it is lost too, because the bad volume refuses the whole file.
  // The .bad copy keeps the user's text unchanged.
  EXPECT_EQ(Prefs::load(), Prefs{});
  EXPECT_EQ(read_all(prefs_file() + ".bad"), R"({"volume":"loud","theme":"spt-green"})");
  EXPECT_NE(read_all(data_dir() + "/logs/onmira_tavrel.log").find("[ATTENTION] Préférences illisibles"),
            std::string::npos);
}

TEST_F(Session, ScreenshotModeNeverWritesAndTakesTheSidebar) {
  env_.set("OM_DEBUG_SHOT", "");
  env_.set("OM_DEBUG_SIDEBAR", "250");
  Prefs p = Prefs::load();
  EXPECT_EQ(p.sidebar_width, 250.0f);
  p.save();
  EXPECT_FALSE(platform::exists(prefs_file()));
  // The variable is looked up again at each load; text that is not a number leaves the default
  // width of 300.
  env_.set("OM_DEBUG_SIDEBAR", "large");
  EXPECT_EQ(Prefs::load().sidebar_width, 300.0f);
}

TEST_F(Session, StoredSessionFormat) {
  std::string path = config_dir() + "/desktop-session.dat";
  platform::private_dir(config_dir());
  session::StoredSession s{"https://x", "tok", "u1", "zoé", false};
  ASSERT_TRUE(session::write_sealed(path, s, "Onmira"));
  // loggedOut is written only when true, and a reader takes its absence as false.
  EXPECT_EQ(read_all(path), R"({"origin":"https://x","token":"tok","userId":"u1","username":"zoé"})");
  s.loggedOut = true;
  ASSERT_TRUE(session::write_sealed(path, s, "Onmira"));
  EXPECT_EQ(read_all(path),
            R"({"origin":"https://x","token":"tok","userId":"u1","username":"zoé","loggedOut":true})");
  EXPECT_EQ(session::read_sealed(path), s);
  EXPECT_EQ(file_mode(path), 0600u);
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
  // The size limit is 65536 bytes, inclusive. The JSON text takes 13, so padding of 65536 - 13
  // lands exactly on the limit and is read, while one more space is refused.
  for (auto& c : cases) {
    write_all(path, c.bytes);
    EXPECT_EQ(session::read_sealed(path).has_value(), c.present) << c.bytes.substr(0, 60);
  }
  write_all(path, R"({"origin":"o"})");
  auto s = session::read_sealed(path);
  ASSERT_TRUE(s);
  // A missing token still reads successfully, as an empty string; usable_for_restore is what turns
  // it down.
  EXPECT_EQ(s->token, "");
  EXPECT_FALSE(s->loggedOut);
}

TEST_F(Session, AcceptanceRules) {
  env_.set("ONMIRA_ORIGIN", "https://svc.example");
  session::StoredSession ok{"https://svc.example", "t", "u", "n", false};
  EXPECT_TRUE(session::usable_for_restore(ok));
  EXPECT_TRUE(session::usable_for_import(ok));
  // Origins must match exactly: a trailing slash, another scheme or different letter case each
  // rule out both uses.
  for (std::string origin : {"https://svc.example/", "http://svc.example", "https://SVC.example"}) {
    auto s = ok;
    s.origin = origin;
    EXPECT_FALSE(session::usable_for_restore(s)) << origin;
    EXPECT_FALSE(session::usable_for_import(s)) << origin;
  }
  auto out = ok;
  out.loggedOut = true;
  // A signed-out record still passes for restore but not for import, so the two checks are not
  // interchangeable.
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
  // Root ignores directory permission bits, so the save may succeed there and log no warning.
  if (::geteuid() != 0) {
    EXPECT_NE(log.find("[ATTENTION] Session non enregistrée"), std::string::npos);
  }
  EXPECT_EQ(log.find("secret-token"), std::string::npos);
}
