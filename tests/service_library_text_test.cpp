// The parsers of text-like replies (artist facts, changelog, concert preferences) and the
// small text helpers (accent folding, dates, Base64).
#include <gtest/gtest.h>

#include "service/library.hpp"

using nlohmann::json;
using namespace library;

namespace {

TEST(ParseAbout, EmptyAndPendingRecords) {
  const auto now = std::chrono::steady_clock::now();
  // None of these counts as a found artist; in the last one, "found" is the text "true" and not
  // the boolean, so its bio is ignored.
  for (const json& reply : {json(nullptr), json("x"), json::array(), json::object(),
                            json{{"found", "true"}, {"bio", "b"}}}) {
    SCOPED_TRACE(reply.dump());
    ArtistAbout a = parse_about(reply, 1, now);
    EXPECT_TRUE(a.facts.empty());
    EXPECT_TRUE(a.bio.empty());
    EXPECT_FALSE(a.pending);
    EXPECT_FALSE(a.retry_at);
    // An empty answer is still an answer: loaded is set, with no retry planned.
    EXPECT_TRUE(a.loaded);
  }
  json pending = {{"pending", true}, {"found", true}, {"bio", "déjà là"}};
  // With 8 as the second argument a pending reply asks for another try 5 seconds after now; with
  // 9, below, it gives up and clears both fields. The bio sent along is ignored in both cases.
  ArtistAbout p = parse_about(pending, 8, now);
  EXPECT_TRUE(p.pending);
  ASSERT_TRUE(p.retry_at);
  EXPECT_EQ(*p.retry_at, now + std::chrono::seconds(5));
  EXPECT_TRUE(p.bio.empty());
  ArtistAbout late = parse_about(pending, 9, now);
  EXPECT_FALSE(late.pending);
  EXPECT_FALSE(late.retry_at);
  EXPECT_TRUE(late.bio.empty());
}

TEST(ParseAbout, FactsTable) {
  struct Case {
    json fields;
    std::vector<std::string> facts;
  };
  // The match is exact: "Person" is a solo artist and any other non-empty text here is a group,
  // even "person". A country code without a known name is shown as it came. Dates count when they
  // begin with a year, and an end without a begin gives no fact.
  const std::vector<Case> cases = {
      {{{"type", "Person"}}, {"Artiste solo"}},
      {{{"type", "person"}}, {"Groupe"}},
      {{{"type", "Orchestra"}}, {"Groupe"}},
      {{{"type", ""}}, {}},
      {{{"type", 3}}, {}},
      {{{"country", "DE"}}, {"Allemagne"}},
      {{{"country", "CI"}}, {"Côte d'Ivoire"}},
      {{{"country", "de"}}, {"de"}},
      {{{"country", "XK"}}, {"XK"}},
      {{{"country", "Allemagne"}}, {"Allemagne"}},
      {{{"begin", "1970"}, {"end", "2003-12-01"}}, {"1970 – 2003"}},
      {{{"begin", "1994-03-01"}}, {"depuis 1994"}},
      {{{"begin", "1970"}, {"end", "fin"}}, {"depuis 1970"}},
      {{{"end", "2003"}}, {}},
      {{{"begin", "vers 1970"}}, {}},
      {{{"begin", 1970}}, {}},
      {{{"type", "Group"}, {"country", "FR"}, {"begin", "1990"}},
       {"Groupe", "France", "depuis 1990"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    json reply = c.fields;
    // Added here so that the rows hold just the fields under test; without it the facts would stay
    // empty.
    reply["found"] = true;
    EXPECT_EQ(parse_about(reply, 0).facts, c.facts);
  }
}

TEST(ParseAbout, GenresBioLinkAndReleases) {
  json reply = {{"found", true},
                {"genres", {"rock", 5, "", "pop"}},
                {"bio", "Une vie."},
                {"wikipediaUrl", "http://fr.wikipedia.org/wiki/X"},
                {"releases", {"album", {{"date", "2001-05-02"}, {"title", "T"}, {"type", "Album"}},
                              {{"date", "s.d."}, {"title", 4}}}}};
  ArtistAbout a = parse_about(reply, 0);
  // The number is dropped from the genres, but the empty text is a valid string and stays.
  EXPECT_EQ(a.genres, (std::vector<std::string>{"rock", "", "pop"}));
  EXPECT_EQ(a.bio, "Une vie.");
  // The http address is not kept, while the https one further down is.
  EXPECT_EQ(a.wikipedia, "");
  // Unlike genres, each release keeps its place: a bare text becomes an empty release, and a date
  // without a year or a numeric title leaves its field empty.
  ASSERT_EQ(a.releases.size(), 3u);
  EXPECT_EQ(a.releases[0], (Release{"", "", ""}));
  EXPECT_EQ(a.releases[1], (Release{"2001", "T", "Album"}));
  EXPECT_EQ(a.releases[2], (Release{"", "", ""}));
  reply["wikipediaUrl"] = "https://fr.wikipedia.org/wiki/X";
  reply["genres"] = "rock";
  a = parse_about(reply, 0);
  EXPECT_EQ(a.wikipedia, "https://fr.wikipedia.org/wiki/X");
  EXPECT_TRUE(a.genres.empty());
}

TEST(ChangelogParse, EntriesDatesAndFlag) {
  struct Case {
    json date;
    std::string label;
  };
  // The label is the day without its leading zero and the short French month. The month must be
  // two digits from 01 to 12, so "1-" gives no label, and text after the day, such as a time, is
  // ignored.
  const std::vector<Case> dates = {
      {"2024-03-05", "5 mars"},       {"2024-12-31T10:00", "31 déc."},
      {"2024-02-00", "0 févr."},      {"2024-08-+3", "3 août"},
      {"2024-03", ""},                {"2024-13-01", ""},
      {"2024-00-10", ""},             {"2024-ab-10", ""},
      {"2024-é-010", ""},             {"2024-1-010", ""},
      {20240305, ""},
  };
  json entries = json::array();
  for (const auto& d : dates) entries.push_back({{"kind", "new"}, {"area", "ui"}, {"title", "t"}, {"date", d.date}});
  // A non-object entry becomes an empty one instead of being dropped, which is why the list below
  // has one entry more than dates.
  entries.push_back(7);
  json reply = {{"head", "Version 2"}, {"entries", entries}, {"truncated", true}};
  Changelog c = Changelog::parse(reply, "Quoi de neuf", true);
  EXPECT_EQ(c.title, "Quoi de neuf");
  EXPECT_EQ(c.head, "Version 2");
  EXPECT_TRUE(c.truncated);
  ASSERT_EQ(c.entries.size(), dates.size() + 1);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    SCOPED_TRACE(dates[i].date.dump());
    EXPECT_EQ(c.entries[i].date, dates[i].label);
    EXPECT_EQ(c.entries[i].kind, "new");
  }
  EXPECT_EQ(c.entries.back(), (ChangelogEntry{}));

  // The flag needs both the reply's "truncated" and a true last argument; here the argument is
  // false.
  EXPECT_FALSE(Changelog::parse(reply, "Nouveautés", false).truncated);
  // Fields of the wrong type, an object for entries and a number for head, read as if they were
  // missing.
  Changelog none = Changelog::parse(json{{"entries", json::object()}, {"head", 1}}, "N", true);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.head, "");
  Changelog arr = Changelog::parse(json::array({1}), "N", true);
  EXPECT_TRUE(arr.entries.empty());
  EXPECT_FALSE(arr.truncated);
}

TEST(ConcertsPlace, AppliesTheSavedPreferences) {
  Concerts s;
  s.city = "Lyon";
  s.country = "FR";
  s.radius_text = "30";
  s.radius_km = 30;
  s.saved_city = "Lyon";
  // Without saved preferences just the saved city is cleared; what the form already holds stays.
  Concerts::place(s, std::nullopt);
  EXPECT_FALSE(s.saved_city);
  EXPECT_EQ(s.city, "Lyon");
  EXPECT_EQ(s.radius_km, 30);
  EXPECT_EQ(s.radius_text, "30");

  struct Case {
    json radius;
    std::int64_t km;
  };
  // A whole number that fits is taken as it is. A fraction, a negative, a text, null and 2^64 - 1,
  // which is too big for the signed field, all fall back to 100.
  for (const Case& c : std::vector<Case>{{25, 25}, {12.5, 100}, {-5, 100}, {"25", 100},
                                         {json(18446744073709551615ull), 100}, {nullptr, 100}}) {
    SCOPED_TRACE(c.radius.dump());
    Concerts::place(s, json{{"city", "Nantes"}, {"country", 4}, {"radiusKm", c.radius}});
    EXPECT_EQ(s.radius_km, c.km);
    EXPECT_EQ(s.radius_text, std::to_string(c.km));
    EXPECT_EQ(s.city, "Nantes");
    // The numeric country does not leave the old "FR" in place: it empties the field.
    EXPECT_EQ(s.country, "");
    EXPECT_EQ(s.saved_city, "Nantes");
  }
  // Preferences that are not an object act like none at all, so Nantes stays from the loop above.
  Concerts::place(s, json::array());
  EXPECT_FALSE(s.saved_city);
  EXPECT_EQ(s.city, "Nantes");
}

TEST(TextHelpers, FoldAccents) {
  // Everything is lowered, but accents go just from a fixed set of letters. In "Dvořák" the á
  // becomes a while ř stays; æ, ø, ß, ł, œ and the Greek accent stay too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Énergie Électro", "energie electro"},
      {"Ærø", "ærø"},
      {"Dvořák", "dvořak"},
      {"ÀÁÂÃÄÅĀ çćč ÈÉÊËĒĘĚ ÌÍÎÏĪ ÑŃŇ ÒÓÔÕÖŌ ÙÚÛÜŪŮ ÝŸ Š Ž",
       "aaaaaaa ccc eeeeeee iiiii nnn oooooo uuuuuu yy s z"},
      {"Straße Łódź Œuvre", "straße łodź œuvre"},
      {"ΣΟΦΊΑ", "σοφία"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fold_accents(in), out) << in;
}

TEST(TextHelpers, DatesAndBase64) {
  EXPECT_EQ(date_of(0), "1970-01-01");
  // A time before 1970 is clamped to the first day.
  EXPECT_EQ(date_of(-86400 * 400), "1970-01-01");
  EXPECT_EQ(date_of(951782400), "2000-02-29");
  // This is the last second of 2024 in UTC; a conversion to local time east of Greenwich would
  // already give 2025.
  EXPECT_EQ(date_of(1735689599), "2024-12-31");
  EXPECT_EQ(date_of(253402300799), "9999-12-31");
  EXPECT_EQ(today().size(), 10u);

  EXPECT_EQ(base64("abc"), "YWJj");
  EXPECT_EQ(base64("ab"), "YWI=");
  EXPECT_EQ(base64("a"), "YQ==");
  EXPECT_EQ(base64(""), "");
  // The length is given because the text holds a zero byte, where a plain C string would end after
  // two bytes.
  EXPECT_EQ(base64(std::string("\xff\xfe\x00\x01", 4)), "//4AAQ==");
}

}  // namespace
