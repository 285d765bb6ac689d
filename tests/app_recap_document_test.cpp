// The recap document's readers and French formatting, the slide list, the listener status and
// the moods, the recap page cut, the month steps and the service's dates: tables of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "service/account.hpp"
#include "app/recap.hpp"
#include "support/test_env.hpp"
#include "ui/recap/month.hpp"
#include "ui/recap.hpp"
#include "ui/stats.hpp"

using namespace ui::recap;
using api::Json;

namespace {

// Cases need this to hold an array or object. A bare literal in a Json slot becomes a JSON string,
// so "12" in a table is a text, while J("[1]") is an array.
Json J(const char* text) { return Json::parse(text); }

// U+202F, the narrow no-break space between groups of three digits. It looks like an ordinary
// space in a failure message, so expected texts join it in by name.
const std::string NB = "\u202F";

// Whole numbers are grouped by thousands, others get one decimal after a comma and no grouping:
// 1234567 is split in three, 12345.67 gives "12345,7". A value within a hair of a whole number
// counts as whole, so 3 + 1e-10 is "3", but 2.04 is not and keeps its "2,0". -2.25 is an exact tie
// and goes to the even digit, "-2,2". The largest unsigned value is held to the signed 64-bit
// maximum, and anything that is not a number prints "0".
TEST(RecapFields, FmtPrintsNumbersTheFrenchWay) {
  struct Case {
    Json v;
    std::string want;
  } cases[] = {
      {3, "3"},
      {3 + 1e-10, "3"},
      {2.5, "2,5"},
      {2.04, "2,0"},
      {-2.25, "-2,2"},
      {12345.67, "12345,7"},
      {1234567, "1" + NB + "234" + NB + "567"},
      {-1500, "-1" + NB + "500"},
      {Json(18446744073709551615ull), "9" + NB + "223" + NB + "372" + NB + "036" + NB + "854" + NB + "775" + NB + "807"},
      {"12", "0"},
      {nullptr, "0"},
      {J("[1]"), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.v), c.want) << c.v.dump();
}

// A reader given the wrong kind, a missing key or a document that is no object answers "" or 0
// instead of converting or throwing. The text "3" and the boolean true both read as 0.
TEST(RecapFields, StAndNumReadOnlyTheirOwnKind) {
  const Json doc = J(R"({"t":"texte","n":7,"u":18446744073709551615,"f":2.5,"s":"3","b":true})");
  EXPECT_EQ(st(doc, "t"), "texte");
  EXPECT_EQ(st(doc, "n"), "");
  EXPECT_EQ(st(doc, "absent"), "");
  EXPECT_EQ(st(J("[\"t\"]"), "t"), "");
  EXPECT_EQ(num(doc, "n"), 7);
  // A double cannot hold 2^64 - 1. Both sides round to 2^64, which is why exact equality works
  // here.
  EXPECT_EQ(num(doc, "u"), 18446744073709551615.0);
  EXPECT_EQ(num(doc, "f"), 2.5);
  EXPECT_EQ(num(doc, "s"), 0);
  EXPECT_EQ(num(doc, "b"), 0);
  EXPECT_EQ(num(J("3"), "n"), 0);
}

// Rounding comes before the split into hours: 59.5 becomes 60 and then "1 h", never "60 min".
// Halves go away from zero, so -0.5 gives "-1 min". After an hour the minutes take two digits, as
// 125 = 2 × 60 + 5 gives "2 h 05", and are left out when 0. NaN reads as 0.
TEST(RecapFields, DurationLabelRoundsToMinutes) {
  struct Case {
    double minutes;
    const char* want;
  } cases[] = {{59.5, "1 h"}, {125, "2 h 05"}, {0.4, "0 min"}, {-3, "-3 min"}, {59.4, "59 min"},
               {60, "1 h"},   {61, "1 h 01"},  {6000, "100 h"}, {-0.5, "-1 min"}, {NAN, "0 min"}};
  for (const auto& c : cases) EXPECT_EQ(duration_label(c.minutes), c.want) << c.minutes;
}

// The text is cut at its hyphens, pieces that are not numbers are dropped, and exactly three
// numbers must be left. "2024-x-03-05" therefore still gives 2024, 3 and 5. Day 0 and month 0
// yield an empty text, while month 13 keeps the day and has no name to add, hence "5 " with its
// trailing space.
TEST(RecapFields, FrenchDateOfDatesAndDateTimes) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"2024-03-05", "5 mars"},
      {"2024-01-01", "1er janvier"},
      {"2024-12-31", "31 décembre"},
      {"2024-08-15", "15 août"},
      {"2024-13-05", "5 "},
      // A date-time's day piece is not a number: two numbers are left, no date.
      {"2024-03-05T10:00:00", ""},
      {"2024-03-05 10:00", ""},
      {"2024-03-00", ""},
      {"2024-00-05", ""},
      {"2024-03", ""},
      {"", ""},
      {"pas une date", ""},
      {"2024-x-03-05", "5 mars"},  // a piece that is not a number is dropped
      {"+2024-+03-+05", "5 mars"},
      {"2024--3-05", "5 mars"},  // an empty piece is dropped too
  };
  for (const auto& c : cases) EXPECT_EQ(french_date(c.text), c.want) << c.text;
}

