// Lenient readers, list decoding, the record conventions and the track record.
#include <gtest/gtest.h>

#include <limits>

#include "service/models.hpp"
#include "support/test_env.hpp"

using models::Json;
using models::Track;

namespace {
Json J(const char* text) { return Json::parse(text); }

// A track with only its id (the other fields at their defaults).
Track with_id(std::string id) {
  Track t;
  t.id = std::move(id);
  return t;
}

// A refused text is recorded as a failure and an empty Track is returned, so the calling test runs
// on. Texts that are meant to be refused go straight to Track::from_json instead.
Track track(const char* text) {
  auto r = Track::from_json(J(text));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : Track{};
}
}  // namespace

TEST(Readers, ValueStrAndLenientTexts) {
  // The three readers differ only in how they report a missing text. For null, lists and objects,
  // value_str and lenient_opt_string give no value and lenient_string gives "". The empty string
  // separates the first two: value_str keeps it, lenient_opt_string treats it as absent.
  struct Case {
    const char* json;
    std::optional<std::string> value_str, lenient_opt;
    std::string lenient;
  };
  // Numbers must keep their own spelling: 2.0 stays "2.0" rather than "2", and
  // 18446744073709551615, which is too large for a signed 64-bit integer, keeps all its digits.
  const Case cases[] = {
      {R"("abc")", "abc", "abc", "abc"},
      {R"("")", "", std::nullopt, ""},
      {R"(" ")", " ", " ", " "},
      {"5", "5", "5", "5"},
      {"-7", "-7", "-7", "-7"},
      {"0", "0", "0", "0"},
      {"18446744073709551615", "18446744073709551615", "18446744073709551615",
       "18446744073709551615"},
      {"2.5", "2.5", "2.5", "2.5"},
      {"2.0", "2.0", "2.0", "2.0"},
      {"0.5", "0.5", "0.5", "0.5"},
      {"true", "true", "true", "true"},
      {"false", "false", "false", "false"},
      {"null", std::nullopt, std::nullopt, ""},
      {"[]", std::nullopt, std::nullopt, ""},
      {R"(["a"])", std::nullopt, std::nullopt, ""},
      {"{}", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Json v = J(c.json);
    EXPECT_EQ(models::value_str(v), c.value_str) << c.json;
    EXPECT_EQ(models::lenient_opt_string(v), c.lenient_opt) << c.json;
    EXPECT_EQ(models::lenient_string(v), c.lenient) << c.json;
  }
}

// The reader has no failure result: a value it cannot use becomes 0, and one out of range stops at
// the nearest limit, so 1e300 gives kMax and -1e300 gives kMin. Callers therefore cannot tell a
// real 0 from an unusable value.
TEST(Readers, LenientI64) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* json;
    std::int64_t want;
  };
  // Fractions are cut toward zero, so 7.99 gives 7 and -7.99 gives -7. A text is trimmed first,
  // Unicode spaces such as U+00A0 and U+3000 included, and what remains must be one whole number:
  // "12abc" and "4 2" give 0, not 12 and 4. Texts are read as a double, so "9007199254740993"
  // (2^53 + 1) lands on 9007199254740992, while the bare integer 9223372036854775807 stays exact.
  const Case cases[] = {
      {"42", 42},
      {"-9223372036854775808", kMin},
      {"9223372036854775807", kMax},
      {"18446744073709551615", kMax},
      {"1e300", kMax},
      {"-1e300", kMin},
      {"7.99", 7},
      {"-7.99", -7},
      {R"("12")", 12},
      {"\" 12.9\\t\"", 12},
      {"\"\\u00a042\\u202f\"", 42},
      {"\"\\u3000-3.7\"", -3},
      {R"("1e3")", 1000},
      {R"("+5")", 5},
      {R"("12abc")", 0},
      {R"("4 2")", 0},
      {R"("0x10")", 0},
      {R"("1_000")", 0},
      {R"(".")", 0},
      {R"("")", 0},
      {R"("1.")", 1},
      {R"(".5e1")", 5},
      {R"("1e")", 0},
      {R"("inf")", kMax},
      {R"("-inf")", kMin},
      {R"("Infinity")", kMax},
      {R"("NaN")", 0},
      {R"("9007199254740993")", 9007199254740992},
      {"true", 0},
      {"null", 0},
      {"[]", 0},
      {"{}", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(models::lenient_i64(J(c.json)), c.want) << c.json;
}

TEST(Readers, ListDecoding) {
  // Items of the wrong kind are dropped one by one without failing the list. The 1 is not turned
  // into "1", and the empty string is a valid item and stays.
  EXPECT_EQ(models::lenient_vec<std::string>(J(R"(["a", 1, null, "", "b"])")),
            (std::vector<std::string>{"a", "", "b"}));
  // Items are read strictly here, unlike in lenient_i64: 2.0 is a float, "3" is a text and
  // 18446744073709551615 does not fit, so only 1 and -4 remain.
  EXPECT_EQ(models::lenient_vec<std::int64_t>(J(R"([1, 2.0, "3", -4, 18446744073709551615])")),
            (std::vector<std::int64_t>{1, -4}));
  // With Json as the item type nothing can be of the wrong kind, so even the null is counted.
  EXPECT_EQ(models::lenient_vec<Json>(J(R"([1, "x", null, {}])")).size(), 4u);
  for (const char* not_list : {"{}", R"("abc")", "5", "null"}) {
    EXPECT_TRUE(models::lenient_vec<std::string>(J(not_list)).empty()) << not_list;
    EXPECT_TRUE(models::lenient_vec<Track>(J(not_list)).empty()) << not_list;
  }
  // An item that fails its own decoding costs only itself: "b" is not an object and {} has no
  // identifier. The two survivors keep their order, and the second takes its id from videoId.
  auto tracks = models::lenient_vec<Track>(J(R"([{"id":"a"}, "b", {}, {"videoId":"b"}])"));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].id, "a");
  EXPECT_EQ(tracks[1].id, "b");
  // This reader converts where lenient_vec<std::string> drops: 1 and true become texts, and only
  // null and the nested list disappear.
  EXPECT_EQ(models::value_str_list(J(R"(["a", 1, true, null, [], "b"])")),
            (std::vector<std::string>{"a", "1", "true", "b"}));
}

