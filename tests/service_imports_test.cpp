// Reading what imports bring in: Exportify's CSV files (columns in any language, quoting,
// the header-less layout, artists, durations), their file names, ZIP archives made here with
// stored and deflated entries and with entries over the bounds, and the event lines of a
// server-sent stream cut into arbitrary pieces.
#include <gtest/gtest.h>

#include "service/account.hpp"
#include "service/imports.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
using imports::Json;

namespace {

// A refused file is reported here as a failure and becomes an empty list, so a caller's size
// assertion stops the test before it indexes into nothing.
std::vector<Json> tracks(std::string_view csv) {
  auto r = imports::exportify_tracks(csv);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? r.value() : std::vector<Json>{};
}

TEST(Exportify, HeadersInAnyLanguageAndTheHeaderlessLayout) {
  // The byte order mark and the spaces around the first header must go before the names are
  // compared, or "Track Name" would not be found.
  auto en = tracks("\xEF\xBB\xBF  Track Name ,Artist Name(s),Album Name,Duration (ms)\nSong,A,Alb,215000\n");
  ASSERT_EQ(en.size(), 1u);
  EXPECT_EQ(en[0], Json::parse(R"({"name":"Song","artist":"A","album":"Alb","durationMs":215000.0})"));
  auto fr = tracks("Spotify ID,Nom du titre,Nom(s) de l'artiste,Durée du titre (ms)\nx,Titre,Artiste,abc\n");
  ASSERT_EQ(fr.size(), 1u);
  EXPECT_EQ(fr[0]["name"], "Titre");
  EXPECT_EQ(fr[0]["album"], "");
  // A duration that is not a number becomes 0, and the missing album column an empty text; neither
  // costs the track.
  EXPECT_EQ(fr[0]["durationMs"], 0.0);
  auto ja = tracks("トラック名,アーティスト名\n曲,歌手\n");
  ASSERT_EQ(ja.size(), 1u);
  EXPECT_EQ(ja[0]["artist"], "歌手");
  // An unknown language: the fixed columns when the data rows start with a Spotify URI.
  const std::string row = "spotify:track:1,Titre,x,Artiste,x,Album,x,x,x,x,x,x,inf";
  // Without a known header the columns go by position, counted from 0: name 1, artist 3, album 5
  // and duration 12.
  auto fixed = tracks("a,b,c,d,e,f,g,h,i,j,k,l,m\n" + row + "\n");
  ASSERT_EQ(fixed.size(), 1u);
  // "inf" does read as a number, but JSON cannot hold infinity, so the duration is null here and
  // not 0 as for "abc".
  EXPECT_EQ(fixed[0], Json::parse(R"({"name":"Titre","artist":"Artiste","album":"Album","durationMs":null})"));
  auto refused = imports::exportify_tracks("a,b,c\nnot-a-uri,b,c\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ce fichier ne ressemble pas à un export Exportify");
  EXPECT_TRUE(tracks("Track Name,Artist Name(s)\n").empty());  // a header only: no tracks, no error
}

TEST(Exportify, QuotingRowsAndArtists) {
  // The rows end in turn with CR, CRLF and LF. Quotes in the middle of a field also protect
  // commas, so ab"c,d"e is the single field abc,de.
  auto t = tracks("Track Name,Artist Name(s),Album Name\r"
                  "ab\"c,d\"e,\"Un, Deux, Trois\\, Quatre\",\"L'album \"\"live\"\"\"\r\n"
                  "\n,,,\n"
                  ",Sans titre\n"
                  "\"Deux\nlignes\",B\n"
                  "Court\n");
  // The blank line, the row of bare commas and the row without a title are dropped, which leaves
  // three tracks.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]["name"], "abc,de");
  // A backslash before a comma is an escape inside an artist name and is removed from the result.
  EXPECT_EQ(t[0]["artist"], "Un, Deux, Trois, Quatre");
  EXPECT_EQ(t[0]["album"], "L'album \"live\"");
  EXPECT_EQ(t[1]["name"], "Deux\nlignes");
  // A row with fewer fields than the header is kept, and the absent ones take their defaults.
  EXPECT_EQ(t[2], Json::parse(R"({"name":"Court","artist":"","album":"","durationMs":0.0})"));
}

TEST(Exportify, FileNames) {
  // Underscores, repeated spaces, ASCII case, a folder with either slash, a copy number such as
  // (2) and endings such as "-videos" do not hide a liked-songs export.
  for (const char* liked : {"Liked_Songs.csv", "liked songs (2).csv", "Titres_likés.csv", "Titres aimés.CSV",
                            "Liked Songs-videos.csv", "export/sub\\Your Liked Songs.csv", "titres  likés   spotify.csv"})
    EXPECT_TRUE(imports::is_liked_export(liked)) << liked;
  // The near misses: a mixed-case extension, a capital É that is not lowered, and a bracket that
  // holds more than a number.
  for (const char* other : {"Liked Songs.Csv", "TITRES LIKÉS.csv", "Liked Songs (v2).csv", "road trip.csv"})
    EXPECT_FALSE(imports::is_liked_export(other)) << other;
  EXPECT_EQ(imports::playlist_name("export/my_road_trip.csv"), "My road trip");
  EXPECT_EQ(imports::playlist_name(".csv"), "Playlist importée");
  // The first letter is raised even when it is not ASCII: é becomes É.
  EXPECT_EQ(imports::playlist_name("été_2024.CSV"), "Été 2024");
  EXPECT_EQ(account::file_name("/home/u/Exports/a.csv"), "a.csv");
  // A path that ends in a slash or in ".." names no file, so the result is empty.
  EXPECT_EQ(account::file_name("/"), "");
  EXPECT_EQ(account::file_name("/tmp/.."), "");
}

TEST(Exportify, BodyAndItsAnnouncement) {
  // The declarators are initialised from left to right, so road and one copy a liked that already
  // holds the header line.
  std::string liked = "Track Name,Artist Name(s)\n", road = liked, one = liked;
  for (int i = 0; i < 150; ++i) liked += "L" + std::to_string(i) + ",A\n";
  for (int i = 0; i < 100; ++i) road += "R" + std::to_string(i) + ",A\n";
  for (int i = 0; i < 70; ++i) one += "O" + std::to_string(i) + ",A\n";
  auto b = imports::exportify_body({{"Liked Songs.csv", liked}, {"road_trip.csv", road}, {"x/Été.csv", one}});
  ASSERT_TRUE(b);
  // The liked file is counted apart from the two playlists: 150 liked tracks and 100 + 70 others
  // make 320.
  EXPECT_EQ(b->announce, "2 playlists et 150 titres likés trouvés, 320 titres en tout : import lancé");
  EXPECT_EQ(b->body["source"], "spotify");
  EXPECT_EQ(b->body["likedTracks"].size(), 150u);
  // Playlists keep the order of the input files, and the name comes from the file name without its
  // folder.
  EXPECT_EQ(b->body["playlists"][1]["name"], "Été");
  auto single = imports::exportify_body({{"a.csv", "Track Name,Artist Name(s)\nT,A\n"}});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->announce, "1 playlist trouvé, 1 titres en tout : import lancé");
  // exportify_tracks accepts a file with just a header, but an import without a single track is
  // refused.
  auto none = imports::exportify_body({{"a.csv", "Track Name,Artist Name(s)\n"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Aucun titre trouvé dans ce fichier");
}

// ZIP archives made by Python's zipfile in a temporary folder.
class Zip : public TestEnv {
 protected:
  // Pastes the body between the opening and closing of the archive. The close is needed because it
  // writes the central directory, and the path travels as an argument so it needs no Python
  // quoting. Each call overwrites the same a.zip.
  std::string make(const std::string& body) {
    const std::string path = dir_ / "a.zip";
    auto r = run_program({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n" + body + "\nz.close()\n", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_all(path);
  }
};

TEST_F(Zip, StoredAndDeflatedCsvEntriesWithFoldersAndAComment) {
  auto data = make(
      "z.writestr('export/Liked Songs.csv','Track Name,Artist Name(s)\\nA,B\\n',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('readme.txt','x')\n"
      "z.writestr('road.CSV','Track Name,Artist Name(s)\\nC,D\\n',zipfile.ZIP_STORED)\n"
      "z.comment=b'Exportify'");
  auto r = imports::zip_csvs(data);
  ASSERT_TRUE(r) << r.error();
  // readme.txt is skipped, while .CSV in capitals counts. The archive comment comes last in the
  // data, so the end record is not simply the final 22 bytes and has to be searched for.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].first, "export/Liked Songs.csv");
  EXPECT_EQ((*r)[0].second, "Track Name,Artist Name(s)\nA,B\n");
  EXPECT_EQ((*r)[1].first, "road.CSV");
}

TEST_F(Zip, BrokenAndOversizedArchivesAreRefusedWhole) {
  // Each body goes just past one bound: 65 MiB against 64 per entry, 1,001 entries against 1,000,
  // and five entries of 60 MiB, each allowed alone but 300 MiB together against 256.
  struct Case {
    const char* what;
    std::string body;
    const char* error;
  } cases[] = {
      {"another method", "z.writestr('a.csv','x'*100,zipfile.ZIP_BZIP2)",
       "Archive compressée d'une façon inconnue : importez les fichiers .csv un par un"},
      {"a bomb: 65 MiB of zeros in one entry", "z.writestr('ok.csv','a,b\\n');z.writestr('bomb.csv',b'0'*(65<<20),zipfile.ZIP_DEFLATED)",
       "Fichier trop volumineux dans l'archive .zip (64 Mo au plus) : bomb.csv"},
      {"300 MiB in all", "[z.writestr('p%d.csv'%i,b'0'*(60<<20),zipfile.ZIP_DEFLATED) for i in range(5)]",
       "Archive .zip trop volumineuse une fois décompressée (256 Mo au plus)"},
      {"1,001 entries", "[z.writestr('p%d.csv'%i,'') for i in range(1001)]", "Archive .zip trop grande : plus de 1000 fichiers"},
  };
  for (const auto& c : cases) {
    auto r = imports::zip_csvs(make(c.body));
    // The bomb archive also holds a readable ok.csv, yet no partial list comes back.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  auto good = make("z.writestr('a.csv','Track Name,Artist Name(s)\\n'+'T,A\\n'*50,zipfile.ZIP_DEFLATED)");
  // The cuts fall inside the end record, in the middle of the archive, and at 21 bytes, one less
  // than the shortest possible end record.
  for (std::size_t cut : {good.size() - 10, good.size() / 2, std::size_t{21}}) {
    auto r = imports::zip_csvs(std::string_view(good).substr(0, cut));
    ASSERT_FALSE(r) << cut;
    EXPECT_EQ(r.error(), "Archive .zip illisible");
  }
}

TEST(EventLines, DataLinesInAnyPiecesAndTheStop) {
  const std::string stream =
      "event: progress\n: comment\n\ndata:{\"type\":\"x\"}\ndata: {\"type\":\"playlist\",\"current\":1}\r\n"
      "data: not json\ndata: {\"type\":\"done\"}\ndata: {\"type\":\"after\"}\n";
  // One byte at a time splits every line, 7 splits at odd places, and the full size brings several
  // lines in one call; all must give the same events.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    imports::EventLines lines;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < stream.size(); at += piece)
      if (!lines.feed(std::string_view(stream).substr(at, piece), [&](Json v) {
            // The event is stored before the callback asks to stop, so "done" is in the list and
            // "after" is not. The "data:" line without a space and the one that is not JSON are
            // passed over.
            got.push_back(v["type"]);
            return v["type"] != "done";
          }))
        break;
    EXPECT_EQ(got, (std::vector<std::string>{"playlist", "done"})) << piece;
  }
  imports::EventLines bad;
  std::vector<std::string> got;
  bad.feed("data: {\"type\":\"a\"}\n\xff\xfe\ndata: {\"type\":\"b\"}\n", [&](Json v) {
    got.push_back(v["type"]);
    return true;
  });
  EXPECT_EQ(got, std::vector<std::string>{"a"});  // reading stops at a line that is not UTF-8

  // A stream that never ends its line stops once the line passes the reply cap.
  imports::EventLines endless;
  // Spaces after an opened bracket are valid but unfinished JSON, and no newline ever comes, so
  // the pieces can only pile up in the buffer.
  const std::string mib(1u << 20, ' ');
  std::size_t fed = 0;
  while (endless.feed(fed == 0 ? "data: [" + mib : mib, [](Json) { return true; })) {
    fed += mib.size();
    // Bounds the loop from above, so a reader without a cap fails here instead of filling the
    // memory. The check after the loop catches one that stops more than 1 MiB too early.
    ASSERT_LE(fed, api::kJsonCap + mib.size());
  }
  EXPECT_GE(fed, api::kJsonCap - mib.size());
}

}  // namespace