// The formatted texts depend on the process's local time zone, so these tests pin it to UTC and
// expect the same hours on whatever machine runs them.
class RecapDates : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    // The base sets up first, because the override below goes through the env_ it provides.
    TestEnv::SetUp();
    env_.set("TZ", "UTC");
    // Changing the variable alone is not enough: the C library may keep the zone it read earlier
    // until tzset reads TZ again.
    tzset();
  }
};

TEST_F(RecapDates, FrenchDatetimeOfSecondsMillisecondsAndTexts) {
  // 2024-03-05 14:05 UTC.
  const Json seconds = 1709647500, ms = 1709647500000ll;
  // The unit is told from the size of the number: 1709647500 is taken as seconds and a value a
  // thousand times larger as milliseconds, so both give the same minute.
  EXPECT_EQ(french_datetime(seconds), "5 mars, à 14 h 05");
  EXPECT_EQ(french_datetime(ms), "5 mars, à 14 h 05");
  // Hours and minutes are padded to two digits, the day is not. A date without a time, as in the
  // next case, stands for midnight.
  EXPECT_EQ(french_datetime("2024-01-01T08:30:00Z"), "1er janvier, à 08 h 30");
  EXPECT_EQ(french_datetime("2024-01-01"), "1er janvier, à 00 h 00");
  EXPECT_EQ(french_datetime("pas une date"), "");
  EXPECT_EQ(french_datetime(nullptr), "");
  EXPECT_EQ(french_datetime(J("{}")), "");
}

// Paris is one hour ahead of UTC in winter, so the last second of 2023 in UTC is already 00:59 on
// 1 January 2024 there. Day, month and year must all come from the shifted time, not just the
// hour.
TEST_F(RecapDates, TheLocalOffsetMovesTheDateAndTime) {
  env_.set("TZ", "Europe/Paris");
  // SetUp has already loaded UTC, so the new zone has to be read in again before anything is
  // formatted.
  tzset();
  EXPECT_EQ(account::fr_datetime(1704067199000ll), "01/01/2024 00:59");  // 23:59:59 UTC
  EXPECT_EQ(french_datetime(1704067199000ll), "1er janvier, à 00 h 59");
}