// The whole text has to be the number, with no trimming. This is why " 1" is refused here although
// lenient_i64 accepts a padded text. A value beyond the range of a double, such as 1e400, is
// infinity and not a refusal, which lets lenient_i64 clamp it.
TEST(Readers, FloatLiteral) {
  EXPECT_EQ(models::float_literal("2.5"), 2.5);
  EXPECT_EQ(models::float_literal("-1E2"), -100.0);
  EXPECT_EQ(models::float_literal("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(models::float_literal(" 1"));
  EXPECT_FALSE(models::float_literal("1 "));
  EXPECT_FALSE(models::float_literal("+-1"));
  EXPECT_FALSE(models::float_literal("e5"));
}

// The conventions every record follows, shown on a few records of different kinds.
TEST(Records, ConventionsOfTheOneDecoder) {
  using models::ArtistResult;
  // Unknown keys ignored, keys matched exactly.
  auto a = ArtistResult::from_json(J(R"({"ARTISTID":"x","Name":"y","other":[1]})"));
  ASSERT_TRUE(a.ok());
  // "ARTISTID" does not fill artistId, and no key of this record is mandatory, so the result
  // equals a default one.
  EXPECT_EQ(a.value(), ArtistResult{});
  // Alias filling the field, and both names failing the record.
  EXPECT_EQ(ArtistResult::from_json(J(R"({"id":42})"))->artistId, "42");
  auto both = ArtistResult::from_json(J(R"({"artistId":"a","id":"b"})"));
  ASSERT_FALSE(both.ok());
  // The message names the field itself, whichever of its two names was met second.
  EXPECT_NE(both.error().find("artistId"), std::string::npos);
  // Positional arrays: short ones default the rest, long ones fail.
  auto pos = ArtistResult::from_json(J(R"(["a1", "Name"])"));
  ASSERT_TRUE(pos.ok());
  EXPECT_EQ(pos->artistId, "a1");
  EXPECT_EQ(pos->name, "Name");
  EXPECT_FALSE(pos->thumbnail);
  auto longer = ArtistResult::from_json(J(R"(["a","b","c","d"])"));
  ASSERT_FALSE(longer.ok());
  EXPECT_NE(longer.error().find("struct ArtistResult"), std::string::npos);
  // Scalars in the record's place fail, naming the record.
  for (const char* bad : {"null", "true", "3", R"("x")"}) {
    auto r = models::Playlist::from_json(J(bad));
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_NE(r.error().find("struct Playlist"), std::string::npos) << r.error();
  }
  // A strict field refuses another kind, null included; a positional strict field too.
  EXPECT_FALSE(models::Playlist::from_json(J(R"({"private":null})")).ok());
  EXPECT_FALSE(models::Playlist::from_json(J(R"({"private":1})")).ok());
  EXPECT_FALSE(models::Playlist::from_json(J(R"({"isShared":"true"})")).ok());
  // The eighth place in the array is the one for private: "yes" is refused there, and true in the
  // next check sets private_.
  EXPECT_FALSE(models::Playlist::from_json(J(R"(["p","n","d",null,[],null,null,"yes"])")).ok());
  EXPECT_TRUE(models::Playlist::from_json(J(R"(["p","n","d",null,[],null,null,true])"))->private_);
}

TEST(Track, IdentifierRules) {
  EXPECT_EQ(track(R"({"id":42})").id, "42");
  EXPECT_EQ(track(R"({"id":true})").id, "true");
  // An empty id counts as missing, so videoId takes over. The videoId key also stays in extra,
  // because only the keys that belong to fields are taken out.
  Track v = track(R"({"id":"","videoId":"v"})");
  EXPECT_EQ(v.id, "v");
  EXPECT_EQ(v.extra.at("videoId"), "v");
  EXPECT_EQ(track(R"({"id":"a","videoId":"v"})").id, "a");
  EXPECT_EQ(track(R"({"id":null,"videoId":7})").id, "7");
  for (const char* bad : {"{}", R"({"id":"","videoId":""})", R"({"id":null,"videoId":null})",
                          R"({"title":"x"})"}) {
    // The exact text of the error is checked. An object without a usable id gives this message,
    // and a value that is not an object gives the other one below.
    auto r = Track::from_json(J(bad));
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "titre sans identifiant");
  }
  // Arrays are refused even when they hold a plausible id: a track has no positional form, unlike
  // the records above.
  for (const char* bad : {"[]", R"(["a"])", R"("a")", "null", "5"}) {
    auto r = Track::from_json(J(bad));
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "titre attendu");
  }
}

