// Catalogue, playlist, account and social records.
#include <gtest/gtest.h>

#include "service/models.hpp"

using namespace models;

namespace {
Json J(const char* text) { return Json::parse(text); }

// Parses a text that must be accepted. On a refusal it records the failure with the text and the
// error, then returns a default record, so the rest of the test still runs.
template <class R>
R ok(const char* text) {
  auto r = R::from_json(J(text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : R{};
}

template <class R>
void fails(const char* text) {
  EXPECT_FALSE(R::from_json(J(text)).ok()) << text;
}
}  // namespace

TEST(Catalogue, ArtistAndAlbumEntries) {
  EXPECT_EQ(ok<ArtistResult>("{}"), ArtistResult{});
  // "id" is accepted in place of "albumId", numbers become text, and the null name reads as an
  // empty one.
  EXPECT_EQ(ok<AlbumResult>(R"({"id":42,"year":1999,"thumbnail":"","artist":null,"name":null})"),
            (AlbumResult{.albumId = "42", .name = "", .year = "1999"}));
  // Two names for the same field clash and the record is refused, even when, as in the next line,
  // both values are null.
  fails<AlbumResult>(R"({"albumId":"a","id":"b"})");
  fails<ArtistResult>(R"({"artistId":null,"id":null})");
}

TEST(Catalogue, PagesKeepGoodListItems) {
  // Inside a page a bad list item is dropped and the page survives: the 5 among the songs, the
  // text among the singles, and artist b, who has both names of the id. A list that is not an
  // array, such as albums, reads as empty.
  auto page = ok<ArtistPage>(R"({
    "name":"N","description":null,"songs":[{"id":"s1"},5,{"videoId":"s2"}],
    "albums":{"a":1},"singles":[{"albumId":"x"},"bad",[1,2,3,4,5,6]],
    "similarArtists":[{"artistId":"a"},{"artistId":"b","id":"c"},{"id":"d"}]})");
  EXPECT_EQ(page.name, "N");
  EXPECT_FALSE(page.description);
  ASSERT_EQ(page.songs.size(), 2u);
  EXPECT_EQ(page.songs[1].id, "s2");
  EXPECT_TRUE(page.albums.empty());
  ASSERT_EQ(page.singles.size(), 1u);
  ASSERT_EQ(page.similarArtists.size(), 2u);
  EXPECT_EQ(page.similarArtists[0].artistId, "a");
  EXPECT_EQ(page.similarArtists[1].artistId, "d");

  auto album = ok<AlbumPage>(R"({"name":"A","year":2001,"tracks":[{"id":"t"}]})");
  EXPECT_EQ(album.year, "2001");
  EXPECT_EQ(album.tracks.size(), 1u);
  EXPECT_EQ(ok<Chart>(R"({"tracks":[{"id":"1"},{"id":"2"}]})").tracks.size(), 2u);
  // Leniency covers what is inside a record; null in place of the whole record is refused.
  fails<Chart>("null");
  fails<SharedCollection>("null");
}

TEST(Catalogue, NullDescriptionsDifferByRecord) {
  // A null description becomes an empty text here but stays absent in a daily mix, so the two
  // records must not share one reader for it.
  EXPECT_EQ(ok<SharedCollection>(R"({"description":null})").description, "");
  EXPECT_FALSE(ok<DailyMix>(R"({"description":null})").description);
  // A record may also come as an array, its fields taken by position: id, name, description,
  // cover, tracks. The track without an id is dropped.
  auto mix = ok<DailyMix>(R"(["m1","Mix",null,"c.jpg",[{"id":"t"},{}]])");
  EXPECT_EQ(mix.id, "m1");
  EXPECT_EQ(mix.cover, "c.jpg");
  EXPECT_EQ(mix.tracks.size(), 1u);
  EXPECT_TRUE(ok<DailyMix>(R"({"tracks":"no"})").tracks.empty());
  // Six values are one more than the record has fields, so the array is refused.
  fails<DailyMix>("[1,2,3,4,5,6]");
}

TEST(Playlists, PlaylistFields) {
  auto p = ok<Playlist>(R"({"id":"p"})");
  EXPECT_EQ(p, Playlist{.id = "p"});
  // Shows the conversions: the number 42 becomes a name, the text "12" a count, and an empty cover
  // counts as no cover.
  p = ok<Playlist>(R"({"id":"p","name":42,"cover":"","trackCount":"12","private":true,
                       "collaborative":false,"isShared":true,"followed":true,"viewerRole":"owner"})");
  EXPECT_EQ(p.name, "42");
  EXPECT_FALSE(p.cover);
  EXPECT_EQ(p.trackCount, 12);
  EXPECT_TRUE(p.private_ && p.isShared && p.followed && !p.collaborative);
  EXPECT_EQ(p.viewerRole, "owner");
  // Fractions are cut, not rounded.
  EXPECT_EQ(ok<Playlist>(R"({"trackCount":12.9})").trackCount, 12);
  // Booleans are strict: the null "private" refuses playlist b, and the lenient list goes on with
  // c.
  auto list = lenient_vec<Playlist>(J(R"([{"id":"a"},{"id":"b","private":null},{"id":"c"}])"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "c");
}

TEST(Playlists, SmartPlaylistsAndRules) {
  // "count" is a second name for trackCount, so sending both is refused below.
  EXPECT_EQ(ok<SmartPlaylist>(R"({"count":5})").trackCount, 5);
  EXPECT_EQ(ok<SmartPlaylist>(R"({"trackCount":"7"})").trackCount, 7);
  fails<SmartPlaylist>(R"({"trackCount":1,"count":2})");
  // Rules are strict where the playlist around them is lenient, and one bad rule refuses the whole
  // playlist. A null "rules" is refused as well, though a missing one gives the defaults.
  fails<SmartPlaylist>(R"({"rules":{"minPlays":2.5}})");
  fails<SmartPlaylist>(R"({"rules":null})");
  EXPECT_EQ(ok<SmartPlaylist>(R"({"createdAt":1700000000})").createdAt, "1700000000");
  EXPECT_EQ(ok<SmartPlaylist>("{}").rules, SmartRules{});

  EXPECT_FALSE(ok<SmartRules>(R"({"minPlays":null})").minPlays);
  // Numbers in rules must be JSON integers in range: no text, boolean, 1.0 or 2^64 - 1. Null is
  // allowed for an optional field such as minPlays, but not for source or limit.
  for (const char* bad : {R"({"limit":null})", R"({"source":null})", R"({"source":1})",
                          R"({"artist":5})", R"({"minPlays":"3"})", R"({"minPlays":true})",
                          R"({"limit":1.0})", R"({"limit":18446744073709551615})"})
    fails<SmartRules>(bad);
  auto rules = ok<SmartRules>(
      R"({"source":"history","artist":"X","minPlays":3,"playedWithinDays":-1,
          "notPlayedForDays":180,"sort":"plays","limit":50})");
  // Writes the rules and reads them back, so both directions must agree on the key names. The
  // dumped string lives until the end of the full expression, which keeps the pointer valid during
  // the call.
  EXPECT_EQ(ok<SmartRules>(rules.to_json().dump().c_str()), rules);
}

