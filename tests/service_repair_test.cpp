// The repair records: reading the service's findings and candidates, the unavailable-track
// filter, the change list and summary of a review, and the duration text.
#include <gtest/gtest.h>

#include "service/repair.hpp"

using repair::Choice;
using repair::Json;
using repair::Ref;

namespace {

TEST(RepairRecords, RefParse) {
  struct Case {
    const char* what;
    const char* json;
    // Filled by position: the sixth value is the reason and the seventh the proposed cover,
    // neither of which comes from this JSON. The last is true only for the scope "liked".
    Ref want;
  } cases[] = {
      {"full", R"({"trackId":"abcdefghijk","title":"T","artist":"A","playlistId":"p","playlistName":"Route","durationMs":215000,"scope":"liked"})",
       {"abcdefghijk", "T", "A", "p", "Route", "", std::nullopt, 215000, true}},
      {"null and numbers as their text, float truncated", R"({"trackId":42,"title":null,"artist":true,"durationMs":1999.9,"scope":"playlist"})",
       {"42", "", "true", "", "", "", std::nullopt, 1999, false}},
      {"NaN-free saturation", R"({"durationMs":1e300})", {"", "", "", "", "", "", std::nullopt, INT64_MAX, false}},
      {"negative huge", R"({"durationMs":-1e300})", {"", "", "", "", "", "", std::nullopt, INT64_MIN, false}},
      {"not an object", R"([1,2])", {}},
      {"duration as a string", R"({"durationMs":"12"})", {}},
      {"an integer goes through a double", R"({"durationMs":9007199254740993})",
       {"", "", "", "", "", "", std::nullopt, 9007199254740992, false}},
  };
  // Parsing has no failure result: a list in place of the object gives a default Ref. Fractions
  // are cut (1999.9 gives 1999) and huge values stop at the 64-bit limits. A duration given as
  // text is ignored, unlike in models::lenient_i64.
  for (const auto& c : cases) EXPECT_EQ(Ref::parse(Json::parse(c.json)), c.want) << c.what;
}

TEST(RepairRecords, CandidatesKeepOrderAndSkipItemsWithoutATextId) {
  auto list = repair::candidates(Json::parse(
      R"({"candidates":[{"id":"b","title":"Deux","source":"song","durationMs":61000.7},{"title":"sans id"},{"id":5},"x",{"id":"a","artist":3}]})"));
  // Of five items two remain: one has no id, one has the number 5 as its id, and "x" is not an
  // object.
  ASSERT_EQ(list.size(), 2u);
  // The last value is true because the source is "song". In the next candidate the numeric artist
  // becomes "", where Ref::parse would turn it into text.
  EXPECT_EQ(list[0], (repair::Candidate{"b", "Deux", "", "", "", 61000, true}));
  EXPECT_EQ(list[1], (repair::Candidate{"a", "", "", "", "", 0, false}));
  EXPECT_TRUE(repair::candidates(Json::parse("[]")).empty());
}

TEST(RepairRecords, UnavailableFilter) {
  auto ref = [](std::string track, std::string playlist) {
    Ref r;
    r.track_id = std::move(track);
    r.playlist_id = std::move(playlist);
    return r;
  };
  // The time is passed in, so the postponement limits can be tested to the millisecond.
  const std::int64_t now = 1'700'000'000'000;
  const std::vector<Ref> refs = {ref("aaaaaaaaaaa", "p1"), ref("aaaaaaaaaaa", "p1"),  // twice in one playlist
                                 ref("aaaaaaaaaaa", "p2"),                            // and once in another
                                 ref("bbbbbbbbbbb", "p1"), ref("ccccccccccc", "p1"), ref("ddddddddddd", "p1"),
                                 ref("eeeeeeeeeee", "p1"), ref("fffffffffff", "p1")};
  const std::unordered_map<std::string, std::string> status = {
      {"aaaaaaaaaaa", "private"}, {"bbbbbbbbbbb", "unknown"}, {"ccccccccccc", "region"},
      {"ddddddddddd", "age"},     {"eeeeeeeeeee", "removed"}, {"fffffffffff", "gone"}};
  // ccc postponed until later; ddd's postponement ended exactly now.
  const std::map<std::string, std::int64_t> snooze = {{"p1:ccccccccccc", now + 1}, {"p1:ddddddddddd", now}};
  // The same track is reported once per playlist, so three references to aaa give two entries. The
  // statuses "unknown" and "gone" report nothing. A postponement hides a track only while its end
  // lies in the future: now + 1 hides ccc, now no longer hides ddd.
  auto out = repair::unavailable(refs, status, snooze, now);
  std::vector<std::string> got;
  // Key and reason are joined so that one comparison checks the order, the removed repeats and the
  // wording.
  for (const auto& r : out) got.push_back(r.snooze_key() + " " + r.reason);
  EXPECT_EQ(got, (std::vector<std::string>{"p1:aaaaaaaaaaa Devenu privé", "p2:aaaaaaaaaaa Devenu privé",
                                           "p1:ddddddddddd Vérification d'âge", "p1:eeeeeeeeeee Supprimé de YouTube"}));
  EXPECT_TRUE(repair::video_id("dQw4w9WgXc_"));
  // Ten and twelve characters fail on length. The last id has eleven bytes because of its accented
  // letter, so it fails on the character set.
  for (const char* id : {"dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgX.Q", "dQw4w9WgXé"}) EXPECT_FALSE(repair::video_id(id)) << id;
}

TEST(RepairRecords, CollectAndSummary) {
  Ref broken1, broken2, broken3, dup, cover1, cover2, empty;
  broken1 = {"t1", "Un", "A", "p1", "P", "Devenu privé", std::nullopt, 0, false};
  broken2 = {"t2", "Deux", "", "p1", "P", "", std::nullopt, 0, false};
  broken3 = {"t3", "Trois", "", "liked", "", "", std::nullopt, 0, true};
  dup = {"t4", "", "", "p2", "Q", "", std::nullopt, 0, false};
  cover1 = {"t5", "", "", "p3", "R", "", std::string("https://img/5.jpg"), 0, false};
  cover2 = {"t6", "", "", "p3", "R", "", std::nullopt, 0, false};
  empty = {"", "", "", "p9", "Vide", "", std::nullopt, 0, false};
  auto f = repair::Found::review({broken1, broken2, broken3}, {dup}, {cover1, cover2}, {empty});
  // The starting ticks follow the risk: duplicates are ticked, covers only when there is a picture
  // to add, and deleting a playlist never without the user.
  EXPECT_EQ(f.dedupe_checked, std::vector<bool>{true});
  EXPECT_EQ(f.cover_checked, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.delete_checked, std::vector<bool>{false});
  // The three broken tracks add nothing to the summary until a choice is made for them.
  EXPECT_EQ(f.summary(), "1 doublon retiré · 1 pochette ajoutée");

  f.dedupe_checked = {false};
  f.cover_checked = {false, false};
  EXPECT_EQ(f.summary(), "Aucune modification sélectionnée");
  EXPECT_TRUE(f.collect().empty());

  // A replace without a pick sends nothing; with one it sends the candidate.
  f.choices[0] = Choice::Replace;
  EXPECT_TRUE(f.collect().empty());
  f.picked[0] = {"new", "Un (live)", "A", "Alb", "https://img/n.jpg", 180000, true};
  f.choices[1] = Choice::Remove;
  f.choices[2] = Choice::Later;
  f.delete_checked = {true};
  f.cover_checked = {true, true};  // a cover without a proposal is never sent
  auto c = f.collect();
  // Changes come out by group: broken tracks in their order, then covers, then deletions. The
  // duplicate is absent because it was unticked above, and cover2 because it has no picture. The
  // pick's last value, its song flag, is not sent.
  EXPECT_EQ(c.changes, Json::parse(R"j([
    {"type":"replace","playlistId":"p1","trackId":"t1","track":{"id":"new","title":"Un (live)","artist":"A","album":"Alb","thumbnail":"https://img/n.jpg","durationMs":180000}},
    {"type":"remove","playlistId":"p1","trackId":"t2"},
    {"type":"cover","playlistId":"p3","trackId":"t5","thumbnail":"https://img/5.jpg"},
    {"type":"delete-playlist","playlistId":"p9"}])j"));
  // A postponed track makes no change for the service; it is returned as playlist id, colon, track
  // id, the same form as the keys of the snooze map.
  EXPECT_EQ(c.postponed, std::vector<std::string>{"liked:t3"});
  EXPECT_EQ(f.summary(), "1 remplacé · 1 retiré · 1 pochette ajoutée · 1 playlist supprimée · 1 reporté");
  f.choices[0] = Choice::Later;  // the pick stays but only the choice counts
  EXPECT_EQ(f.collect().postponed, (std::vector<std::string>{"p1:t1", "liked:t3"}));
  // With the first track postponed as well, its replacement leaves the summary and the word for
  // two takes its plural.
  EXPECT_EQ(f.summary(), "1 retiré · 1 pochette ajoutée · 1 playlist supprimée · 2 reportés");
}

TEST(RepairRecords, DurationText) {
  struct Case {
    std::int64_t ms;
    const char* want;
  } cases[] = {{0, ""}, {-5, ""}, {499, "0:00"}, {500, "0:01"}, {187400, "3:07"}, {3599600, "1:00:00"}, {3725000, "1:02:05"}};
  // Zero and negative values mean unknown and give an empty text, while 499 ms is a real duration
  // that rounds down to "0:00". Rounding comes before the split: 3599600 ms is 3600 s, so
  // "1:00:00".
  for (const auto& c : cases) EXPECT_EQ(repair::duration_text(c.ms), c.want) << c.ms;
}

}  // namespace