TEST(Track, FieldsAndExtra) {
  Track t = track(R"({"id":"x"})");
  EXPECT_EQ(t, with_id("x"));
  // Field by field: 5 becomes "5", a null artist becomes "", and an album that is an object or an
  // empty thumbnail counts as absent. None of these fails the track; only the identifier can.
  t = track(R"({"id":"x","title":5,"artist":null,"album":{},"thumbnail":"","artistId":7,
                "albumId":"al","duration":"oops","videoId":"v","plays":3})");
  EXPECT_EQ(t.title, "5");
  EXPECT_EQ(t.artist, "");
  EXPECT_FALSE(t.album);
  EXPECT_FALSE(t.thumbnail);
  EXPECT_EQ(t.artistId, "7");
  EXPECT_EQ(t.albumId, "al");
  EXPECT_FALSE(t.durationMs);
  // Removed keys are gone even when unusable; every other key is kept as it came.
  EXPECT_EQ(Json(t.extra), J(R"({"duration":"oops","videoId":"v","plays":3})"));
}

TEST(Track, Durations) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> want;
  };
  // A positive durationMs wins; otherwise duration is used, as a number of seconds or as a clock
  // text. So 0 with 200 gives 200000, and "1:02:03" is 3600 + 120 + 3 seconds, or 3723000. A
  // result that is not positive means no duration: 0.0004 s is under one millisecond.
  const Case cases[] = {
      {R"({"id":"a","durationMs":180000})", 180000},
      {R"({"id":"a","durationMs":"180000.9"})", 180000},
      {R"({"id":"a","durationMs":0,"duration":200})", 200000},
      {R"({"id":"a","durationMs":-5,"duration":1})", 1000},
      {R"({"id":"a","durationMs":null,"duration":215.5})", 215500},
      {R"({"id":"a","durationMs":"x","duration":"3:45"})", 225000},
      {R"({"id":"a","duration":0.0004})", std::nullopt},
      {R"({"id":"a","duration":"1:02:03"})", 3723000},
      {R"({"id":"a","duration":"90"})", 90000},
      {"{\"id\":\"a\",\"duration\":\" 4 : 05\\u00a0\"}", 245000},
      {R"({"id":"a","duration":"-1:30"})", std::nullopt},
      {R"({"id":"a","duration":"1:-30"})", 30000},
      {R"({"id":"a","duration":"+1:+05"})", 65000},
      {R"({"id":"a","duration":"1:+-30"})", std::nullopt},
      {R"({"id":"a","duration":"3.5"})", std::nullopt},
      {R"({"id":"a","duration":"3:"})", std::nullopt},
      {R"({"id":"a","duration":""})", std::nullopt},
      {R"({"id":"a","duration":"0:00"})", std::nullopt},
      {R"({"id":"a","duration":"99999999999999999:0"})", std::nullopt},
      {R"({"id":"a","duration":true})", std::nullopt},
      {R"({"id":"a","duration":-3})", std::nullopt},
  };
  // Signs apply to each part of a clock text: "1:-30" is 60 - 30 = 30 s, while "-1:30" is -30 s
  // and gives nothing. A fraction is allowed in a number (215.5) but not in a text ("3.5"). For
  // "99999999999999999:0" the seconds still fit in 64 bits but the milliseconds would not, and the
  // result is no duration instead of a wrapped number.
  for (const auto& c : cases) {
    Track t = track(c.json);
    EXPECT_EQ(t.durationMs, c.want) << c.json;
  }
  Track t = track(R"({"id":"a","durationMs":0,"duration":200})");
  // The duration key survives in extra even when it supplied the value, whereas durationMs is
  // removed even when its 0 was not used.
  EXPECT_TRUE(t.extra.contains("duration"));
  EXPECT_FALSE(t.extra.contains("durationMs"));
}