TEST(Playlists, DescribeAndWriteRules) {
  struct Case {
    SmartRules rules;
    const char* want;
  };
  // Any source but the exact "history" is described as liked songs. Zero or negative limits add no
  // part, and neither does an artist made of blanks, no-break space included. Another artist is
  // written untrimmed, hence the double space after the colon in the last row.
  const Case cases[] = {
      {{}, "Titres likés"},
      {{.source = "liked"}, "Titres likés"},
      {{.source = "History"}, "Titres likés"},
      {{.source = "history", .minPlays = 3, .notPlayedForDays = 180},
       "Historique \u00b7 \u2265 3 lectures \u00b7 pas écoutés depuis 180 j"},
      {{.source = "liked", .minPlays = 0, .playedWithinDays = -2}, "Titres likés"},
      {{.playedWithinDays = 7}, "Titres likés \u00b7 écoutés depuis 7 j"},
      {{.artist = " \u00a0 "}, "Titres likés"},
      {{.artist = " Daft Punk "}, "Titres likés \u00b7 artiste :  Daft Punk "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rules.describe(), c.want);

  // source, sort and limit are written even when empty, while unset optional fields leave no key
  // behind.
  EXPECT_EQ(SmartRules{}.to_json(), J(R"({"source":"","sort":"","limit":0})"));
  SmartRules full{.source = "liked", .artist = "A", .minPlays = 1, .playedWithinDays = 2,
                  .notPlayedForDays = 3, .sort = "recent", .limit = 10};
  EXPECT_EQ(full.to_json(),
            J(R"({"source":"liked","artist":"A","minPlays":1,"playedWithinDays":2,
                  "notPlayedForDays":3,"sort":"recent","limit":10})"));
}

TEST(Playlists, LibraryExport) {
  auto e = ok<LibraryExport>(
      R"({"format":"mp3","status":"done","total":10,"done":9,"skipped":1,"size":12345,
          "error":null,"expiresAt":-5,"position":0})");
  EXPECT_EQ(e.size, 12345u);
  EXPECT_FALSE(e.error);
  EXPECT_EQ(e.expiresAt, -5);
  // No conversions here: negative, fractional and text numbers are refused. 9223372036854775808 is
  // 2^63, one more than a signed 64-bit time can hold.
  for (const char* bad : {R"({"total":-1})", R"({"done":1.5})", R"({"size":"10"})", R"({"format":null})",
                          R"({"expiresAt":9223372036854775808})", R"({"error":3})", "null"})
    fails<LibraryExport>(bad);
  // The size is unsigned, so the largest 64-bit value passes.
  EXPECT_EQ(ok<LibraryExport>(R"({"size":18446744073709551615})").size, 18446744073709551615u);
}

