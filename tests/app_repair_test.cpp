// The library repair against a loopback service: the scan with its batches and progress, the
// stages it ends in, the apply with postponements and its undo, and the replacement search.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using api::Json;

namespace {

std::string vid(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "vid%08d", n);
  return buf;
}

class Repair : public AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    // The library reload after an apply or an undo finds empty lists.
    for (const char* path : {"/api/liked", "/api/liked-albums", "/api/pinned-artists", "/api/playlists",
                             "/api/playlists/collaborative", "/api/playlists/followed"})
      srv.on("GET", path, Reply::json("[]"));
    a = make();
  }
  std::string toast() const { return a->current_toast() ? a->current_toast()->text : ""; }
  repair::Found* found() { return a->repair.current ? a->repair.current->found() : nullptr; }
  // Opens the repair and ticks until its scan has ended; every progress text seen meanwhile.
  std::vector<std::string> scan() {
    a->open_repair();
    std::vector<std::string> seen;
    EXPECT_TRUE(until(*a, [&] {
      if (auto* s = std::get_if<repair::Scanning>(&a->repair.current->stage))
        if (seen.empty() || seen.back() != s->text) seen.push_back(s->text);
      return !std::holds_alternative<repair::Scanning>(a->repair.current->stage);
    }));
    return seen;
  }
  std::vector<Request> sent(const std::string& path) const {
    std::vector<Request> out;
    for (const auto& r : srv.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // One unavailable track, one duplicate, no cover, no empty playlist.
  void small_library() {
    srv.on("GET", "/api/library-health",
           Reply::json(R"({"refs":[{"trackId":"aaaaaaaaaaa","title":"Perdu","artist":"X","playlistId":"p1","playlistName":"Route"},
                                 {"trackId":"bbbbbbbbbbb","title":"","playlistId":"p1","playlistName":"Route","durationMs":0}],
                        "duplicates":[{"trackId":"ccccccccccc","title":"Deux fois","playlistId":"p2"}]})"));
    srv.on("POST", "/api/library-health/availability",
           Reply::json(R"({"aaaaaaaaaaa":"removed","bbbbbbbbbbb":"private"})"));
  }
  TestServer srv;
  std::unique_ptr<app::App> a;
};