TEST(Track, WritingRoundTrip) {
  // The keys duration, local and nested have no field of their own. They have to travel through
  // extra to appear again in the output.
  const char* text =
      R"({"id":"a","title":"T","artist":"A","album":"Al","thumbnail":"//x/y.jpg","artistId":"ar",
          "albumId":"al","durationMs":1000,"duration":1,"local":true,"nested":{"k":[1,2.5,null]}})";
  Track t = track(text);
  Json out = t.to_value();
  EXPECT_EQ(out, J(text));
  // Reading the written text again must give an equal track, extra included, so a saved track
  // loses nothing.
  EXPECT_EQ(track(out.dump().c_str()), t);
  // Absent optionals are left out, never null; title and artist always written.
  EXPECT_EQ(with_id("x").to_value(), J(R"({"id":"x","title":"","artist":""})"));
  // An extra entry replaces a field written under the same key.
  Track clash = with_id("x");
  clash.title = "field";
  // Reading JSON cannot produce this clash, since title is taken out of extra. It takes code that
  // writes to extra directly.
  clash.extra["title"] = "extra";
  EXPECT_EQ(clash.to_value()["title"], "extra");

  std::vector<Track> list{with_id("1"), with_id("2"), with_id("3")};
  EXPECT_EQ(models::tracks_to_json(list).size(), 3u);
  EXPECT_EQ(models::track_values(list).size(), 3u);
  // A range that runs past the end is cut to what exists: starting at index 1 of three tracks
  // leaves two. Starting at 3, just past the last track, gives an empty result and no error.
  auto part = models::track_values(list, 1, 5);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0]["id"], "2");
  EXPECT_TRUE(models::track_values(list, 3, 1).empty());
  EXPECT_EQ(models::track_values(list, 0, 1).size(), 1u);
}