TEST(Account, User) {
  auto u = ok<User>(R"({"id":42,"username":null})");
  EXPECT_EQ(u, User{.id = "42"});
  // A missing profile, discord or google still holds a value, the JSON null, so it can be looked
  // into without a check first.
  EXPECT_TRUE(u.profile->is_null() && u.discord->is_null() && u.google->is_null());
  fails<User>(R"({"isAdmin":null})");
  fails<User>(R"({"email":5})");
  fails<User>(R"({"hasPassword":"yes"})");
  EXPECT_FALSE(ok<User>(R"({"email":null,"isAdmin":false})").email);
  // An empty date counts as no date.
  EXPECT_FALSE(ok<User>(R"({"createdAt":""})").createdAt);
  auto full = ok<User>(R"({"profile":{"bio":"b"},"discord":[1],"google":false,"hasPassword":true,
                           "createdAt":"2024-05-01T10:00:00Z"})");
  EXPECT_EQ(full.profile, J(R"({"bio":"b"})"));
  EXPECT_EQ(full.discord, J("[1]"));
  EXPECT_EQ(full.google, false);
  EXPECT_EQ(full.hasPassword, true);
}

TEST(Account, ServerSettings) {
  auto empty = ok<ServerSettings>("{}");
  EXPECT_EQ(empty, ServerSettings{});
  EXPECT_FALSE(empty.eq_gains());
  EXPECT_EQ(ok<ServerSettings>(R"([null,null])"), ServerSettings{});
  // Unknown keys are ignored, and names respect case, so "Theme" does not clash with "theme". An
  // empty list or text stays distinct from an absent one: libraryOrder holds zero items and theme
  // holds "".
  auto s = ok<ServerSettings>(
      R"({"glass":null,"volume":80,"discoverable":false,"libraryOrder":[],"eq":[1,2,3],
          "themeVars":"x","customTheme":{"a":1},"foo":{"bar":1},"Theme":5,"theme":""})");
  EXPECT_FALSE(s.glass);
  EXPECT_EQ(s.volume, 80.0);
  EXPECT_EQ(s.discoverable, false);
  EXPECT_EQ(s.libraryOrder, std::vector<std::string>{});
  EXPECT_EQ(s.eq, J("[1,2,3]"));
  EXPECT_EQ(s.themeVars, "x");
  EXPECT_EQ(s.customTheme->size(), 1u);
  EXPECT_EQ(s.theme, "");
  // Settings are not converted as playlist fields are, and an error anywhere in the session
  // refuses all the settings. The last case is 2^63, one past the signed range.
  for (const char* bad :
       {R"({"volume":"0.5"})", R"({"discoverable":1})", R"({"libraryOrder":["a",2]})",
        R"({"libraryOrder":"a"})", R"({"customTheme":[]})", R"({"theme":3})", R"(["s"])", "true",
        "null", R"({"session":"x"})", R"({"session":{"queueIndex":1.0}})",
        R"({"session":{"queueIndex":"1"}})", R"({"session":{"time":null}})",
        R"({"session":{"shuffle":null}})", R"({"session":{"volume":"5"}})",
        R"({"session":{"track":{"title":"no id"}}})",
        R"({"session":{"queueIndex":9223372036854775808}})"})
    fails<ServerSettings>(bad);
}

