#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <chrono>
#include <cmath>
#include <limits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <functional>
#include <future>
#include <stdexcept>

#include "app/job_runner.hpp"
#include "base/applog.hpp"
#include "dj/engine/files.hpp"
#include "dj/console/mod.hpp"
#include "dj/engine/sounds.hpp"
#include "base/stored.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string make_wav(const std::string& dir, const std::string& name, double seconds, int rate = 48000,
                     int channels = 2) {
  const std::string path = dir + "/" + name;
  auto r = run_program({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", path,
                        "synth", std::to_string(seconds), "sine", "440", "vol", "0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

class DjTest : public TestEnv {
 protected:
  dj::Services services() {
    // The client's own decoder on the loopback server; no audio output.
    dj::Services s = dj::system_services(nullptr);
    s.output = nullptr;
    s.stream_url = [this](const api::Api&, const models::Track& t) { return server.url("/stream/" + t.id); };
    s.search_tracks = [](const api::Api&, const std::string& q) -> api::ApiResult<std::vector<models::Track>> {
      if (q == "échec") return om::err(api::ApiError{"Serveur injoignable", 0});
      return std::vector<models::Track>{models::Track{.id = "s1", .title = q}};
    };
    s.decode_file = dj::decode_file;
    s.file_duration = dj::file_duration;
    return s;
  }

  // Runs frame ticks until the condition holds (or kWaitLimit passes).
  template <class F>
  bool tick_until(dj::Dj& dj, F cond) {
    return wait_until([&] {
      dj.tick();
      return cond();
    }, std::chrono::milliseconds(10));
  }

  models::Track track(const std::string& id, std::optional<std::int64_t> ms = std::nullopt) {
    return models::Track{.id = id, .title = id, .artist = "x", .durationMs = ms};
  }

  TestServer server;
  std::shared_ptr<api::Api> api = api::Api::create();
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files

// A file of saved preferences far from the defaults, as the program writes it.
dj::Prefs saved_prefs() {
  dj::Prefs p;
  p.deck_count = 4;
  p.bpm_min = 90;
  p.pitch_range = 0.16;
  p.keylock = false;
  p.zoom = 4;
  p.time_mode = "elapsed";
  p.fx = std::array<dj::FxPref, 2>{};
  (*p.fx)[0] = {"phaser", 0.25f, 0.75f, 6, {false, false, true, true}, true};
  (*p.fx)[1] = {"reverb", 0.5f, 0.3f, 2, {true, true, false, false}, false};
  p.keys = dj::KeyMap{{"KeyQ", "c.play"}, {"KeyX", "d.cue"}};
  return p;
}

// Each damaged member takes its default alone; every other saved value is kept.
TEST(DjFiles, PreferencesKeepEveryMemberThatReadsWell) {
  const dj::Prefs good = saved_prefs();
  const std::string text = dj::prefs_json(good);
  ASSERT_EQ(text.find("\"KeyX\": \"d.cue\""), text.rfind("\"KeyX\": \"d.cue\""));
  using Flaws = std::vector<std::string>;
  struct Case {
    std::string from, to;               // one change to the good file
    std::function<void(dj::Prefs&)> want;  // what becomes of the good values
    Flaws flaws;
  } cases[] = {
      {"\"bpmMin\": 90.0", "\"bpmMin\": \"90\"", [](dj::Prefs& p) { p.bpm_min = 70; }, {"bpmMin"}},
      {"\"bpmMax\": 180.0", "\"bpmMax\": NaN", [](dj::Prefs&) {}, {"bpmMax"}},
      {"\"zoom\": 4.0", "\"zoom\": 1e400", [](dj::Prefs& p) { p.zoom = 8; }, {"zoom"}},
      {"\"zoom\": 4.0", "\"zoom\": null", [](dj::Prefs& p) { p.zoom = 8; }, {"zoom"}},
      {"\"deckCount\": 4", "\"deckCount\": 18446744073709551616", [](dj::Prefs& p) { p.deck_count = 2; },
       {"deckCount"}},
      {"\"deckCount\": 4", "\"deckCount\": -1", [](dj::Prefs& p) { p.deck_count = 2; }, {"deckCount"}},
      {"\"deckCount\": 4", "\"deckCount\": 4.5", [](dj::Prefs& p) { p.deck_count = 2; }, {"deckCount"}},
      {"\"keylock\": false", "\"keylock\": 0", [](dj::Prefs& p) { p.keylock = true; }, {"keylock"}},
      {"\"timeMode\": \"elapsed\"", "\"timeMode\": [\"elapsed\"]", [](dj::Prefs& p) { p.time_mode = "remain"; },
       {"timeMode"}},
      // A number beyond float range is bounded, as everywhere a float is read.
      {"\"wet\": 0.25", "\"wet\": 1e39", [](dj::Prefs& p) { (*p.fx)[0].wet = std::numeric_limits<float>::max(); },
       {}},
      // Inside an effect unit, field by field; the unit's shape spoils "fx" as a whole. A bad
      // value takes that unit's own start setting: unit 2 starts as the filter on deck 2.
      {"\"wet\": 0.5", "\"wet\": \"half\"", [](dj::Prefs&) {}, {"fx.2.wet"}},
      {"\"assign\": [\n        true,\n        true,", "\"assign\": 2, \"x\": [\n        true,\n        true,",
       [](dj::Prefs& p) { (*p.fx)[1].assign = {false, true, false, false}; }, {"fx.2.assign"}},
      {"\"type\": \"reverb\"", "\"type\": null", [](dj::Prefs& p) { (*p.fx)[1].type = "filter"; }, {"fx.2.type"}},
      {"\"param\": 0.3", "\"param\": \"0.3\"", [](dj::Prefs& p) { (*p.fx)[1].param = 0.5f; }, {"fx.2.param"}},
      {"\"param\": 0.75", "\"param\": {}", [](dj::Prefs& p) { (*p.fx)[0].param = 0.55f; }, {"fx.1.param"}},
      {"\"assign\": [\n        false,\n        false,", "\"assign\": [true], \"x\": [\n        false,\n        false,",
       [](dj::Prefs& p) { (*p.fx)[0].assign = {true, false, false, false}; }, {"fx.1.assign"}},
      {"\"beats\": 6", "\"beats\": -6", [](dj::Prefs& p) { (*p.fx)[0].beats = 4; }, {"fx.1.beats"}},
      {"\"beats\": 2", "\"beats\": 2, \"assign\": [true], \"type\": 9",
       [](dj::Prefs&) {},  // the bad "type" comes after the saved one, the bad "assign" before
       {"fx.2.type"}},
      {"\"fx\": [", "\"fx\": [{}, ", [](dj::Prefs& p) { p.fx.reset(); }, {"fx"}},  // three units
      {"\"fx\": [", "\"fx\": [7], \"x\": [", [](dj::Prefs& p) { p.fx.reset(); }, {"fx"}},
      // One bad binding is left out of the user's map; a map that is no object gives the defaults.
      {"\"KeyX\": \"d.cue\"", "\"KeyX\": 3", [](dj::Prefs& p) { p.keys->erase("KeyX"); }, {"keys.KeyX"}},
      {"\"KeyX\": \"d.cue\"", "\"KeyX\": \"a.play\", \"KeyX\": 3", [](dj::Prefs& p) { (*p.keys)["KeyX"] = "a.play"; },
       {"keys.KeyX"}},
      {"\"KeyX\": \"d.cue\"", "\"KeyX\": \"a.play\", \"KeyX\": \"d.cue\"", [](dj::Prefs&) {}, {}},
      {"\"keys\": {", "\"keys\": \"KeyQ\", \"k\": {", [](dj::Prefs& p) { p.keys.reset(); }, {"keys"}},
      // A key given twice: its last value that reads well.
      {"\"deckCount\": 4", "\"deckCount\": 3, \"deckCount\": 4", [](dj::Prefs&) {}, {}},
      {"\"deckCount\": 4", "\"deckCount\": 4, \"deckCount\": \"x\"", [](dj::Prefs&) {}, {"deckCount"}},
      {"\"deckCount\": 4", "\"deckCount\": \"x\", \"deckCount\": 4", [](dj::Prefs&) {}, {}},
      {"\"wet\": 0.25", "\"wet\": 0.1, \"wet\": 0.25", [](dj::Prefs&) {}, {}},
      {"\"keys\": {", "\"fx\": 7, \"keys\": {", [](dj::Prefs&) {}, {"fx"}},
      {"\"keys\": {", "\"fx\": null, \"keys\": {", [](dj::Prefs& p) { p.fx.reset(); }, {}},
      // Unknown keys are skipped whatever they hold, repeats included, at every level.
      {"\"zoom\"", "\"u\": 1, \"u\": {\"a\": 1, \"a\": NaN}, \"zoom\"", [](dj::Prefs&) {}, {}},
      {"\"beats\": 6", "\"u\": [1, 2, 3}, \"beats\": 6", [](dj::Prefs&) {}, {}},
  };
  for (const Case& c : cases) {
    std::string damaged = text;
    const auto at = damaged.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    damaged.replace(at, c.from.size(), c.to);
    dj::Prefs want = good;
    c.want(want);
    const dj::PrefsRead r = dj::read_prefs(damaged);
    EXPECT_TRUE(r.whole) << damaged;
    EXPECT_EQ(r.prefs, want) << damaged;
    EXPECT_EQ(r.flaws, c.flaws) << damaged;
  }
  EXPECT_EQ(dj::read_prefs(text).prefs, good);
  EXPECT_TRUE(dj::read_prefs(text).flaws.empty());
}

// A file cut short, or with something after its object, keeps the members read before the break.
TEST(DjFiles, PreferencesCutShortKeepWhatWasReadBeforeTheCut) {
  const dj::Prefs good = saved_prefs();
  const std::string text = dj::prefs_json(good);
  const auto upto = [&](const std::string& key) { return text.substr(0, text.find(key)); };
  const auto cut_in = [&](const std::string& key) { return text.substr(0, text.find(key) + key.size() + 3); };
  struct Case {
    std::string text;
    std::function<void(dj::Prefs&)> lost;  // what becomes of the good values
  } cases[] = {
      {upto("\"zoom\""),
       [](dj::Prefs& p) {
         p.zoom = 8;
         p.time_mode = "remain";
         p.fx.reset();
         p.keys.reset();
       }},
      {cut_in("\"zoom\""), [](dj::Prefs& p) {  // "zoom": 4.0 cut to "zoom": 4, which may be a shortened number
         p.zoom = 8;
         p.time_mode = "remain";
         p.fx.reset();
         p.keys.reset();
       }},
      {upto("\"KeyX\""), [](dj::Prefs& p) { p.keys.reset(); }},  // inside the key map
      {upto("\"reverb\""), [](dj::Prefs& p) {  // inside the effect units
         p.fx.reset();
         p.keys.reset();
       }},
      {text.substr(0, text.size() - 1), [](dj::Prefs&) {}},  // the closing brace
      {text + "x", [](dj::Prefs&) {}},
      {R"({"deckCount": 4 "zoom": 4})", [](dj::Prefs& p) { p = dj::Prefs{}; p.deck_count = 4; }},
      {"{} x", [](dj::Prefs& p) { p = dj::Prefs{}; }},
  };
  for (const Case& c : cases) {
    dj::Prefs want = good;
    c.lost(want);
    const dj::PrefsRead r = dj::read_prefs(c.text);
    EXPECT_FALSE(r.whole) << c.text;
    EXPECT_EQ(r.prefs, want) << c.text;
    EXPECT_EQ(r.flaws, std::vector<std::string>{"fin du fichier"}) << c.text;
  }
}

TEST(DjFiles, PreferencesThatAreNoRecordGiveEveryDefault) {
  for (const std::string& bad : {std::string(""), std::string("null"), std::string("7"), std::string("[4, 60.0"),
                                std::string("[4, 60, 180, 0.1, true, true, true, true, 8, \"\", \"\", \"\", null, "
                                            "null, 1]")}) {
    const dj::PrefsRead r = dj::read_prefs(bad);
    EXPECT_FALSE(r.whole) << bad;
    EXPECT_EQ(r.prefs, dj::Prefs{}) << bad;
  }
  EXPECT_EQ(dj::read_prefs("{}").prefs, dj::Prefs{});
  EXPECT_TRUE(dj::read_prefs("  {}\n").whole);
  EXPECT_EQ(dj::read_prefs(R"({"deckCount": 4})").prefs.deck_count, 4u);
  // The array form: values in key order, a missing trailing value a missing key.
  EXPECT_EQ(dj::read_prefs(R"([4, 60.0])").prefs.bpm_min, 60.0);
  EXPECT_EQ(dj::read_prefs(R"([4, 60.0])").prefs.deck_count, 4u);
  auto fx = dj::read_prefs(R"({"fx": [{"type": "phaser"}, ["reverb", 0.1]]})").prefs.fx;
  ASSERT_TRUE(fx);
  EXPECT_EQ((*fx)[0], (dj::FxPref{"phaser"}));
  EXPECT_EQ((*fx)[1], (dj::FxPref{"reverb", 0.1f}));  // FxPref's own defaults, not the unit-2 start settings
  EXPECT_EQ(dj::read_prefs(R"({"keys": {}})").prefs.keys->size(), 0u);
  EXPECT_FALSE(dj::read_prefs(R"({"keys": null})").prefs.keys);
}

TEST(DjFiles, PreferencesWriteInTheirOrderAndReadBack) {
  dj::Prefs p;
  p.fx = std::array<dj::FxPref, 2>{};
  (*p.fx)[1].type = "filter";
  (*p.fx)[1].param = 0.5f;
  (*p.fx)[1].assign = {false, true, false, false};
  p.keys = dj::key_defaults();
  const std::string text = dj::prefs_json(p);
  EXPECT_TRUE(text.starts_with("{\n  \"deckCount\": 2,\n  \"bpmMin\": 70.0,\n  \"bpmMax\": 180.0,\n  \"pitchRange\": 0.08,"))
      << text;
  EXPECT_NE(text.find("\"zoom\": 8.0,\n  \"xfCurve\": \"smooth\",\n  \"phones\": \"none\",\n  \"timeMode\": \"remain\""),
            std::string::npos);
  EXPECT_NE(text.find("\"param\": 0.55,"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(dj::key_defaults().size(), 40u);
  EXPECT_EQ(dj::read_prefs(text).prefs, p);
  // A number that is not finite is never written.
  p.zoom = std::nan("");
  (*p.fx)[0].wet = INFINITY;
  auto back = dj::read_prefs(dj::prefs_json(p)).prefs;
  EXPECT_EQ(back.zoom, 0.0);
  // A number beyond float range is clamped on reading, so it is written back readable.
  back = dj::read_prefs(R"({"fx": [{"wet": 1e39, "param": -1e300}, {}]})").prefs;
  EXPECT_EQ(back.fx->at(0).wet, std::numeric_limits<float>::max());
  EXPECT_EQ(back.fx->at(0).param, -std::numeric_limits<float>::max());
  EXPECT_EQ(dj::read_prefs(dj::prefs_json(back)).prefs, back);
}

TEST(DjFiles, MetadataKeepsTheGoodEntriesOfABadFile) {
  const char* text =
      R"({"t1": {"v": 6, "bpm": 128.0, "key": -1, "cues": [null, {"t": 1.5, "color": "#ff4d6d"}, null]},)"
      R"( "t2": {"bpm": "fast"}, "t3": {"bpm": 1, "bpm": 2}, "t4": {"bpm": 120}, "t1": {"v": 6, "bpm": 100.0}})";
  dj::MetaRead r = dj::parse_meta(text);
  EXPECT_TRUE(r.whole);
  EXPECT_EQ(r.dropped, 2u);
  EXPECT_EQ(r.map.size(), 2u);
  EXPECT_EQ(r.map.at("t1").bpm, 100.0);  // a repeated id: the last wins
  EXPECT_EQ(r.map.at("t4").v, 0u);       // no version: analysed again

  // Damaged files: what reads well survives, user cues included.
  const std::string cues = R"({"v":6,"bpm":90.0,"cues":[{"t":2.5,"color":"#3ddc84"}]})";
  struct Case {
    std::string text;
    std::vector<std::string> kept;
    std::size_t dropped;
    bool whole;
  } cases[] = {
      {R"({"a":)" + cues + R"(,"b":{"v":6,"bpm":12)", {"a"}, 0, false},  // cut inside an entry
      {R"({"a":)" + cues + R"(,"b":)" + cues, {"a", "b"}, 0, false},     // cut before the closing brace
      {R"({"a":)" + cues + R"(,"b":)" + cues + "} x", {"a", "b"}, 0, false},
      {R"({"a":)" + cues + R"(,"b":NaN,"c":)" + cues + "}", {"a", "c"}, 1, true},
      {R"({"a":)" + cues + R"(,"b":{"v":6,"x":1,"x":{"y":1,"y":2}},"c":{"cues":[{"t":1,"q":0,"q":1}]}})",
       {"a", "b", "c"}, 0, true},  // unknown keys, repeated or not, are skipped
      {R"({"a":{"v":6,"v":6},"b":)" + cues + "}", {"b"}, 1, true},
      {"", {}, 0, false},
      {"null", {}, 0, false},
  };
  for (const Case& c : cases) {
    r = dj::parse_meta(c.text);
    std::vector<std::string> ids;
    for (const auto& [id, m] : r.map) ids.push_back(id);
    EXPECT_EQ(ids, c.kept) << c.text;
    EXPECT_EQ(r.dropped, c.dropped) << c.text;
    EXPECT_EQ(r.whole, c.whole) << c.text;
    if (r.map.count("a")) { EXPECT_EQ(r.map.at("a").cues.at(0)->t, 2.5) << c.text; }
  }
  // A value of the wrong kind anywhere inside an entry loses that entry only.
  for (const char* bad : {R"({"cues": ["x"]})", R"({"cues": [3]})", R"({"cues": [[1, 2, 3]]})",
                          R"({"cues": [{"t": "1"}]})", R"("text")", R"(7)"}) {
    const std::string doc = std::string(R"({"t1":{"v":6,"cues":[{"t":1}]},"t2":)") + bad + "}";
    r = dj::parse_meta(doc);
    EXPECT_EQ(r.dropped, 1u) << doc;
    EXPECT_EQ(r.map.count("t1"), 1u) << doc;
  }

  dj::Meta e;
  e.v = 6;
  e.key = -1;
  e.bpm = NAN;
  e.cues = {std::nullopt, dj::HotCue{2.25, "#3ddc84"}};
  const std::string out = dj::meta_json({{"a b", e}});
  EXPECT_EQ(out, R"({"a b":{"v":6,"bpm":0.0,"anchor":0.0,"key":-1,"gainDb":0.0,"edited":false,"cue":0.0,)"
                 R"("cues":[null,{"t":2.25,"color":"#3ddc84"}],"wave":false,"at":0}})");
  EXPECT_EQ(dj::parse_meta(out).map.at("a b").cues[1]->t, 2.25);
}

// The metadata's bounds, read and written alike: the newest entries, entries of a bounded length
// with a deck's eight hot cues; a map past them is written without its oldest entries.
TEST(DjFiles, MetadataKeepsToItsBoundsReadAndWritten) {
  // More entries than kept, at most twice as many standing at once: the newest stay.
  std::string text = "{";
  const std::size_t n = 2 * dj::kMetaEntries + 500;
  for (std::size_t i = 0; i < n; ++i)
    text += (i ? ",\"e" : "\"e") + std::to_string(i) + R"(":{"v":6,"at":)" + std::to_string(n - i) + "}";
  text += "}";
  dj::MetaRead r = dj::parse_meta(text);
  EXPECT_TRUE(r.whole);
  EXPECT_EQ(r.map.size(), dj::kMetaEntries);
  EXPECT_EQ(r.over, n - dj::kMetaEntries);
  EXPECT_TRUE(r.map.count("e0"));  // the newest
  EXPECT_TRUE(r.map.count("e" + std::to_string(dj::kMetaEntries - 1)));
  EXPECT_FALSE(r.map.count("e" + std::to_string(dj::kMetaEntries)));

  // An entry longer than any this program writes is left out unread; cues past a deck's eight
  // are cut.
  std::string nulls = "null";
  while (nulls.size() < dj::kMetaEntryBytes) nulls += ",null";
  std::string twelve = R"({"t":1})";
  for (int i = 0; i < 11; ++i) twelve += R"(,{"t":1})";
  r = dj::parse_meta(R"({"long":{"v":6,"cues":[)" + nulls + R"(]},"many":{"v":6,"cues":[)" + twelve + "]}}");
  EXPECT_EQ(r.dropped, 1u);
  EXPECT_EQ(r.trimmed, 1u);
  EXPECT_FALSE(r.map.count("long"));
  EXPECT_EQ(r.map.at("many").cues.size(), dj::kHotCues);

  // Written: the oldest go first, by count and by bytes.
  dj::MetaMap m;
  for (int i = 0; i < 30; ++i) m["k" + std::to_string(i)] = dj::Meta{.v = 6, .at = static_cast<std::uint64_t>(100 - i)};
  const dj::MetaText t = dj::meta_json_within(m, 20, SIZE_MAX);
  EXPECT_EQ(t.dropped, 10u);
  r = dj::parse_meta(t.text);
  EXPECT_EQ(r.map.size(), 20u);
  EXPECT_TRUE(r.map.count("k0"));
  EXPECT_FALSE(r.map.count("k29"));
  const std::string all = dj::meta_json(m);
  const dj::MetaText small = dj::meta_json_within(m, 100, all.size() / 2);
  EXPECT_LE(small.text.size(), all.size() / 2);
  EXPECT_GT(small.text.size(), all.size() / 2 - 150);
  r = dj::parse_meta(small.text);
  EXPECT_EQ(r.map.size() + small.dropped, 30u);
  EXPECT_TRUE(r.map.count("k0"));
  EXPECT_EQ(dj::meta_json_within({}, 0, 2).text, "{}");
}

TEST_F(TestEnv, DjFilesDamagedFilesAreKeptInNumberedCopies) {
  const std::string dir = config_dir();
  fs::create_directories(dir);
  const std::string meta1 = R"({"good": {"v": 6, "bpm": 90}, "bad": {"v": -3}})";
  write_all(dir + "/dj-meta.json", meta1);
  write_all(dir + "/dj-prefs.json", R"({"deckCount": "four"})");
  EXPECT_EQ(dj::load_meta().size(), 1u);
  EXPECT_EQ(read_all(dir + "/dj-meta.json.bad"), meta1);
  EXPECT_EQ(dj::load_prefs(), dj::Prefs{});
  EXPECT_EQ(read_all(dir + "/dj-prefs.json.bad"), R"({"deckCount": "four"})");
  EXPECT_EQ(file_mode(dir), 0700u);
  // A later damaged file never replaces the earlier copy; the same one is not copied twice.
  const std::string meta2 = R"({"good": {"v": 6, "bpm": 91}, "cut": {"v)";
  write_all(dir + "/dj-meta.json", meta2);
  EXPECT_EQ(dj::load_meta().at("good").bpm, 91.0);
  dj::load_meta();
  EXPECT_EQ(read_all(dir + "/dj-meta.json.bad"), meta1);
  EXPECT_EQ(read_all(dir + "/dj-meta.json.bad.2"), meta2);
  EXPECT_FALSE(fs::exists(dir + "/dj-meta.json.bad.3"));
}

TEST_F(TestEnv, DjWaveformCacheIsReplacedWhole) {
  dj::analysis::Waveform w;
  w.low = w.mid = w.high = w.peak = {1, 2, 3};
  const std::string path = dj::wave_path("t/1");
  fs::create_directories(fs::path(path).parent_path());
  write_all(path, std::string(100000, 'x'));  // an older, longer file
  dj::save_wave("t/1", w);
  EXPECT_EQ(read_all(path), dj::analysis::to_json(w));
  EXPECT_EQ(file_mode(path), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(dj::load_wave("t/1"));
  // Past the cap the file is not read, even where what it holds would parse.
  write_all(path, dj::analysis::to_json(w) + std::string(dj::kWaveCap, ' '));
  EXPECT_FALSE(dj::load_wave("t/1"));
  EXPECT_EQ(fs::file_size(path), dj::analysis::to_json(w).size() + dj::kWaveCap);  // and stays

  // A cache file that is a link to a file of the user's is neither read nor written through,
  // and a cache folder that is a link is not used: the user's files keep their bytes and mode.
  const std::string theirs = home() + "/notes.json";
  fs::create_directories(home());
  write_all(theirs, dj::analysis::to_json(w));
  fs::permissions(theirs, fs::perms(0644));
  fs::remove(path);
  fs::create_symlink(theirs, path);
  EXPECT_FALSE(dj::load_wave("t/1"));
  dj::save_wave("t/1", w);
  dj::save_wave("t/1", dj::analysis::Waveform{});
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(read_all(theirs), dj::analysis::to_json(w));
  EXPECT_EQ(file_mode(theirs), 0644u);
  const std::string folder = fs::path(path).parent_path().string();
  fs::remove_all(folder);
  const std::string elsewhere = home() + "/Musique";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, folder);
  dj::save_wave("t/2", w);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(DjFiles, CacheNamesAndWaveforms) {
  EXPECT_EQ(dj::safe_name("AbC-09"), "AbC-09");
  const std::string a = dj::safe_name("ab-c_d é9");
  EXPECT_TRUE(a.starts_with("ab-c_d__9-")) << a;
  EXPECT_NE(dj::safe_name("a/b"), dj::safe_name("a:b"));  // same replaced form, different files
  EXPECT_EQ(dj::safe_name("a/b").size(), std::string("a_b-").size() + 8);

  dj::analysis::Waveform w;
  w.low = {0, 255};
  w.mid = {1, 2};
  w.high = {3, 4};
  w.peak = {5, 6};
  auto back = dj::parse_waveform(dj::analysis::to_json(w));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->peak, w.peak);
  EXPECT_FALSE(dj::parse_waveform(R"({"fps":150.0,"low":[],"mid":[],"high":[]})"));
  EXPECT_FALSE(dj::parse_waveform(R"({"fps":150.0,"low":[256],"mid":[],"high":[],"peak":[]})"));
  EXPECT_TRUE(dj::parse_waveform(R"({"fps":150.0,"x":1,"x":2,"low":[],"mid":[],"high":[],"peak":[]})"));
  EXPECT_FALSE(dj::parse_waveform(R"({"fps":150.0,"low":[],"low":[],"mid":[],"high":[],"peak":[]})"));
}

// ---------------------------------------------------------------------------------------------
// Built-in sounds

TEST(DjSounds, EightPadsOfExactLengths) {
  const auto s = dj::sounds::builtin();
  const std::pair<const char*, std::size_t> want[] = {{"Corne", 33600}, {"Sirène", 67200}, {"Kick", 24000},
                                                      {"Clap", 19200},  {"Caisse", 14400}, {"Charley", 7200},
                                                      {"Laser", 19200}, {"Impact", 72000}};
  ASSERT_EQ(s.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(s[i].name, want[i].first);
    EXPECT_EQ(s[i].pcm->left.size(), want[i].second) << want[i].first;
    EXPECT_EQ(s[i].pcm->left, s[i].pcm->right);
    EXPECT_FALSE(s[i].position);
    float peak = 0;
    for (float v : s[i].pcm->left) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f) << want[i].first;
    EXPECT_LT(peak, 1.5f) << want[i].first;
  }
  const auto& horn = s[0].pcm->left;
  for (std::size_t i = static_cast<std::size_t>(0.2 * 48000) + 1; i < 0.22 * 48000; ++i) ASSERT_EQ(horn[i], 0.f);
  for (std::size_t i = static_cast<std::size_t>(0.64 * 48000) + 1; i < horn.size(); ++i) ASSERT_EQ(horn[i], 0.f);
  const auto& kick = s[2].pcm->left;
  for (std::size_t i = static_cast<std::size_t>(0.452 * 48000) + 1; i < kick.size(); ++i) ASSERT_EQ(kick[i], 0.f);
}

// ---------------------------------------------------------------------------------------------
// State and construction, mixer push

TEST_F(DjTest, BuiltFromDefaultsOrSavedPreferences) {
  {
    dj::Dj d(services());
    EXPECT_EQ(d.deck_count(), 2);
    EXPECT_EQ(d.decks.size(), 4u);
    EXPECT_EQ(d.decks[1].name, "2");
    EXPECT_EQ(d.decks[2].xf_side, 'A');
    EXPECT_EQ(d.decks[3].xf_side, 'B');
    EXPECT_EQ(d.decks[0].pitch_range, 0.08);
    EXPECT_EQ(d.fx[0].type, dj::engine::Echo);
    EXPECT_EQ(d.fx[1].type, dj::engine::LfoFilter);
    EXPECT_EQ(d.fx[1].assign, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(d.keys, dj::key_defaults());
    EXPECT_EQ(d.sample_name(1), "Sirène");
    EXPECT_EQ(d.sample_name(8), "");
    EXPECT_FALSE(d.sample_playing(0));
    EXPECT_FALSE(fs::exists(config_dir() + "/dj-prefs.json"));  // building writes nothing
    std::lock_guard<std::mutex> g(d.mixer->mu);
    EXPECT_TRUE(d.mixer->mixer.channels[0].slots[0].fx);
    EXPECT_EQ(d.mixer->mixer.channels[0].slots[1].fx->type(), dj::engine::LfoFilter);
  }
  fs::create_directories(config_dir());
  write_all(config_dir() + "/dj-prefs.json",
            R"({"deckCount": 7, "keylock": false, "fx": [{"type": "warp", "beats": 12}, {"type": "reverb"}]})");
  dj::Dj d(services());
  EXPECT_EQ(d.deck_count(), 4);
  EXPECT_FALSE(d.decks[3].keylock);
  EXPECT_EQ(d.fx[0].type, dj::engine::Echo);
  EXPECT_EQ(d.fx[0].beats, 7);
  EXPECT_EQ(d.fx[1].type, dj::engine::ReverbFx);
  ASSERT_TRUE(d.save_prefs());
  auto saved = dj::read_prefs(read_all(config_dir() + "/dj-prefs.json")).prefs;
  ASSERT_TRUE(saved.fx && saved.keys);
  EXPECT_EQ((*saved.fx)[0].type, "echo");
  EXPECT_EQ((*saved.fx)[0].beats, 7u);
}

// One damaged value costs that value only: the console opens with the rest of the saved state,
// the file is copied aside, and the next save writes the saved state back, not the defaults.
TEST_F(DjTest, DamagedPreferencesKeepTheSavedStateThroughTheNextSave) {
  applog::init(false);
  fs::create_directories(config_dir());
  const std::string path = config_dir() + "/dj-prefs.json";
  std::string text = dj::prefs_json(saved_prefs());
  text.replace(text.find("\"bpmMin\": 90.0"), 14, "\"bpmMin\": \"90\"");
  text.replace(text.find("\"wet\": 0.5"), 10, "\"wet\": NaN");
  const std::string unit2 = "\"assign\": [\n        true,\n        true,";
  text.replace(text.find(unit2), unit2.size(), "\"assign\": \"2\", \"x\": [\n        true,\n        true,");
  write_all(path, text);
  {
    dj::Dj d(services());
    EXPECT_EQ(d.deck_count(), 4);
    EXPECT_EQ(d.decks[0].pitch_range, 0.16);
    EXPECT_FALSE(d.decks[2].keylock);
    EXPECT_EQ(d.fx[0].type, dj::engine::Phaser);
    EXPECT_EQ(d.fx[1].type, dj::engine::ReverbFx);
    EXPECT_EQ(d.fx[1].wet, 0.5f);
    EXPECT_EQ(d.fx[1].param, 0.3f);
    EXPECT_EQ(d.fx[1].assign, (std::array<bool, 4>{false, true, false, false}));  // unit 2's own start
    EXPECT_EQ(d.keys, (dj::KeyMap{{"KeyQ", "c.play"}, {"KeyX", "d.cue"}}));
    EXPECT_EQ(d.prefs.bpm_min, 70.0);
    EXPECT_EQ(read_all(path + ".bad"), text);
    const std::string log = read_all(applog::log_path());
    EXPECT_NE(log.find("dj-prefs.json en partie illisible (bpmMin, fx.2.wet, fx.2.assign), défauts pour ceux-ci, le "
                       "reste est gardé : copie gardée dans " + path + ".bad"),
              std::string::npos)
        << log;
    d.prefs.zoom = 12;  // any change saves
    ASSERT_TRUE(d.save_prefs());
  }
  dj::Prefs want = saved_prefs();
  want.bpm_min = 70;
  want.zoom = 12;
  (*want.fx)[1].assign = {false, true, false, false};
  const dj::PrefsRead back = dj::read_prefs(read_all(path));
  EXPECT_TRUE(back.flaws.empty());
  EXPECT_EQ(back.prefs, want);

  // A file cut short keeps what was read before the cut, through the next save too; the copy
  // keeps what it held.
  const std::string full = dj::prefs_json(saved_prefs());
  const std::string cut = full.substr(0, full.find("\"fx\""));
  write_all(path, cut);
  {
    dj::Dj d(services());
    EXPECT_EQ(d.deck_count(), 4);
    EXPECT_FALSE(d.decks[0].keylock);
    EXPECT_EQ(d.fx[1].type, dj::engine::LfoFilter);  // cut before the units: their start settings
    EXPECT_EQ(read_all(path + ".bad.2"), cut);
    EXPECT_NE(read_all(applog::log_path())
                  .find("dj-prefs.json en partie illisible (fin du fichier), défauts pour ceux-ci, le reste est gardé "
                        ": copie gardée dans " + path + ".bad.2"),
              std::string::npos);
    d.prefs.zoom = 12;
    ASSERT_TRUE(d.save_prefs());
  }
  const dj::Prefs after = dj::read_prefs(read_all(path)).prefs;
  EXPECT_EQ(after.deck_count, 4u);
  EXPECT_EQ(after.time_mode, "elapsed");
  EXPECT_EQ(after.pitch_range, 0.16);
  // Nothing at all to read: every default.
  write_all(path, "\x01");
  dj::Dj d(services());
  EXPECT_EQ(d.deck_count(), 2);
  EXPECT_NE(read_all(applog::log_path()).find("dj-prefs.json illisible, réglages DJ par défaut : copie gardée dans " +
                                              path + ".bad.3"),
            std::string::npos);
}

// DJ files that are there but cannot be read: the console says so once and starts from the
// defaults, and no save of the run replaces them.
TEST_F(DjTest, UnreadableFilesAreSaidOnceAndNeverReplaced) {
  applog::init(false);
  const std::string dir = config_dir();
  fs::create_directories(dir);
  // Links to themselves cannot be opened, like files without the read permission (these tests
  // run as root); a folder of that name opens, then fails to read.
  fs::create_symlink("dj-prefs.json", dir + "/dj-prefs.json");
  fs::create_symlink("dj-midi.json", dir + "/dj-midi.json");
  fs::create_directories(dir + "/dj-meta.json/x");
  {
    dj::Dj d(services());
    ASSERT_TRUE(d.notice);
    EXPECT_EQ(d.notice->first,
              "Impossible de lire dj-prefs.json (lien symbolique en boucle), dj-meta.json (un dossier porte ce nom), "
              "dj-midi.json (lien symbolique en boucle) : le mode DJ part des valeurs par défaut et n'y enregistrera "
              "rien pendant cette session.");
    EXPECT_EQ(d.deck_count(), 2);
    d.notice.reset();
    d.prefs.deck_count = 4;
    EXPECT_TRUE(d.save_prefs());
    d.meta.edit()["t"] = dj::Meta{.v = 6};
    d.save_meta_file();
    ASSERT_TRUE(d.meta_saved(kWaitLimit));
    d.set_learn(true);  // switches MIDI on, which saves
    while (auto m = d.rx.try_recv()) d.apply(std::move(*m));
    EXPECT_FALSE(d.notice);
  }
  EXPECT_TRUE(fs::is_symlink(dir + "/dj-prefs.json"));
  EXPECT_TRUE(fs::is_symlink(dir + "/dj-midi.json"));
  EXPECT_TRUE(fs::is_directory(dir + "/dj-meta.json/x"));
  for (const char* tmp : {"/dj-prefs.tmp", "/dj-midi.tmp", "/dj-meta.tmp"}) EXPECT_FALSE(fs::exists(dir + tmp)) << tmp;
  const std::string log = read_all(applog::log_path());
  const std::string line = dir + "/dj-prefs.json illisible (";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find(dir + "/dj-midi.json illisible ("), std::string::npos) << log;
  // A second console of the run says nothing more.
  dj::Dj again(services());
  EXPECT_FALSE(again.notice);
  EXPECT_EQ(read_all(applog::log_path()).find(line, log.find(line) + 1), std::string::npos);
}

// A pipe or a link to a device in the place of each DJ file: the console opens at once, says
// so once, and no save replaces them.
TEST_F(DjTest, PipesAndDevicesAreHeldLikeUnreadableFiles) {
  const std::string dir = config_dir();
  const std::vector<std::string> files = {dir + "/dj-prefs.json", dir + "/dj-meta.json", dir + "/dj-midi.json"};
  for (const Special kind : {Special::Pipe, Special::Zero, Special::Random}) {
    SCOPED_TRACE(special_name(kind));
    for (const std::string& f : files) ASSERT_TRUE(make_special(f, kind)) << f;
    {
      // A reader that blocks on a pipe is let go: the test fails instead of hanging.
      PipeRescue rescue(kind == Special::Pipe ? files : std::vector<std::string>{});
      dj::Dj d(services());
      ASSERT_TRUE(d.notice);
      EXPECT_EQ(d.notice->first,
                "Impossible de lire dj-prefs.json (ce n'est pas un fichier ordinaire), dj-meta.json (ce n'est pas un "
                "fichier ordinaire), dj-midi.json (ce n'est pas un fichier ordinaire) : le mode DJ part des valeurs "
                "par défaut et n'y enregistrera rien pendant cette session.");
      d.prefs.deck_count = 4;
      EXPECT_TRUE(d.save_prefs());
      d.meta.edit()["t"] = dj::Meta{.v = 6};
      d.save_meta_file();
      ASSERT_TRUE(d.meta_saved(kWaitLimit));
      while (auto m = d.rx.try_recv()) d.apply(std::move(*m));
      EXPECT_FALSE(d.notice && d.notice->first.starts_with("Repères")) << d.notice->first;
      d.set_learn(true);  // switches MIDI on, which saves
      EXPECT_FALSE(rescue.let_go()) << "a reader waited on a pipe";
    }
    for (const std::string& f : files) {
      EXPECT_TRUE(still_special(f, kind)) << f;
      fs::remove(f);
      stored::read(f);  // found gone: no longer held, for the next kind
    }
    for (const char* tmp : {"/dj-prefs.tmp", "/dj-midi.tmp", "/dj-meta.tmp"}) EXPECT_FALSE(fs::exists(dir + tmp)) << tmp;
  }
}

TEST_F(DjTest, FailedSavesAreReturnedAndShown) {
  dj::Dj d(services());
  // Directories in the files' places make every write fail.
  fs::create_directories(config_dir() + "/dj-prefs.json/x");
  fs::create_directories(config_dir() + "/dj-meta.json/x");
  d.prefs.zoom = 4;
  auto r = d.save_prefs();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Réglages DJ non enregistrés (un dossier porte ce nom)");
  ASSERT_TRUE(d.notice);
  EXPECT_EQ(d.notice->first, r.error());
  EXPECT_EQ(d.prefs.zoom, 4);  // the change stays in memory
  d.meta.edit()["t"] = dj::Meta{.v = 6};
  d.notice.reset();
  d.save_meta_file();  // written by a job: its failure comes back through the channel
  ASSERT_TRUE(d.meta_saved(kWaitLimit));
  while (auto m = d.rx.try_recv()) d.apply(std::move(*m));
  ASSERT_TRUE(d.notice);
  EXPECT_EQ(d.notice->first, "Repères et analyses DJ non enregistrés (un dossier porte ce nom)");
  // Once the place is free again the next save writes.
  fs::remove_all(config_dir() + "/dj-prefs.json");
  ASSERT_TRUE(d.save_prefs());
  EXPECT_EQ(dj::load_prefs().zoom, 4);
}

TEST_F(DjTest, MixerPushNumbers) {
  EXPECT_NEAR(dj::xf_gain('A', 0.5, "smooth"), 0.7071, 1e-4);
  EXPECT_NEAR(dj::xf_gain('B', 0.5, "smooth"), 0.7071, 1e-4);
  EXPECT_EQ(dj::xf_gain('A', 0.5, "linear"), 1.0);
  EXPECT_EQ(dj::xf_gain('B', 0.5, "cut"), 1.0);
  EXPECT_EQ(dj::xf_gain('B', 0, "cut"), 0.0);
  EXPECT_EQ(dj::xf_gain('A', 0, "cut"), 1.0);
  EXPECT_NEAR(dj::xf_gain('B', 0.0175, "cut"), 0.5, 1e-12);
  EXPECT_EQ(dj::xf_gain('T', 0.9, "bogus"), 1.0);

  dj::Dj d(services());
  dj::Deck& k = d.decks[0];
  k.kill_high = true;
  k.high = 1;
  k.low = -1;
  k.mid = 1;
  k.filter = -1;
  k.trim = 1;
  k.analysis = dj::DeckAnalysis{120, 0, 3, -3, false};
  k.pfl = true;
  d.apply_channel(0);
  d.decks[1].filter = 0.01;
  d.decks[1].xf_side = 'T';
  d.master_vol = 0.4;
  d.set_xf(1);
  d.apply_mixer();
  std::lock_guard<std::mutex> g(d.mixer->mu);
  const auto& c = d.mixer->mixer.channels[0];
  EXPECT_FLOAT_EQ(c.high.target, -40);
  EXPECT_FLOAT_EQ(c.low.target, -26);
  EXPECT_FLOAT_EQ(c.mid.target, 6);
  EXPECT_NEAR(c.lp_cut.target, 45, 0.01);
  EXPECT_EQ(c.filters[3].q, 1.4);
  EXPECT_NEAR(c.gain.target, 0.794, 1e-3);  // auto gain −3 dB with trim +1 dB
  EXPECT_EQ(c.cue.target, 1.f);
  EXPECT_NEAR(c.xfader.target, 0, 1e-6);  // side A with the crossfader at B
  EXPECT_NEAR(c.fader.target, 0.7225, 1e-6);
  EXPECT_FLOAT_EQ(c.fader.coef, dj::engine::smooth_coef(0.015, 48000));
  const auto& c1 = d.mixer->mixer.channels[1];
  EXPECT_EQ(c1.lp_cut.target, 22000);
  EXPECT_EQ(c1.hp_cut.target, 10);
  EXPECT_EQ(c1.filters[4].q, 0.7);
  EXPECT_EQ(c1.xfader.target, 1.f);
  EXPECT_NEAR(d.mixer->mixer.volume.target, 0.25, 1e-6);
}

// A type change while the output reopens at 44.1 kHz, each step run inside the other one, between
// its building of processors and their install: the unit ends up tuned for the output's rate.
TEST_F(DjTest, AnEffectChosenWhileTheOutputReopensIsTunedForTheNewRate) {
  namespace en = dj::engine;
  // The rate a processor's filters or delays were computed for.
  auto tuned_for = [](const en::FxProc& p) -> double {
    if (const auto* f = std::get_if<en::LfoFilterFx>(&p.v)) return f->lp.rate;
    if (const auto* f = std::get_if<en::PhaserFx>(&p.v)) {
      for (const auto& st : f->stages)
        if (st.rate != f->stages[0].rate) return -1;
      return f->stages[0].rate;
    }
    if (const auto* f = std::get_if<en::ReverbProc>(&p.v))  // the first comb: 1116 samples at 44.1 kHz
      return f->hp.rate == f->reverb.combs[0][0].delay * 44100.0 / 1116 ? f->hp.rate : -1;
    return -1;
  };
  for (std::uint8_t type : {en::LfoFilter, en::Phaser, en::ReverbFx}) {
    for (bool output_inside : {true, false}) {
      SCOPED_TRACE(std::to_string(type) + (output_inside ? ": output inside the type change" : ": type change inside the output"));
      dj::Dj d(services());
      d.set_fx_type(0, en::Echo);  // from another type, whatever the case before saved
      d.fx[0].assign = {true, true, true, true};
      d.fx[0].master = true;
      if (output_inside) {
        d.mixer->built_hook = [&] { en::adapt_rate(*d.mixer, 44100); };
        d.set_fx_type(0, type);
      } else {
        d.mixer->built_hook = [&] { d.set_fx_type(0, type); };
        en::adapt_rate(*d.mixer, 44100);
      }
      std::lock_guard<std::mutex> g(d.mixer->mu);
      const en::Mixer& m = d.mixer->mixer;
      EXPECT_EQ(m.rate, 44100);
      for (int i = 0; i < 5; ++i) {
        const en::Slot& s = i < 4 ? m.channels[i].slots[0] : m.master_slots[0];
        ASSERT_TRUE(s.fx) << i;
        EXPECT_EQ(s.fx->type(), type) << i;
        EXPECT_EQ(tuned_for(*s.fx), 44100) << i;
        EXPECT_FLOAT_EQ(s.dry.coef, en::smooth_coef(0.015, 44100)) << i;
        // The other unit moved with the output too.
        const en::Slot& o = i < 4 ? m.channels[i].slots[1] : m.master_slots[1];
        ASSERT_TRUE(o.fx) << i;
        EXPECT_EQ(o.fx->rate, 44100) << i;
      }
    }
  }
}

TEST_F(DjTest, SamplerSlotsAndBrowserCursor) {
  dj::Dj d(services());
  d.play_sample(2, true);
  EXPECT_TRUE(d.sample_playing(2));
  d.play_sample(2, false);
  EXPECT_FALSE(d.sample_playing(2));
  d.play_sample(9, true);  // no such slot

  d.browser_move(1, 0);
  EXPECT_EQ(d.browser.sel, -1);
  d.browser_move(1, 5);
  EXPECT_EQ(d.browser.sel, 0);
  d.browser_move(10, 5);
  EXPECT_EQ(d.browser.sel, 4);
  d.browser_move(-10, 5);
  EXPECT_EQ(d.browser.sel, 0);
  d.browser.sel = -7;
  d.browser_move(2, 5);
  EXPECT_EQ(d.browser.sel, 1);

  // A local file on pad 4, decoded on a job: 44.1 kHz mono becomes 48 kHz in both channels.
  const std::string ok = make_wav(dir_.path(), "kick.wav", 1, 44100, 1);
  d.load_sample_file(3, ok);
  ASSERT_TRUE(tick_until(d, [&] { return d.sample_name(3) == "kick"; }));
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    const auto& pcm = *d.mixer->mixer.samples[3].pcm;
    EXPECT_EQ(pcm.left.size(), 48000u);
    EXPECT_EQ(pcm.left, pcm.right);
  }
  d.load_sample_file(5, make_wav(dir_.path(), "clap.flac", 0.5));
  ASSERT_TRUE(tick_until(d, [&] { return d.sample_name(5) == "clap"; }));
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    EXPECT_EQ(d.mixer->mixer.samples[5].pcm->left.size(), 24000u);
  }
  d.load_sample_file(4, make_wav(dir_.path(), "long.wav", 21));
  ASSERT_TRUE(tick_until(d, [&] { return d.notice.has_value(); }));
  EXPECT_EQ(d.notice->first, "Échantillon trop long (20 s au plus)");
  EXPECT_EQ(d.sample_name(4), "Caisse");
  write_all(dir_.path() + "/broken.wav", "not audio");
  d.load_sample_file(4, dir_.path() + "/broken.wav");
  ASSERT_TRUE(tick_until(d, [&] { return d.notice->first == "Ce fichier audio ne peut pas être lu"; }));

  EXPECT_EQ(dj::pad_name("/x/.wav"), ".wav");
  EXPECT_EQ(dj::pad_name("/x/une-très-longue-boucle.flac"), "une-très-longu");
  EXPECT_EQ(dj::pad_name("/x/"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Loading jobs over the loopback server

TEST_F(DjTest, LoadsATrackAndReusesItsCachedWaveform) {
  const std::string wav = read_all(make_wav(dir_.path(), "t.wav", 6));
  server.on("GET", "/stream/t1", Reply::text(wav, 200, "audio/wav"));
  env_.set("ONMIRA_ORIGIN", server.origin());  // the token goes to the service's own origin only
  api->set_token("jeton");
  dj::Dj d(services());
  d.load_track(0, track("t1"), api);
  EXPECT_EQ(d.decks[0].status->stage, "Téléchargement");
  EXPECT_EQ(d.browser.history.size(), 1u);
  ASSERT_TRUE(tick_until(d, [&] { return d.decks[0].loaded; }));
  EXPECT_EQ(server.last("/stream/t1")->header("authorization"), "Bearer jeton");
  dj::Deck& k = d.decks[0];
  EXPECT_NEAR(k.duration, 6.0, 1e-9);
  EXPECT_TRUE(k.analysis);
  EXPECT_FALSE(k.status);
  EXPECT_EQ(d.master, 0);
  ASSERT_TRUE(d.meta.count("t1"));
  EXPECT_EQ(d.meta.at("t1").v, 6u);
  EXPECT_TRUE(d.meta.at("t1").wave);
  EXPECT_TRUE(fs::exists(dj::wave_path("t1")));
  ASSERT_TRUE(d.meta_saved(kWaitLimit));
  EXPECT_TRUE(read_all(config_dir() + "/dj-meta.json").starts_with("{\"t1\":{\"v\":6,"));
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    EXPECT_EQ(d.mixer->mixer.players[0].frames, 6u * 48000);
  }

  // The next load uses the cache: no analysis stage, the stored values.
  d.meta.edit()["t1"].bpm = 99;
  d.meta.edit()["t1"].edited = true;
  bool analysing = false;
  d.load_track(1, track("t1"), api);
  ASSERT_TRUE(tick_until(d, [&] {
    analysing |= d.decks[1].status && d.decks[1].status->stage == "Analyse";
    return d.decks[1].loaded;
  }));
  EXPECT_FALSE(analysing);
  EXPECT_EQ(d.decks[1].bpm(), 99);
  EXPECT_TRUE(d.decks[1].analysis->edited);
  EXPECT_EQ(d.browser.history.size(), 1u);  // the same id once
}

TEST_F(DjTest, LoadRefusalsAndStaleGenerations) {
  dj::Dj d(services());
  models::Track radio = track("r1");
  radio.extra["radio"] = true;
  d.load_track(0, radio, api);
  EXPECT_EQ(d.notice->first, "Les radios et podcasts ne se chargent pas sur une platine");
  EXPECT_FALSE(d.decks[0].track);
  d.load_track(0, track("long", 1800001), api);
  EXPECT_EQ(d.notice->first, "Titre trop long pour une platine (30 minutes au plus)");
  d.decks[1].playing = true;
  d.load_track(1, track("t", 1800000), api);
  EXPECT_EQ(d.notice->first, "La platine 2 est en lecture : arrête-la avant d'y charger un titre");
  d.decks[1].playing = false;

  // A slow first download is cancelled by a second load; its messages change nothing.
  const std::string wav = read_all(make_wav(dir_.path(), "t.wav", 2));
  Reply slow = Reply::text(wav, 200, "audio/wav");
  slow.chunk = 4096;
  slow.chunk_delay_ms = 50;
  server.on("GET", "/stream/slow", slow);
  server.on("GET", "/stream/fast", Reply::text(wav, 200, "audio/wav"));
  server.on("GET", "/stream/gone", Reply::text("absent", 404));
  d.load_track(0, track("slow"), api);
  const auto first = d.decks[0].cancel;
  ASSERT_TRUE(tick_until(d, [&] { return server.count("GET", "/stream/slow") == 1; }));  // under way
  d.load_track(0, track("fast"), api);
  EXPECT_TRUE(first->load());
  EXPECT_EQ(d.decks[0].load_gen, 2u);
  ASSERT_TRUE(tick_until(d, [&] { return d.decks[0].loaded; }));
  EXPECT_EQ(d.decks[0].track->id, "fast");
  // A result for an older generation after an eject is dropped.
  d.eject(0);
  d.apply(dj::msg::Loaded{0, 2, std::nullopt, std::make_shared<dj::engine::Pcm>(), nullptr});
  EXPECT_FALSE(d.decks[0].loaded);
  d.notice.reset();
  d.load_track(0, track("gone"), api);
  ASSERT_TRUE(tick_until(d, [&] { return d.notice.has_value(); }));
  EXPECT_TRUE(d.notice->first.starts_with("Platine 1 : ")) << d.notice->first;
  EXPECT_NE(d.notice->first, "Platine 1 : annulé");
  EXPECT_FALSE(d.decks[0].track);
  // A cancellation is not shown.
  d.notice.reset();
  d.apply(dj::msg::LoadFailed{0, d.decks[0].load_gen, "annulé"});
  EXPECT_FALSE(d.notice);
}

TEST_F(DjTest, ListAnalysisAndCatalogueSearch) {
  const std::string wav = read_all(make_wav(dir_.path(), "t.wav", 3));
  server.on("GET", "/stream/a", Reply::text(wav, 200, "audio/wav"));
  server.on("GET", "/stream/b", Reply::text("", 500));
  dj::Dj d(services());
  d.meta.edit()["done"] = dj::Meta{.v = 6};
  d.meta.edit()["a"] = dj::Meta{.v = 2, .bpm = 77, .edited = true, .cue = 4.5};
  d.analyse_list({track("done"), track("huge", 2000000)}, api);
  EXPECT_EQ(d.notice->first, "Toute la liste est déjà analysée");
  EXPECT_FALSE(d.browser.progress);
  d.analyse_list({track("a"), track("b"), track("done")}, api);
  ASSERT_TRUE(d.browser.progress);
  EXPECT_EQ(d.browser.progress->second, 2u);
  d.analyse_list({track("a")}, api);  // one runs already: ignored
  ASSERT_TRUE(tick_until(d, [&] { return !d.browser.progress; }));
  EXPECT_EQ(d.notice->first, "Analyse terminée");
  EXPECT_EQ(d.meta.at("a").v, 6u);
  EXPECT_EQ(d.meta.at("a").bpm, 77);  // edited by hand: kept
  EXPECT_EQ(d.meta.at("a").cue, 4.5);
  EXPECT_FALSE(d.meta.count("b"));

  d.search_catalog(" x ", api);
  EXPECT_FALSE(d.browser.searching);
  d.search_catalog("é", api);  // two bytes, one character
  EXPECT_FALSE(d.browser.searching);
  d.search_catalog("éa", api);
  EXPECT_TRUE(d.browser.searching);
  d.search_catalog(" ab ", api);
  ASSERT_TRUE(tick_until(d, [&] { return !d.browser.searching; }));
  ASSERT_EQ(d.browser.catalog.size(), 1u);
  EXPECT_EQ(d.browser.catalog[0].title, " ab ");  // the earlier "éa" answer was dropped
  EXPECT_FALSE(d.browser.search_failure);
  // A failed search keeps the error's words; its retry asks the same query again.
  d.search_catalog("échec", api);
  ASSERT_TRUE(tick_until(d, [&] { return !d.browser.searching; }));
  EXPECT_TRUE(d.browser.catalog.empty());
  EXPECT_EQ(d.browser.search_failure, "Serveur injoignable");
  d.search_catalog("échec", api);
  EXPECT_FALSE(d.browser.searching);  // the same query: not asked again by itself
  d.retry_search();
  d.search_catalog("échec", api);
  EXPECT_TRUE(d.browser.searching);
  EXPECT_FALSE(d.browser.search_failure);
  ASSERT_TRUE(tick_until(d, [&] { return !d.browser.searching; }));
  EXPECT_EQ(d.browser.search_failure, "Serveur injoignable");
}

// A job that throws fails its own operation instead of ending the client, and a job still
// running when the DJ state goes away finishes without touching it.
TEST_F(DjTest, JobsThatThrowFailTheirOperationAndOutliveTheState) {
  dj::Services s = services();
  s.decode_all = [](const std::string&, const std::optional<std::string>&, const std::shared_ptr<std::atomic<bool>>&,
                    const dj::DecodeProgress&) -> om::Result<dj::Decoded, std::string> { throw std::bad_alloc(); };
  s.search_tracks = [](const api::Api&, const std::string&) -> api::ApiResult<std::vector<models::Track>> {
    throw std::runtime_error("analyse impossible");
  };
  s.decode_file = [](const std::string&) -> std::optional<dj::DecodedFile> { throw std::bad_alloc(); };
  s.file_duration = nullptr;
  {
    dj::Dj d(s);
    d.load_track(0, track("t1"), api);
    ASSERT_TRUE(tick_until(d, [&] { return !d.decks[0].status; }));
    ASSERT_TRUE(d.notice);
    EXPECT_EQ(d.notice->first, "Platine 1 : Opération impossible : mémoire insuffisante");
    EXPECT_FALSE(d.decks[0].track);
    d.search_catalog("ab", api);
    ASSERT_TRUE(tick_until(d, [&] { return !d.browser.searching; }));
    EXPECT_EQ(d.browser.search_failure, "Opération impossible : erreur interne");
    d.notice.reset();
    d.load_sample_file(2, "/x/kick.wav");
    ASSERT_TRUE(tick_until(d, [&] { return d.notice.has_value(); }));
    EXPECT_EQ(d.notice->first, "Opération impossible : mémoire insuffisante");
    EXPECT_EQ(d.sample_name(2), "Kick");
    d.analyse_list({track("a")}, api);
    ASSERT_TRUE(tick_until(d, [&] { return !d.browser.progress; }));
  }

  // A slow download and a held search outlive the state: their answers find no receiver.
  const std::string wav = read_all(make_wav(dir_.path(), "t.wav", 2));
  Reply slow = Reply::text(wav, 200, "audio/wav");
  slow.chunk = 4096;
  slow.chunk_delay_ms = 20;
  server.on("GET", "/stream/slow", slow);
  std::promise<void> hold;
  std::shared_future<void> held = hold.get_future().share();
  dj::Services live = services();
  live.search_tracks = [held](const api::Api&, const std::string& q) -> api::ApiResult<std::vector<models::Track>> {
    held.wait();
    return std::vector<models::Track>{models::Track{.id = "s1", .title = q}};
  };
  auto d = std::make_unique<dj::Dj>(live);
  d->load_track(0, track("slow"), api);
  d->search_catalog("ab", api);
  ASSERT_TRUE(tick_until(*d, [&] { return server.count("GET", "/stream/slow") == 1; }));
  EXPECT_GE(app::jobs_in_flight(), 2);
  d->close();
  d.reset();
  hold.set_value();
  wait_until([] { return app::jobs_in_flight() == 0; });
  EXPECT_EQ(app::jobs_in_flight(), 0);
}

// ---------------------------------------------------------------------------------------------
// Mix recording

namespace {
struct Wav {
  std::uint32_t riff, rate, byte_rate, data;
  std::size_t bytes;
  std::vector<std::int16_t> samples;
};
Wav read_wav(const std::string& path) {
  const std::string b = read_all(path);
  Wav w{};
  w.bytes = b.size();
  if (b.size() < 44) return w;
  std::memcpy(&w.riff, b.data() + 4, 4);
  std::memcpy(&w.rate, b.data() + 24, 4);
  std::memcpy(&w.byte_rate, b.data() + 28, 4);
  std::memcpy(&w.data, b.data() + 40, 4);
  w.samples.resize((b.size() - 44) / 2);
  if (!w.samples.empty()) std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
  return w;
}
}  // namespace

TEST_F(DjTest, RecordingHeadersAfterStartStopAndRate) {
  fs::create_directories(home() + "/Music");
  dj::Dj d(services());
  d.toggle_record();
  ASSERT_TRUE(d.recording());
  d.toggle_record();
  ASSERT_TRUE(tick_until(d, [&] { return d.notice.has_value(); }));
  ASSERT_TRUE(d.notice->first.starts_with("Mix enregistré : " + home() + "/Music/Onmira-mix-")) << d.notice->first;
  const std::string first = d.notice->first.substr(std::string("Mix enregistré : ").size());
  EXPECT_EQ(fs::path(first).filename().string().size(), std::string("Onmira-mix-20261225-1930.wav").size());
  Wav w = read_wav(first);
  EXPECT_EQ(w.bytes, 44u);
  EXPECT_EQ(w.riff, 36u);
  EXPECT_EQ(w.data, 0u);
  EXPECT_EQ(w.rate, 48000u);

  // A second recording in the same minute gets its own file; it starts with an empty buffer
  // and its header says the rate it was recorded at.
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    d.mixer->mixer.set_rate(44100);
    d.mixer->mixer.record_buffer.assign(100, 0.5f);
  }
  d.notice.reset();
  d.toggle_record();
  {
    std::lock_guard<std::mutex> g(d.mixer->mu);
    EXPECT_TRUE(d.mixer->mixer.record_buffer.empty());
    std::vector<float> out(2 * 4096);
    d.mixer->mixer.render(out, 2);
  }
  d.toggle_record();
  ASSERT_TRUE(tick_until(d, [&] { return d.notice.has_value(); }));
  const std::string second = d.notice->first.substr(std::string("Mix enregistré : ").size());
  EXPECT_NE(second, first);
  EXPECT_TRUE(fs::exists(first));
  w = read_wav(second);
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.byte_rate, 176400u);
  EXPECT_EQ(w.data, 8192u * 2);
  EXPECT_EQ(w.riff, 8192u * 2 + 36);
}

TEST_F(DjTest, RecordingIsFinishedWhenTheClientQuits) {
  setenv("TMPDIR", dir_.path().c_str(), 1);  // no music folder: the temporary directory
  std::string path;
  {
    dj::Dj d(services());
    d.toggle_record();
    std::lock_guard<std::mutex> g(d.mixer->mu);
    std::vector<float> out(2 * 4096);
    d.mixer->mixer.render(out, 2);
  }
  for (const auto& e : fs::directory_iterator(dir_.path()))
    if (e.path().filename().string().starts_with("Onmira-mix-")) path = e.path();
  ASSERT_FALSE(path.empty());
  const Wav w = read_wav(path);
  EXPECT_EQ(w.data, 8192u * 2);
  EXPECT_EQ(w.bytes, 44u + 8192 * 2);
  unsetenv("TMPDIR");
}

TEST(DjRecord, SamplesRatesAndTheSizeLimit) {
  TempDir dir;
  const std::string path = dir / "mix.wav";
  auto rec = dj::engine::record_to(path, 48000, 16);
  ASSERT_TRUE(rec);
  {
    auto sender = std::move(rec->sender);
    sender.send({48000, {1.5f, -1.5f, 0.5f, -0.5f, 1.f, -1.f, NAN, 0.f}});
    sender.send({48000, {0.25f, 0.25f, 0.25f, 0.25f}});
    sender.send({44100, {0.1f, 0.1f}});  // another rate: another file
  }
  ASSERT_EQ(rec->done.get(), path);
  Wav a = read_wav(path);
  EXPECT_EQ(a.data, 16u);  // the limit: the rest went on in the next file
  EXPECT_EQ(a.riff, 52u);
  EXPECT_EQ(a.samples, (std::vector<std::int16_t>{32767, -32767, 16383, -16383, 32767, -32767, 0, 0}));
  Wav b = read_wav(dir / "mix-2.wav");
  EXPECT_EQ(b.data, 8u);
  EXPECT_EQ(b.rate, 48000u);
  Wav c = read_wav(dir / "mix-3.wav");
  EXPECT_EQ(c.rate, 44100u);
  EXPECT_EQ(c.data, 4u);
  EXPECT_EQ(dj::engine::kWavMaxData + 36, 0xFFFFFFFCull);
  EXPECT_FALSE(dj::engine::record_to(dir / "none/x.wav", 48000));
}