TEST(Track, CopiesShareTheOtherKeysAndAChangeUnsharesThem) {
  // Views copy tracks every frame: a copy must not walk the service's JSON, however big.
  Track a = track(R"({"id":"a","plays":[[1,2],[3]],"meta":{"k":"v"}})");
  const Track b = a;
  // Comparing the addresses proves that both tracks look at one and the same object; equal
  // contents alone would not show that no copy was made.
  EXPECT_EQ(&b.extra.get(), &a.extra.get());
  EXPECT_EQ(b, a);
  // Writing through extra first gives this track its own object. Without that step the change
  // would also appear in b.
  a.extra["plays"] = 0;
  EXPECT_NE(&b.extra.get(), &a.extra.get());
  EXPECT_EQ(Json(b.extra), J(R"({"plays":[[1,2],[3]],"meta":{"k":"v"}})"));
  EXPECT_EQ(a.extra.at("plays"), 0);
  EXPECT_NE(b, a);
  Track c = b;
  // Removing a key counts as a change too, so c gets its own object and b keeps "meta".
  EXPECT_EQ(c.extra.erase("meta"), 1u);
  EXPECT_TRUE(b.extra.contains("meta"));
  // Equal keys compare equal whether or not they are shared.
  Track d = with_id("a");
  // Built from a separate parse, this object shares nothing with b, so equality has to come from
  // the contents.
  d.extra = J(R"({"plays":[[1,2],[3]],"meta":{"k":"v"}})").get<models::JsonObject>();
  EXPECT_EQ(d, b);
}