TEST(Account, SessionInSettings) {
  // The queue is lenient and loses its item without an id, going from three to two, although a
  // track without an id in "track" refuses the record above. A numeric repeat becomes text, and a
  // null volume means none.
  auto s = ok<ServerSettings>(
      R"({"session":{"queueIndex":-1,"queue":[{"id":"a"},{"title":"x"},{"id":"c"}],
                     "track":{"id":"a"},"time":12,"repeat":1,"volume":null,"shuffle":true}})");
  ASSERT_TRUE(s.session);
  EXPECT_EQ(s.session->queueIndex, -1);
  ASSERT_EQ(s.session->queue.size(), 2u);
  EXPECT_EQ(s.session->queue[1].id, "c");
  EXPECT_EQ(s.session->track->id, "a");
  EXPECT_EQ(s.session->time, 12.0);
  EXPECT_EQ(s.session->repeat, "1");
  EXPECT_FALSE(s.session->volume);
  EXPECT_TRUE(s.session->shuffle);
  EXPECT_EQ(ok<ServerSettings>(R"({"session":{"queue":"x"}})").session->queue.size(), 0u);
  // A missing time is 0, while an explicit null was refused above.
  EXPECT_EQ(ok<ServerSettings>(R"({"session":{}})").session->time, 0.0);
  EXPECT_FALSE(ok<ServerSettings>(R"({"session":null})").session);
  // In the array form, null at the first position leaves that field at its default and the second
  // position is the time.
  EXPECT_EQ(ok<ServerSettings>(R"({"session":[null,3.5]})").session->time, 3.5);
}

TEST(Account, EqualiserGains) {
  using Gains = std::pair<std::array<float, 5>, bool>;
  auto gains = [](const char* eq) {
    ServerSettings s;
    s.eq = J(eq);
    return s.eq_gains();
  };
  // The result has exactly five bands: the sixth gain is dropped.
  EXPECT_EQ(gains(R"({"gains":[1,2.5,-3,4,5,6],"enabled":true})"),
            (Gains{{1.f, 2.5f, -3.f, 4.f, 5.f}, true}));
  // Missing or non-numeric gains become 0, and enabled must be a real boolean to count.
  EXPECT_EQ(gains(R"({"gains":[1,"x"],"enabled":"yes"})"), (Gains{{1.f, 0, 0, 0, 0}, false}));
  EXPECT_EQ(gains(R"({"gains":{}})"), (Gains{{0, 0, 0, 0, 0}, false}));
  // A value that is not an object gives five zeros. A filled list counts as enabled; the empty
  // list and the bare true below do not.
  EXPECT_EQ(gains("[0]"), (Gains{{0, 0, 0, 0, 0}, true}));
  EXPECT_EQ(gains("[]"), (Gains{{0, 0, 0, 0, 0}, false}));
  EXPECT_EQ(gains("true"), (Gains{{0, 0, 0, 0, 0}, false}));
  // Null gives no gains at all, just like settings without "eq", so a caller can tell "not set"
  // from "flat".
  EXPECT_FALSE(gains("null"));
}