// Numbers up to at least 99999999999 count as seconds and are multiplied by 1000, fractions
// included: 1.5 gives 1500. A product too large for 64 bits stops at the maximum. Texts are read
// by position, so a month or day without its leading zero shifts the rest and gives no value. In
// "T1x:05" the hour falls to 0 and the five minutes still count, 5 × 60000 ms after midnight.
TEST(AccountDates, ToMsReadsNumbersAndFixedPositionTexts) {
  struct Case {
    Json v;
    std::optional<std::int64_t> want;
  } cases[] = {
      {1709647500, 1709647500000ll},
      {1709647500000ll, 1709647500000ll},
      {99999999999.0, 99999999999000ll},
      {1.5, 1500},
      {-2, -2000},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {"2024-03-05", 1709596800000ll},
      {"2024-03-05T14:05:00Z", 1709647500000ll},
      {"2024-03-05T14:05:00.123+02:00", 1709647500000ll},  // fractions and zones ignored
      {"2024-03-05T1x:05", 1709596800000ll + 5 * 60000},  // an unreadable part counts 0
      {"1970-01-01", 0},
      {"1969-12-31", -86400000ll},
      {"2024-3-05", std::nullopt},
      {"2024-03-5", std::nullopt},
      {"", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  // The comparison is between optionals, which keeps 1970-01-01, a real 0, apart from a text that
  // cannot be read.
  for (const auto& c : cases) EXPECT_EQ(account::to_ms(c.v), c.want) << c.v.dump();
}

// Day 0 is 1970-01-01. The samples sit on edges: -719468 is 1 March of year 0, 59 is 1 March 1970
// (31 + 28 days after the start), and 2932896 is 31 December 9999.
TEST(AccountDates, CivilDaysBothWays) {
  for (std::int64_t d : {-719468ll, -1ll, 0ll, 59ll, 60ll, 19787ll, 2932896ll}) {
    const auto c = account::civil_from_days(d);
    EXPECT_EQ(account::days_from_civil(c.year, c.month, c.day), d);
  }
  // The round trip above would also pass if both directions were off by the same amount. These two
  // fixed dates tie the count to the real calendar.
  EXPECT_EQ(account::civil_from_days(19787), (account::CivilDate{2024, 3, 5}));
  EXPECT_EQ(account::civil_from_days(-1), (account::CivilDate{1969, 12, 31}));
}

// Leading # signs are skipped and the rest is read as one hexadecimal number whose low 24 bits are
// the colour. "##fff" is thus 0x000FFF, not white, and in "#AABBCCDD" the top byte AA is dropped.
// Alpha is 255 throughout. Nine F digits overflow 32 bits and give the fallback.
TEST(RecapFields, HexReadsNumbersNotShorthands) {
  struct Case {
    const char* text;
    ui::Color want;
  } cases[] = {
      {"#1db954", {0x1D, 0xB9, 0x54, 255}},
      {"1DB954", {0x1D, 0xB9, 0x54, 255}},
      {"##fff", {0, 0x0F, 0xFF, 255}},
      {"ABC", {0, 0x0A, 0xBC, 255}},
      {"#AABBCCDD", {0xBB, 0xCC, 0xDD, 255}},
      {"+123456", {0x12, 0x34, 0x56, 255}},
      {"", {1, 2, 3, 255}},
      {"#", {1, 2, 3, 255}},
      {"+", {1, 2, 3, 255}},
      {"#xyz", {1, 2, 3, 255}},
      {"#12 34", {1, 2, 3, 255}},
      {"#FFFFFFFFF", {1, 2, 3, 255}},
      {"00000000FF", {0, 0, 0xFF, 255}},  // leading zeros still fit in 32 bits
  };
  // The fallback 0x010203 shows up as {1, 2, 3}, a colour that no readable row produces, so a
  // rejected text cannot be mistaken for a parsed one.
  for (const auto& c : cases) EXPECT_EQ(hex(c.text, 0x010203), c.want) << c.text;
}

// ---- slide list, status, moods

using K = Kind;

// Intro, ListeningTime and Summary appear as soon as plays or minutes are above 0; otherwise Empty
// stands alone. Each further row adds one piece of data to that base and shows the threshold at
// which its slide appears.
TEST(RecapSlides, WhatTheDocumentHoldsDecidesTheSlides) {
  // A fragment without braces: doc adds them around it, so each extra piece must begin with its
  // own comma.
  const char* base = R"("totalPlays":10)";
  auto doc = [&](const std::string& more) { return J(("{" + std::string(base) + more + "}").c_str()); };
  const std::string four = R"([{"title":"a"},{"title":"b"},{"title":"c"},{"title":"d"}])";
  // The limits to keep: two eras, three tracks for TopTracks and four for the Quiz. Race needs
  // three artists and a "monthly" array on at least one of them, even an empty one. Discovery
  // needs new artists and a percent under 100, a missing percent passing as well. Dayparts needs
  // an object and a peak hour that is not negative.
  struct Case {
    Json recap;
    std::vector<K> want;
    const char* what;
  } cases[] = {
      {J("[]"), {K::Empty}, "not an object"},
      {J("{}"), {K::Empty}, "no listening"},
      {J(R"({"totalPlays":0,"totalMinutes":0,"activeDays":4})"), {K::Empty}, "both 0"},
      {J(R"({"totalPlays":"12"})"), {K::Empty}, "a text is no number"},
      {J(R"({"totalPlays":0,"totalMinutes":12})"), {K::Intro, K::ListeningTime, K::Summary}, "minutes alone"},
      {doc(""), {K::Intro, K::ListeningTime, K::Summary}, "the smallest list"},
      {doc(R"(,"firstTrack":{},"activeDays":3)"), {K::Intro, K::FirstTrack, K::ListeningTime, K::Calendar, K::Summary}, "first track, calendar"},
      {doc(R"(,"firstTrack":null,"activeDays":0)"), {K::Intro, K::ListeningTime, K::Summary}, "null track, no day"},
      {doc(R"(,"dayparts":{})"), {K::Intro, K::ListeningTime, K::Dayparts, K::Summary}, "peak hour missing"},
      {doc(R"(,"dayparts":{},"peakHour":-1)"), {K::Intro, K::ListeningTime, K::Summary}, "negative peak hour"},
      {doc(R"(,"dayparts":[],"peakHour":20)"), {K::Intro, K::ListeningTime, K::Summary}, "dayparts not an object"},
      {doc(R"(,"eras":[{}])"), {K::Intro, K::ListeningTime, K::Summary}, "one era"},
      {doc(R"(,"eras":[{},{}])"), {K::Intro, K::ListeningTime, K::Eras, K::Summary}, "two eras"},
      {doc(R"(,"discovery":{"newArtists":12,"percent":100})"), {K::Intro, K::ListeningTime, K::Summary}, "all new"},
      {doc(R"(,"discovery":{"newArtists":12,"percent":99.5})"), {K::Intro, K::ListeningTime, K::Discovery, K::Summary}, "some new"},
      {doc(R"(,"discovery":{"newArtists":12})"), {K::Intro, K::ListeningTime, K::Discovery, K::Summary}, "no percent"},
      {doc(R"(,"discovery":{"newArtists":0})"), {K::Intro, K::ListeningTime, K::Summary}, "none new"},
      {doc(R"(,"aura":{"moods":[{"id":"Focus"},{"id":"fête"},3]})"), {K::Intro, K::ListeningTime, K::Summary}, "unknown moods"},
      {doc(R"(,"aura":{"moods":[{"id":"x"},{"id":"focus","percent":3}]})"), {K::Intro, K::ListeningTime, K::Aura, K::Summary}, "one known mood"},
      {doc(R"(,"status":"libre")"), {K::Intro, K::ListeningTime, K::Status, K::Summary}, "status"},
      {doc(R"(,"status":"Libre")"), {K::Intro, K::ListeningTime, K::Summary}, "capitalised status"},
      {doc(R"(,"status":"inséparables")"), {K::Intro, K::ListeningTime, K::Summary}, "accented status"},
      {doc(R"(,"topTracks":[{},{}])"), {K::Intro, K::ListeningTime, K::TopTrack, K::Summary}, "two tracks"},
      {doc(R"(,"topTracks":[{},{},{}])"), {K::Intro, K::ListeningTime, K::TopTrack, K::TopTracks, K::Summary}, "three tracks"},
      {doc(",\"topTracks\":" + four), {K::Intro, K::ListeningTime, K::Quiz, K::TopTrack, K::TopTracks, K::Summary}, "four tracks"},
      {doc(R"(,"topArtists":[{},{},{}])"), {K::Intro, K::ListeningTime, K::TopArtist, K::Summary}, "no monthly"},
      {doc(R"(,"topArtists":[{},{},{"monthly":[]}])"), {K::Intro, K::ListeningTime, K::TopArtist, K::Race, K::Summary}, "an empty monthly"},
      {doc(R"(,"topArtists":[{"monthly":[]},{}])"), {K::Intro, K::ListeningTime, K::TopArtist, K::Summary}, "two artists"},
  };
  // Vectors are compared whole, so a slide that is missing, repeated or out of place fails the
  // row.
  for (const auto& c : cases) EXPECT_EQ(slides(c.recap), c.want) << c.what;

  // Everything at once, in story order.
  const Json full = doc(R"(,"firstTrack":{"title":"x"},"activeDays":200,"peakHour":21,"dayparts":{},
      "eras":[{},{}],"discovery":{"newArtists":3,"percent":20},"aura":{"moods":[{"id":"soiree"}]},
      "status":"couple","topTracks":)" + four + R"(,"topArtists":[{"monthly":[1]},{},{}])");
  // The order is fixed by the list of slides, not by the order of keys in the document. Quiz comes
  // before TopTrack although both are drawn from the same tracks.
  EXPECT_EQ(slides(full), (std::vector<K>{K::Intro, K::FirstTrack, K::ListeningTime, K::Calendar, K::Dayparts,
                                          K::Eras, K::Discovery, K::Aura, K::Status, K::Quiz, K::TopTrack,
                                          K::TopTracks, K::TopArtist, K::Race, K::Summary}));
}

// The flag picks the wording: true speaks to the listener ("toi", "ton"), false describes the same
// result without addressing anyone. The result is an optional pair of title and sentence.
TEST(RecapStatus, EachCodeInBothWordings) {
  const Json doc = J(R"({"uniqueArtists":1234,"topArtists":[{"artist":"Angèle"},{"artist":"Stromae"}],
      "topArtistSharePercent":42.5,"completionPercent":42,"discovery":{"newArtists":17},
      "totalPlays":1000,"uniqueTracks":300})");
  // Works on a copy, so each code is tried against the same unchanged figures.
  auto with = [&](const char* code) {
    Json d = doc;
    d["status"] = code;
    return d;
  };
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(status(with("libre"), true), (P{"Cœur libre", "1" + NB + "234 artistes, et aucun pour retenir vraiment. Liberté totale."}));
  // This code's sentence addresses nobody, so both wordings must be identical.
  EXPECT_EQ(status(with("libre"), false), status(with("libre"), true));
  EXPECT_EQ(status(with("couple"), true), (P{"En couple", "Angèle et toi, c'est sérieux : 42.5 % de ton temps d'écoute."}));
  EXPECT_EQ(status(with("couple"), false), (P{"En couple", "Avec Angèle, c'est sérieux : 42.5 % du temps d'écoute."}));
  EXPECT_EQ(status(with("triangle"), true), (P{"Triangle amoureux", "Ton cœur a balancé toute l'année entre Angèle et Stromae."}));
  EXPECT_EQ(status(with("triangle"), false), (P{"Triangle amoureux", "Un cœur qui a balancé toute l'année entre Angèle et Stromae."}));
  EXPECT_EQ(status(with("complique"), true), (P{"C'est compliqué", "On zappe, on revient, on zappe encore : 42 % des titres écoutés jusqu'au bout."}));
  EXPECT_EQ(status(with("artichaut"), false), (P{"Cœur d'artichaut", "Un cœur qui s'emballe pour chaque nouveau son : 17 artistes découverts."}));
  // The average is plays over distinct titles: 1000 / 300 = 3.33, shown with one decimal and a
  // comma.
  EXPECT_EQ(status(with("inseparables"), true), (P{"Inséparables", "Quand un titre plaît, impossible de le lâcher : 3,3 écoutes par titre en moyenne."}));

  // Missing pieces read as empty or 0.
  EXPECT_EQ(status(J(R"({"status":"triangle","topArtists":[{"artist":"Solo"}]})"), true)->second,
            "Ton cœur a balancé toute l'année entre Solo et .");
  // An entry that is not an object gives an empty name, and the absent share reads as 0. The
  // sentence is still built instead of the whole status being withheld.
  EXPECT_EQ(status(J(R"({"status":"couple","topArtists":[5]})"), false)->second,
            "Avec , c'est sérieux : 0 % du temps d'écoute.");
  // With no distinct title the average is given as 0, so 50 plays over 0 never becomes a division.
  EXPECT_EQ(status(J(R"({"status":"inseparables","totalPlays":50,"uniqueTracks":0})"), true)->second,
            "Quand un titre plaît, impossible de le lâcher : 0 écoutes par titre en moyenne.");
  // Codes are matched exactly, without case or accent folding. An unknown, missing or non-text
  // code gives no status at all, which differs from the half-empty sentences above.
  for (const char* bad : {R"({"status":"Libre"})", R"({"status":"compliqué"})", R"({"status":3})", "{}", "[]"})
    EXPECT_FALSE(status(J(bad), true)) << bad;
}

TEST(RecapStatus, MoodsByExactIdentifier) {
  // The lookup may find nothing, so this assertion ends the test before the lines below read
  // through the result.
  ASSERT_TRUE(mood("focus"));
  EXPECT_STREQ(mood("focus")->name, "Concentration");
  EXPECT_EQ(mood("soiree")->color, 0xFF2BD6u);
  EXPECT_STREQ(mood("energie")->name, "Énergie");
  EXPECT_STREQ(mood("detente")->description, "Lent, doux, pour souffler.");
  EXPECT_EQ(mood("melancolie")->color, 0x7B5CFFu);
  for (const char* unknown : {"", "Focus", "soirée", "énergie", "calme"}) EXPECT_FALSE(mood(unknown)) << unknown;
}

// ---- the page, the months, the year

TEST(RecapPage, TheJsonIsCutFromTheRecapDataElement) {
  // The element is found by its literal opening, with the id first and in double quotes. The
  // content runs from the next ">" to the first "</script>" and must be one JSON value with
  // nothing but white space around it. Entities are not decoded, so an escaped object is refused.
  struct Case {
    std::string page;
    std::optional<Json> want;
    const char* what;
  } cases[] = {
      {R"(<script id="recap-data" type="application/json">{"a":1}</script>)", J(R"({"a":1})"), "attributes after the id"},
      {"<p>x</p><script id=\"recap-data\">\n  [1, 2]  \n</script><script>y</script>", J("[1,2]"), "white space, an array"},
      {R"(<script id="recap-data">{"a":1} fin</script>)", std::nullopt, "text after the value"},
      {R"(<script id="recap-data">{&quot;a&quot;:1}</script>)", std::nullopt, "escaped"},
      {R"(<script id='recap-data'>{}</script>)", std::nullopt, "no marker"},
      {R"(<script id="recap-data")", std::nullopt, "no closing bracket"},
      {R"(<script id="recap-data">{"a":1})", std::nullopt, "no end tag"},
      {R"(<script id="recap-data"></script>)", std::nullopt, "nothing inside"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::recap_page_json(c.page), c.want) << c.what;
}

// The month goes in counted from 0 and comes out counted from 1. For (2024, 5, -1) the input is
// June, so the result 5 is May, not an unmoved month; one step forward gives 7, July.
TEST(RecapMonths, StepsWrapAcrossYears) {
  using P = app::MonthPeriod;
  EXPECT_EQ(app::month_step(2025, 0, -1), (P{2024, 12}));
  EXPECT_EQ(app::month_step(2024, 11, +1), (P{2025, 1}));
  EXPECT_EQ(app::month_step(2024, 5, -1), (P{2024, 5}));
  EXPECT_EQ(app::month_step(2024, 5, +1), (P{2024, 7}));
  // The year is not limited at 0: stepping back from its January gives December of year -1.
  EXPECT_EQ(app::month_step(0, 0, -1), (P{-1, 12}));
}

TEST(RecapMonths, TheCalendarYearIsTheUtcOne) {
  const std::int64_t new_year_2026 = 1767225600000ll;  // 2026-01-01 00:00 UTC
  EXPECT_EQ(app::calendar_year(new_year_2026 - 1800000), 2025);  // 00:30 in Paris is still 2025
  EXPECT_EQ(app::calendar_year(new_year_2026), 2026);
  // Five seconds before the epoch lies in 1969, yet the answer is 1970: a negative time is not
  // carried back into the earlier year.
  EXPECT_EQ(app::calendar_year(-5000), 1970);
}

}  // namespace

// ---- the monthly recap's and the statistics page's texts

namespace {

// French uses the singular for 0 as well as 1, so "artistes" starts at 2. A change of 0 still
// carries its plus sign.
TEST(MonthRecapTexts, PluralsSignsAndDurations) {
  using namespace ui::recap::month;
  EXPECT_EQ(plays_line(12, 0), "12 titres écoutés jusqu'au bout, 0 artiste");
  EXPECT_EQ(plays_line(12, 1), "12 titres écoutés jusqu'au bout, 1 artiste");
  EXPECT_EQ(plays_line(12, 2), "12 titres écoutés jusqu'au bout, 2 artistes");
  EXPECT_EQ(change_line(0), "+0 % par rapport au mois d'avant");
  EXPECT_EQ(change_line(-12), "-12 % par rapport au mois d'avant");
  // The first number is the count that picks "nouvel artiste" or "nouveaux artistes"; the names
  // come from the list, in its order.
  models::RecapDiscoveries one{1, {{"A", {}, 3}}}, three{3, {{"A", {}, 3}, {"B", {}, 2}, {"C", {}, 1}}};
  EXPECT_EQ(discoveries_line(one), "1 nouvel artiste ce mois-ci, dont A.");
  EXPECT_EQ(discoveries_line(three), "3 nouveaux artistes ce mois-ci, dont A, B, C.");
  // The pair is day of the month, then minutes. Only day 1 takes "er", and the month's capital is
  // lowered because it stands inside the sentence.
  EXPECT_EQ(busiest_line({1, 125}, "Mars"), "Ton jour le plus musical : le 1er mars, 2 h 05 d'écoute.");
  EXPECT_EQ(busiest_line({14, 120}, "Février"), "Ton jour le plus musical : le 14 février, 2 h d'écoute.");
  EXPECT_EQ(busiest_line({3, 45}, "Mars"), "Ton jour le plus musical : le 3 mars, 45 min d'écoute.");
  models::MonthRecap r;
  r.monthName = "Août";
  r.year = 2025;
  EXPECT_EQ(not_eligible_line(r), "Pas assez d'écoutes en août 2025 pour un récap. Il en faut au moins cinq.");
}

// Here minutes after an hour are neither padded nor stripped of their unit: 61 gives "1 h 1 min",
// where the recap's label gives "1 h 01". Captions show the play count when there is one and
// otherwise turn the milliseconds into a duration: 7200000 is 120 minutes, "2 h".
TEST(StatsTexts, DurationsCaptionsAndBars) {
  using namespace ui::stats;
  EXPECT_EQ(duration(59), "59 min");
  EXPECT_EQ(duration(60), "1 h");
  EXPECT_EQ(duration(61), "1 h 1 min");
  EXPECT_EQ(track_caption(0, 90000), "2 min");  // 1.5 minutes rounds up
  EXPECT_EQ(track_caption(3, 90000), "3×");
  EXPECT_EQ(artist_caption(1, 0), "1 lecture");
  EXPECT_EQ(artist_caption(2, 0), "2 lectures");
  EXPECT_EQ(artist_caption(0, 7200000), "2 h");
  // The height is not simply 94 times the ratio: a full bar gives 94, but a half gives 55, not 47.
  // Small values stop at 3.3, so an empty bar stays visible, and a maximum of 0 gives that same
  // floor.
  EXPECT_FLOAT_EQ(bar_height(50, 50), 94);
  EXPECT_FLOAT_EQ(bar_height(0, 50), 3.3f);
  EXPECT_FLOAT_EQ(bar_height(1, 1000), 3.3f);
  EXPECT_FLOAT_EQ(bar_height(25, 50), 55);
  EXPECT_FLOAT_EQ(bar_height(0, 0), 3.3f);
}

}  // namespace