TEST(Records, CopiesShareTheirRawJson) {
  // The panels, menus and pages copy these records every frame: no copy walks their JSON.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The 200 nested lists stand for a heavy value; sharing is still checked by identity, not by
  // time.
  const std::string profile = R"({"email":"z@x.fr","deep":)" + deep + "}";
  // The tag argument only carries the record type, from which decltype picks the right from_json.
  // EXPECT is used because ASSERT macros return without a value, which a lambda that returns a
  // record cannot do.
  auto decoded = [](auto tag, const std::string& text) {
    auto r = decltype(tag)::from_json(Json::parse(text));
    EXPECT_TRUE(r.ok()) << text;
    return std::move(r).value();
  };
  const auto user = decoded(models::User{}, R"({"id":"u","username":"zoé","profile":)" + profile +
                                                R"(,"discord":{"id":"d"},"google":{"id":"g"}})");
  const models::User user2 = user;
  EXPECT_TRUE(user2.profile.shares(user.profile));
  EXPECT_TRUE(user2.discord.shares(user.discord) && user2.google.shares(user.google));
  // Reading through the dereference does not detach the copy, and the shared value is still the
  // one decoded.
  EXPECT_EQ((*user2.profile)["email"], "z@x.fr");
  const auto fr = decoded(models::Friend{}, R"({"id":"f","username":"a","profile":)" + profile + "}");
  EXPECT_TRUE(models::Friend(fr).profile.shares(fr.profile));
  const auto req = decoded(models::PendingRequest{}, R"({"id":"p","username":"b","profile":)" + profile + "}");
  EXPECT_TRUE(models::PendingRequest(req).profile.shares(req.profile));
  const auto page = decoded(models::UserProfile{}, R"({"id":"u","username":"c","profile":)" + profile +
                                                       R"(,"discord":{"id":"d"}})");
  const models::UserProfile page2 = page;
  EXPECT_TRUE(page2.profile.shares(page.profile));
  // Here discord is optional, so its presence is asserted before it is dereferenced; in User it is
  // held directly.
  ASSERT_TRUE(page2.discord && page.discord);
  EXPECT_TRUE(page2.discord->shares(*page.discord));
  const auto ep = decoded(models::PodcastEpisode{}, R"({"id":"e","title":"t","adSegments":[)" + deep + "]}");
  EXPECT_TRUE(models::PodcastEpisode(ep).adSegments.shares(ep.adSegments));
  EXPECT_EQ(ep.adSegments->size(), 1u);
  const auto item = decoded(models::ShopItem{}, R"({"id":"i","type":"theme","vars":{"--a":"#fff"},"grad":)" + deep + "}");
  const models::ShopItem item2 = item;
  ASSERT_TRUE(item2.vars && item2.grad);
  EXPECT_TRUE(item2.vars->shares(*item.vars) && item2.grad->shares(*item.grad));
  // A change unshares: the copy it was taken from keeps its value.
  models::User changed = user;
  // edit() is the way to a writable value, and it detaches this record before the write. Only
  // profile is affected by the call.
  changed.profile.edit()["email"] = "autre";
  EXPECT_FALSE(changed.profile.shares(user.profile));
  EXPECT_EQ((*user.profile)["email"], "z@x.fr");
  EXPECT_NE(changed, user);
}

TEST(Track, Kinds) {
  // Setting extra directly skips from_json, so each check depends on nothing but the id and the
  // keys given.
  auto with = [](std::string id, const char* extra) {
    Track t = with_id(std::move(id));
    t.extra = J(extra).get<models::JsonObject>();
    return t;
  };
  // The prefix is matched with its colon and in lower case, and nothing needs to follow it.
  EXPECT_TRUE(with("pod:", "{}").is_podcast());
  EXPECT_FALSE(with("pod", "{}").is_podcast());
  EXPECT_FALSE(with("POD:x", "{}").is_podcast());
  // Only a JSON true counts as a flag. The text "true" and the number 1 are ignored, for isPodcast
  // and local alike.
  EXPECT_TRUE(with("x", R"({"isPodcast":true})").is_podcast());
  EXPECT_FALSE(with("x", R"({"isPodcast":"true"})").is_podcast());
  EXPECT_TRUE(with("local_1", "{}").is_local());
  EXPECT_TRUE(with("x", R"({"local":true})").is_local());
  EXPECT_FALSE(with("x", R"({"local":1})").is_local());
  EXPECT_TRUE(with("radio:u", "{}").is_radio());
  EXPECT_TRUE(with("x", R"({"radio":true})").is_radio());
  EXPECT_FALSE(with("x", R"({"radio":false})").is_radio());

  EXPECT_TRUE(with("dQw4w9WgXc-", "{}").is_youtube_id());
  EXPECT_TRUE(with("abc_DEF-123", "{}").is_youtube_id());
  EXPECT_FALSE(with("abcdefghij", "{}").is_youtube_id());
  EXPECT_FALSE(with("abcdefghijkl", "{}").is_youtube_id());
  EXPECT_FALSE(with("abcdefghij.", "{}").is_youtube_id());
  // The last character takes two bytes in UTF-8, so this id is eleven bytes long and passes a
  // length test. The limit to ASCII letters, digits, "-" and "_" is what refuses it.
  EXPECT_FALSE(with("abcdefghi\xc3\xa9", "{}").is_youtube_id());

  // A stationuuid key goes before the id even when it is empty: the answer is "" and not "abc".
  // The id after "radio:" serves only when the key is missing, and without either there is no
  // value.
  EXPECT_EQ(with("radio:abc", R"({"stationuuid":""})").station_uuid(), "");
  EXPECT_EQ(with("radio:", R"({"stationuuid":null})").station_uuid(), "");
  EXPECT_EQ(with("radio:abc", "{}").station_uuid(), "abc");
  EXPECT_EQ(with("x", R"({"stationuuid":12})").station_uuid(), "12");
  EXPECT_FALSE(with("x", "{}").station_uuid());
}

TEST(Track, NowPlaying) {
  struct Case {
    std::int64_t ms;
    const char* clock;
  };
  // The clock is rounded to the nearest second before it is split: 59499 ms is 59 s, 59500 ms is
  // 60 s and so "1:00". Rounding later could show "0:60". The hour part appears from 3600 s on,
  // which 3599500 ms reaches by rounding.
  const Case cases[] = {{59499, "0:59"},     {59500, "1:00"},        {3599499, "59:59"},
                        {3599500, "1:00:00"}, {3723000, "1:02:03"},   {-20, "0:00"},
                        {225000, "3:45"}};
  for (const auto& c : cases) {
    Track t = with_id("a");
    t.title = "T";
    t.artist = "A";
    t.durationMs = c.ms;
    Json np = t.now_playing();
    EXPECT_EQ(np["duration"], c.clock) << c.ms;
    // Only the clock text is rounded and kept from going below zero; durationMs is passed on as it
    // is, -20 included.
    EXPECT_EQ(np["durationMs"], c.ms);
  }
  Track t = with_id("a");
  t.title = "T";
  t.artist = "A";
  t.album = "x";
  t.thumbnail = "th";
  t.extra["k"] = 1;
  // Album and extra keys are left out on purpose of the expected value, and without a duration
  // neither duration key is written.
  EXPECT_EQ(t.now_playing(), J(R"({"id":"a","title":"T","artist":"A","thumbnail":"th"})"));
}

TEST(Art, AddressesAndSizes) {
  testing_support::ScopedEnv env;
  // The origin has to be set before the calls below, whose expected addresses start with it.
  env.set("ONMIRA_ORIGIN", "https://svc.test");
  EXPECT_EQ(models::absolute_url(""), "https://svc.test/");
  EXPECT_EQ(models::absolute_url("/a/b.jpg"), "https://svc.test/a/b.jpg");
  EXPECT_EQ(models::absolute_url("a/b.jpg"), "https://svc.test/a/b.jpg");
  EXPECT_EQ(models::absolute_url("//cdn.x/p.jpg"), "https://cdn.x/p.jpg");
  EXPECT_EQ(models::absolute_url("http://x/p"), "http://x/p");
  EXPECT_EQ(models::absolute_url("https://x/p"), "https://x/p");
  // The scheme is recognised in lower case only, so this text is handled as a relative path.
  EXPECT_EQ(models::absolute_url("HTTPS://x/p"), "https://svc.test/HTTPS://x/p");

  const std::string host = "https://lh3.googleusercontent.com/abc";
  EXPECT_EQ(models::sized_art(host + "=s120", 300), host + "=w300-h300-l90-rj");
  EXPECT_EQ(models::sized_art(host + "=w60-h60-l90-rj", 300), host + "=w300-h300-l90-rj");
  // Only some endings are taken as a size: "=s120" and "=w60-h60-l90-rj" are replaced, while
  // "=h120", a bare "=" and an address without "=" stay as they are.
  EXPECT_EQ(models::sized_art(host + "=h120", 300), host + "=h120");
  EXPECT_EQ(models::sized_art(host, 300), host);
  EXPECT_EQ(models::sized_art(host + "=", 300), host + "=");
  EXPECT_EQ(models::sized_art("//yt3.ggpht.com/x=s88", 64), "https://yt3.ggpht.com/x=w64-h64-l90-rj");
  // This address also ends in "=s120" but is only made absolute. The shape of the ending is not
  // enough to have it rewritten.
  EXPECT_EQ(models::sized_art("/covers/a.jpg?s=s120", 300), "https://svc.test/covers/a.jpg?s=s120");

  Track video = with_id("dQw4w9WgXcQ");
  // Without a thumbnail, a YouTube id gives the picture: the smaller one up to a size of 200, the
  // larger from 201. A thumbnail goes first, as the next check shows, and an id of another kind
  // gives no picture.
  EXPECT_EQ(video.art(200), "https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg");
  EXPECT_EQ(video.art(201), "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
  video.thumbnail = "/t.jpg";
  EXPECT_EQ(video.art(200), "https://svc.test/t.jpg");
  EXPECT_FALSE(with_id("local_1").art(100));
}

TEST(Lyrics, LinesSungCloseTogetherSoundTogether) {
  // Lines at 10.0 and 10.1 s are sung together: the first does not end when the second starts
  // (a line less than 0.3 s later is passed over), so both sound until the line at 13 s.
  const auto l = models::Lyrics::from_json(J(R"({"synced":[
      {"time":13,"text":"trois"},{"time":10,"text":"un"},{"time":10.1,"text":"deux"},
      {"time":20,"text":"quatre","words":[{"t":"quatre","s":20,"e":23.5}]},{"time":23,"text":"cinq"}]})"))
                     .value();
  // The lines arrive out of order and are sorted by time, so the indexes below mean: 0 "un", 1
  // "deux", 2 "trois", 3 "quatre", 4 "cinq".
  ASSERT_EQ(l.synced.size(), 5u);
  struct Case {
    double at;
    std::vector<std::size_t> active;
  } cases[] = {
      {9.9, {}},        {10.05, {0}},  {10.1, {0, 1}}, {12.9, {0, 1}}, {13, {2}},
      {22.9, {3}},      {23.2, {3, 4}},  // its last word runs on 0.5 s past the next line
      {23.5, {4}},      {100, {4}},
  };
  // A line sounds from its start up to but not including its end: at 13 the first two are already
  // gone, and at 23.5 "quatre" is too. Before the first line nothing is active, and the last line
  // stays active however late the time.
  for (const Case& c : cases) EXPECT_EQ(l.active_lines(c.at), c.active) << c.at;
  EXPECT_DOUBLE_EQ(l.synced[0].end, 13);
  EXPECT_DOUBLE_EQ(l.synced[1].end, 13);
  EXPECT_DOUBLE_EQ(l.synced[3].end, 23.5);
}