TEST(Account, SubsonicAccess) {
  // The address is converted to text, but the switch must be a boolean.
  EXPECT_EQ(ok<SubsonicAccess>(R"({"enabled":true,"serverUrl":7})"),
            (SubsonicAccess{.enabled = true, .serverUrl = "7"}));
  fails<SubsonicAccess>(R"({"enabled":"true"})");
  fails<SubsonicAccess>(R"({"enabled":null})");
}

TEST(Social, Friends) {
  auto f = ok<Friend>(R"({"id":"f"})");
  EXPECT_EQ(f, Friend{.id = "f"});
  EXPECT_TRUE(f.profile->is_null());
  // Nested records are checked in full: one bad field in the session, the last track or what is
  // playing refuses the friend. Null in place of such a record just means there is none.
  for (const char* bad :
       {R"({"online":null})", R"({"listening":"yes"})", R"({"lastTrack":"x"})",
        R"({"lastTrack":{"title":"no id"}})", R"({"session":{"role":null}})", R"({"session":3})",
        R"({"nowPlaying":{"playing":"yes"}})", R"({"nowPlaying":"x"})",
        R"({"nowPlaying":{"track":{}}})"})
    fails<Friend>(bad);
  EXPECT_FALSE(ok<Friend>(R"({"lastTrack":null,"session":null,"nowPlaying":null})").lastTrack);
  // An empty object is not null: the session exists, with default values.
  auto s = ok<Friend>(R"({"session":{}})").session;
  EXPECT_EQ(s, FriendSession{});
  // Counts and positions do convert: the text "1500" is read as a number, and 2.7 below is cut to
  // 2.
  auto np = ok<Friend>(R"({"nowPlaying":{"positionMs":"1500"}})").nowPlaying;
  ASSERT_TRUE(np);
  EXPECT_EQ(*np, FriendNowPlaying{.positionMs = 1500});
  auto full = ok<Friend>(R"({"online":true,"listening":true,"sharedGuildCount":2.7,
                             "nowPlaying":{"track":{"id":"t"},"playing":true},
                             "lastTrack":{"id":"l"},"session":{"role":"host","listenerCount":"3"}})");
  EXPECT_EQ(full.nowPlaying->track->id, "t");
  EXPECT_EQ(full.lastTrack->id, "l");
  EXPECT_EQ(full.session->listenerCount, 3);
  EXPECT_EQ(full.sharedGuildCount, 2);
}