TEST_F(Repair, ScanChecksYouTubeIdsInSortedBatchesAndProposesCovers) {
  Json refs = Json::array(), covers = Json::array();
  for (int i = 249; i >= 0; --i) refs.push_back({{"trackId", vid(i)}, {"playlistId", "p"}, {"title", "T" + std::to_string(i)}});
  refs.push_back({{"trackId", "local:upload-1"}, {"playlistId", "p"}});  // never checked
  refs.push_back({{"trackId", vid(3)}, {"playlistId", "p"}});           // sent once
  for (int i = 0; i < 35; ++i) covers.push_back({{"trackId", "c" + std::to_string(i)}, {"title", "Sans"}, {"playlistId", "q"}, {"durationMs", 1000}});
  srv.on("GET", "/api/library-health", Reply::json(Json{{"refs", refs}, {"missingCovers", covers}}.dump()));
  srv.on("POST", "/api/library-health/availability", [](const Request& r) {
    Reply rep = Reply::json(R"({")" + vid(7) + R"(":"region",")" + vid(8) + R"(":"unknown",")" + vid(120) + R"(":"age"})");
    rep.delay_ms = 60;  // long enough for each progress text to be drawn
    (void)r;
    return rep;
  });
  srv.on("POST", "/api/library-health/propose", [](const Request&) {
    Reply rep = Reply::json(R"({"c1":{"thumbnail":"https://img/c1.jpg"},"c2":{"thumbnail":""},"c3":"x"})");
    rep.delay_ms = 60;
    return rep;
  });
  auto seen = scan();
  EXPECT_EQ(seen, (std::vector<std::string>{"Analyse…", "Vérification des titres… 0 / 250", "Vérification des titres… 100 / 250",
                                            "Vérification des titres… 200 / 250", "Recherche de remplacements… 30 / 35",
                                            "Recherche de remplacements… 35 / 35"}));
  auto batches = sent("/api/library-health/availability");
  ASSERT_EQ(batches.size(), 3u);
  std::vector<std::string> all;
  for (const auto& b : batches) {
    const Json body = Json::parse(b.body);
    for (const auto& id : body["ids"]) all.push_back(id);
  }
  EXPECT_EQ(all.size(), 250u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(Json::parse(batches[0].body)["ids"].size(), 100u);
  auto proposals = sent("/api/library-health/propose");
  ASSERT_EQ(proposals.size(), 2u);
  EXPECT_EQ(Json::parse(proposals[0].body)["items"][0],
            Json::parse(R"({"trackId":"c0","title":"Sans","artist":"","durationMs":1000,"need":"cover"})"));

  auto* f = found();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->unavailable.size(), 2u);  // "unknown" is no fault
  EXPECT_EQ(f->unavailable[0].track_id, vid(120));  // in the order of the refs
  EXPECT_EQ(f->unavailable[1].reason, "Bloqué dans la région du serveur");
  ASSERT_EQ(f->missing_covers.size(), 35u);
  EXPECT_EQ(f->missing_covers[1].cover, std::optional<std::string>("https://img/c1.jpg"));
  EXPECT_FALSE(f->missing_covers[2].cover);
  EXPECT_EQ(std::count(f->cover_checked.begin(), f->cover_checked.end(), true), 1);
}

TEST_F(Repair, FailedCleanAndClosedScans) {
  srv.on("GET", "/api/library-health", Reply::json(R"({"error":"boom"})", 500));
  scan();
  ASSERT_TRUE(std::holds_alternative<repair::Failed>(a->repair.current->stage));
  EXPECT_EQ(std::get<repair::Failed>(a->repair.current->stage).message, "Analyse impossible pour le moment.");

  srv.on("GET", "/api/library-health", Reply::json("[1,2]"));
  scan();
  EXPECT_TRUE(std::holds_alternative<repair::Clean>(a->repair.current->stage));
  EXPECT_EQ(sent("/api/library-health/availability").size(), 0u);

  // Closed while scanning: the answer does not reopen it; reopened: the old scan's answer
  // does not land in the new one.
  Reply slow = Reply::json(R"({"duplicates":[{"trackId":"x","playlistId":"p"}]})");
  slow.delay_ms = 200;
  srv.on("GET", "/api/library-health", slow);
  a->open_repair();
  a->repair.current.reset();
  ASSERT_TRUE(all_answered(*a));  // the slow answer came and was applied
  EXPECT_EQ(srv.count("GET", "/api/library-health"), 3u);
  EXPECT_FALSE(a->repair.current);

  // Reopened while the first scan is on its way: the first (slow, with a duplicate) answer
  // comes last and is dropped.
  auto calls = std::make_shared<std::atomic<int>>(0);
  srv.on("GET", "/api/library-health", Handler([calls, slow](const Request&) {
           return calls->fetch_add(1) == 0 ? slow : Reply::json("[]");
         }));
  a->open_repair();
  ASSERT_TRUE(until(*a, [&] { return calls->load() == 1; }));
  a->open_repair();
  ASSERT_TRUE(all_answered(*a));
  EXPECT_EQ(calls->load(), 2);
  ASSERT_TRUE(a->repair.current);
  EXPECT_TRUE(std::holds_alternative<repair::Clean>(a->repair.current->stage));
}

TEST_F(Repair, ApplyPostponesSendsChangesAndUndoes) {
  small_library();
  scan();
  auto* f = found();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->unavailable.size(), 2u);
  // Only postponements: nothing is sent, the preferences keep them for a week.
  f->dedupe_checked = {false};
  f->choices[0] = repair::Choice::Later;
  f->choices[1] = repair::Choice::Later;
  a->prefs.repair_snooze["old:x"] = 1;  // long expired: pruned
  const auto before = a->clock->wall_ms();
  a->apply_repair();
  EXPECT_FALSE(a->repair.current);
  EXPECT_EQ(toast(), "2 titres reportés d'une semaine");
  EXPECT_EQ(a->prefs.repair_snooze.count("old:x"), 0u);
  ASSERT_EQ(a->prefs.repair_snooze.count("p1:aaaaaaaaaaa"), 1u);
  EXPECT_GE(a->prefs.repair_snooze["p1:aaaaaaaaaaa"], before + repair::kSnoozeMs);
  EXPECT_EQ(srv.count("POST", "/api/library-health/repair"), 0);

  // The next scan leaves the postponed entries out.
  scan();
  ASSERT_TRUE(found());
  EXPECT_TRUE(found()->unavailable.empty());

  // Changes: a refused apply keeps the review; an accepted one closes it and offers the undo.
  a->prefs.repair_snooze.clear();
  scan();
  srv.on("POST", "/api/library-health/repair", Reply::json("{}", 500));
  found()->choices[0] = repair::Choice::Remove;
  a->apply_repair();
  EXPECT_TRUE(a->repair.current->applying);
  ASSERT_TRUE(until(*a, [&] { return a->repair.current && !a->repair.current->applying; }));
  EXPECT_EQ(toast(), "La réparation n'a pas pu être enregistrée");
  srv.on("POST", "/api/library-health/repair", Reply::json(R"({"applied":3})"));
  a->apply_repair();
  ASSERT_TRUE(until(*a, [&] { return !a->repair.current; }));
  EXPECT_EQ(toast(), "3 modifications appliquées");
  EXPECT_EQ(Json::parse(sent("/api/library-health/repair").back().body),
            Json::parse(R"({"changes":[{"type":"remove","playlistId":"p1","trackId":"aaaaaaaaaaa"},
                                        {"type":"dedupe","playlistId":"p2","trackId":"ccccccccccc"}]})"));
  ASSERT_TRUE(a->repair.undo_until);
  EXPECT_GT(*a->repair.undo_until, a->now() + std::chrono::seconds(9));

  srv.on("POST", "/api/library-health/repair/undo", Reply::json(R"({"error":"nothing"})", 409));
  a->undo_repair();
  EXPECT_FALSE(a->repair.undo_until);
  ASSERT_TRUE(until(*a, [&] { return toast() == "Plus rien à annuler"; }));
  EXPECT_EQ(sent("/api/library-health/repair/undo").back().body, "{}");

  // Counts of 0 and 1 take the singular.
  scan();
  srv.on("POST", "/api/library-health/repair", Reply::json(R"({"ok":true})"));
  a->apply_repair();
  ASSERT_TRUE(until(*a, [&] { return toast() == "0 modification appliquée"; }));
}

TEST_F(Repair, ReplacementSearchKeepsToItsOwnPicker) {
  small_library();
  scan();
  ASSERT_TRUE(found());
  Reply slow = Reply::json(R"({"candidates":[{"id":"n1","title":"Perdu - remaster","source":"song"}]})");
  slow.delay_ms = 150;
  srv.on("GET", "/api/versions/aaaaaaaaaaa/replacements", slow);
  srv.on("GET", "/api/versions/bbbbbbbbbbb/replacements", Reply::json(R"({"candidates":[]})"));
  a->repair_find_replacements(0);
  ASSERT_TRUE(a->repair.current->picker);
  EXPECT_FALSE(a->repair.current->picker->second);
  // The user moves to the other entry before the first answer: its answer is dropped, and the
  // other entry's empty answer closes only its own picker.
  a->repair_find_replacements(1);
  ASSERT_TRUE(until(*a, [&] { return !a->repair.current->picker; }));
  EXPECT_EQ(toast(), "Aucun titre nommé « bbbbbbbbbbb » sur YouTube Music");
  a->repair_find_replacements(0);
  ASSERT_TRUE(until(*a, [&] { return a->repair.current->picker && a->repair.current->picker->second; }));
  EXPECT_EQ(a->repair.current->picker->second->front().id, "n1");
  auto q = sent("/api/versions/bbbbbbbbbbb/replacements").front().query;
  EXPECT_EQ(q, "title=&artist=&durationMs=");
  EXPECT_EQ(sent("/api/versions/aaaaaaaaaaa/replacements").front().query, "title=Perdu&artist=X&durationMs=");
  a->repair_find_replacements(7);  // out of range: nothing
  EXPECT_EQ(a->repair.current->picker->first, 0u);
}

}  // namespace