TEST(Social, ProfileAccessors) {
  auto with_profile = [](const char* profile) {
    UserProfile p;
    p.profile = J(profile);
    return p;
  };
  // An empty accent colour is returned as it is, while an empty bio counts as none; callers must
  // handle an empty colour themselves. A value that is not text, or a profile that is not an
  // object, gives nothing.
  EXPECT_EQ(with_profile(R"({"accentColor":""})").accent(), "");
  EXPECT_FALSE(with_profile(R"({"accentColor":5})").accent());
  EXPECT_FALSE(with_profile(R"(["accentColor"])").accent());
  EXPECT_FALSE(with_profile(R"("x")").accent());
  EXPECT_FALSE(with_profile(R"({"bio":""})").bio());
  // Blanks are not trimmed, so a bio of spaces counts as filled in.
  EXPECT_EQ(with_profile(R"({"bio":"   "})").bio(), "   ");
  EXPECT_FALSE(with_profile(R"({"bio":1})").bio());
  Friend f;
  f.profile = J(R"({"accentColor":" #fff "})");
  EXPECT_EQ(f.accent(), " #fff ");
}

TEST(Social, UserProfileAndRequests) {
  // The second playlist goes because 1 is not a boolean, the second track because it has no id. An
  // empty friendStatus is kept as a value, but an empty createdAt is not.
  auto p = ok<UserProfile>(
      R"({"friendStatus":"","discord":false,"createdAt":"","playlists":[{"id":"a"},{"private":1}],
          "importedTracks":[{"id":"t"},{}],"followers":"3"})");
  EXPECT_EQ(p.friendStatus, "");
  EXPECT_EQ(p.discord, Json(false));
  EXPECT_FALSE(p.createdAt);
  EXPECT_EQ(p.playlists.size(), 1u);
  EXPECT_EQ(p.importedTracks.size(), 1u);
  EXPECT_EQ(p.followers, 3);
  auto n = ok<UserProfile>(R"({"friendStatus":null,"discord":null})");
  EXPECT_FALSE(n.friendStatus);
  // Here null means absent, while false is kept as a value; User differs, as it holds a JSON null
  // when the key is missing.
  EXPECT_FALSE(n.discord);
  fails<UserProfile>(R"({"friendStatus":1})");
  fails<UserProfile>(R"({"isFriend":null})");
  fails<UserProfile>(R"({"isAdmin":0})");

  // Two of the four survive: the object, whose numeric id becomes text, and the pair read by
  // position as id and name. The bare text and the array of four are dropped.
  auto reqs = lenient_vec<PendingRequest>(J(R"([{"id":1,"profile":[1]},"x",["u2","bob"],[1,2,3,4]])"));
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].id, "1");
  EXPECT_EQ(reqs[0].profile, J("[1]"));
  EXPECT_EQ(reqs[1].username, "bob");
}

TEST(Social, Trophies) {
  EXPECT_TRUE(Trophy::list(J("[]")).empty());
  EXPECT_TRUE(Trophy::list(J(R"({"trophies":{}})")).empty());
  auto t = Trophy::list(J(R"({"trophies":[
      {"name":"A","unlockedAt":0,"progress":{"value":5,"goal":10}},
      {"name":"B","unlockedAt":0,"progress":{"value":9,"goal":10}},
      {"name":"C","unlockedAt":5},
      "not an object",
      {"name":7,"unlockedAt":" 12.9 "}]})"));
  // Unlocked trophies come first, the latest at the head: 12, cut from " 12.9 ", then 5. Locked
  // ones follow by progress, B at 9/10 before A at 5/10. The item that is not an object is kept as
  // an empty trophy and ends up last.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].unlockedAt, 12);
  EXPECT_EQ(t[0].name, "");
  EXPECT_EQ(t[1].name, "C");
  EXPECT_EQ(t[2].name, "B");
  EXPECT_EQ(t[3].name, "A");
  EXPECT_EQ(t[4], Trophy{});

  // Progress is compared as value over goal without a ceiling, so 15/10 goes before 10/10. 1/2 and
  // 2/4 are equal and keep their input order, which needs a stable sort. A goal of 0 ranks as no
  // progress, despite its value of 9.
  auto order = Trophy::list(J(R"({"trophies":[
      {"name":"zero","progress":{"value":9,"goal":0}},
      {"name":"full","progress":{"value":10,"goal":10}},
      {"name":"over","progress":{"value":15,"goal":10}},
      {"name":"half1","progress":{"value":1,"goal":2}},
      {"name":"half2","progress":{"value":2,"goal":4}}]})"));
  std::vector<std::string> names;
  for (const auto& x : order) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"over", "full", "half1", "half2", "zero"}));
}
