// The library tools against a loopback service: the platform import with its linking and its
// progress stream (real server-sent events, in pieces, cut short or refused), the Exportify
// import through a file dialog (a stand-in zenity on PATH, no portal), the data export and
// import, and the library archive's watching and download.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/strictjson.hpp"
#include "base/textutil.hpp"
#include "support/special_files.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using imports::ImportPlatform;
using api::Json;

namespace {

// Gives each test an app, a loopback service and scripted desktop tools. srv is declared before a,
// so the app is destroyed first.
class Imports : public AppEnv {
 protected:
  // The environment, the scripts and the default replies are all set up before make(), so the app
  // never starts with the real desktop tools in reach of its PATH lookup.
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    // File dialogs: no session bus, and a zenity that answers what `answer` holds.
    env_.unset("DBUS_SESSION_BUS_ADDRESS");
    ::mkdir((dir_ / "bin").c_str(), 0755);
    // The test's own directory comes first, so its zenity and xdg-open win; the system directories
    // stay because the zenity script needs cat.
    env_.set("PATH", dir_ / "bin:/usr/bin:/bin");
    // Opening the browser or a folder does nothing here.
    for (const char* tool : {"xdg-open", "zenity"}) {
      const std::string p = dir_ / (std::string("bin/") + tool);
      // The zenity script prints the answer file each time it runs, so a test changes what the
      // next dialog returns with answer() alone, without touching the script.
      write_all(p, tool == std::string("zenity") ? "#!/bin/sh\ncat '" + (dir_ / "answer") + "'\n" : "#!/bin/sh\nexit 0\n");
      ::chmod(p.c_str(), 0755);
    }
    // The file has to exist for cat to read it; empty, it stands for a cancelled dialog.
    answer("");
    // The library and home reloads after an import find empty lists, quietly.
    srv.on_prefix("GET", "/api/", [](const Request&) { return Reply::json("[]"); });
    a = make();
  }
  // One path per line, each ended by a newline, is how several chosen files are given.
  void answer(const std::string& paths) { write_all(dir_ / "answer", paths); }
  std::string toast() const { return a->current_toast() ? a->current_toast()->text : ""; }
  // Waits for the exact text of the current toast. If the same text is already shown it returns at
  // once, so a test that expects it twice has to change the toast in between.
  bool toasted(const std::string& t) { return until(*a, [&] { return toast() == t; }); }
  // Filters by path alone, whatever the method.
  std::vector<Request> sent(const std::string& path) const {
    std::vector<Request> out;
    for (const auto& r : srv.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Sends the body in small pieces with a pause between them, so that lines are cut anywhere. With
  // 17 bytes, a body that opens with a playlist event first delivers data: {"type":"pl and the
  // reader has to join the rest.
  static Reply events(std::string body, std::size_t chunk = 17) {
    Reply r = Reply::text(std::move(body), 200, "text/event-stream");
    r.chunked = true;
    r.chunk = chunk;
    r.chunk_delay_ms = 2;
    return r;
  }
  TestServer srv;
  std::unique_ptr<app::App> a;
};

TEST_F(Imports, PlatformListThenStreamedImport) {
  srv.on("GET", "/api/spotify/whitelist-status", Reply::json(R"({"whitelisted":true})"));
  srv.on("GET", "/api/spotify/playlists",
         Reply::json(R"([{"id":"a,b","name":"Route","totalTracks":12},{"id":42},{"name":"sans id"},"x",{"id":"c","totalTracks":12.0}])"));
  a->connect_platform(ImportPlatform::Spotify);
  ASSERT_TRUE(until(*a, [&] { return a->transfers.imports.platform_import.has_value(); }));
  const auto& list = *a->transfers.imports.platform_import->playlists;
  // Five elements give three playlists: the one without an id and the bare string are skipped.
  ASSERT_EQ(list.size(), 3u);
  // The numeric id becomes text, the absent name becomes "Playlist", the absent count is 0, and
  // the playlist starts selected.
  EXPECT_EQ(list[1], (imports::PlatformPlaylist{"42", "Playlist", std::nullopt, 0, true}));
  // 12.0 is a floating-point number in JSON terms and is not taken as a count.
  EXPECT_EQ(list[2].total_tracks, 0);

  // Leaves "a,b" and "c" selected, which the query checked below depends on.
  a->transfers.imports.platform_import->playlists->at(1).selected = false;
  // Mixes what a reader has to cope with: an event line, a comment, a blank line, "data:" with no
  // space after it, a line ended by CRLF, and an error without a message, which must not end the
  // import.
  srv.on("GET", "/api/spotify/import",
         events("event: progress\n: ping\n\n"
                "data: {\"type\":\"playlist\",\"current\":1,\"total\":4,\"name\":\"Route\"}\n"
                "data:{\"type\":\"error\"}\n"
                "data: {\"type\":\"track\",\"current\":10,\"total\":10,\"track\":\"Titre – Artiste 東京\"}\r\n"
                "data: {\"type\":\"forbidden\",\"playlist\":\"Privée\"}\n"
                "data: {\"type\":\"done\",\"matched\":8,\"failed\":2,\"total\":10}\n"
                "data: {\"type\":\"error\",\"message\":\"after the end\"}\n"));
  a->start_platform_import();
  // Checked before the app is driven again: starting replaces the selection with a progress record
  // at once, without waiting for the service.
  EXPECT_FALSE(a->transfers.imports.platform_import);
  ASSERT_TRUE(a->transfers.imports.import_progress);
  EXPECT_EQ(a->transfers.imports.import_progress->title, "Démarrage de l'import...");
  ASSERT_TRUE(until(*a, [&] { return a->transfers.imports.import_progress && a->transfers.imports.import_progress->progress >= 1; }));
  // The ids are joined with a comma and the result is encoded as a whole, so the comma inside
  // "a,b" and the one that joins it to "c" both become %2C.
  EXPECT_EQ(sent("/api/spotify/import").front().query, "playlists=a%2Cb%2Cc");
  EXPECT_EQ(sent("/api/spotify/import").front().header("accept"), "text/event-stream");
  const auto& p = *a->transfers.imports.import_progress;
  EXPECT_EQ(p.title, "Import terminé !");
  EXPECT_EQ(p.detail, "8 trouvés, 2 non trouvés sur 10 titres");
  EXPECT_EQ(toast(), "Import Spotify : 8 titres importés");
  // The reading stopped at "done": once the stream's job has ended and all it sent is applied,
  // the later error has not arrived.
  ASSERT_TRUE(all_answered(*a));
  EXPECT_TRUE(a->transfers.imports.import_progress);
  a->close_import_progress();
  EXPECT_FALSE(a->transfers.imports.import_progress);
}

TEST_F(Imports, EventsOneByOne) {
  // Set by hand because no import was started; it supplies the name in the final toast.
  a->transfers.imports.source = "Deezer";
  a->on_import_event(Json::parse(R"({"type":"track","current":1,"total":2,"track":"x"})"));
  EXPECT_FALSE(a->transfers.imports.import_progress);  // no record yet: ignored
  // A playlist event creates the record when there is none, whereas the track event before it did
  // not.
  a->on_import_event(Json::parse(R"({"type":"playlist","current":1,"total":4,"name":"Été"})"));
  EXPECT_EQ(a->transfers.imports.import_progress->title, "Playlist 1/4: Été");
  // Playlist 1 of 4 gives 0.075, that is 0.3 × 1/4.
  EXPECT_FLOAT_EQ(a->transfers.imports.import_progress->progress, 0.075f);
  // 20 of 10 would go past the end; the value stops at 0.99, because 1 is what marks a finished
  // import.
  a->on_import_event(Json::parse(R"({"type":"track","current":20,"total":10,"track":"y"})"));
  EXPECT_FLOAT_EQ(a->transfers.imports.import_progress->progress, 0.99f);
  EXPECT_EQ(a->transfers.imports.import_progress->detail, "[20/10] y");
  // An absent total is shown as 0, and a fractional current is printed as it came.
  a->on_import_event(Json::parse(R"({"type":"playlist","current":2.5,"name":"Sans total"})"));
  EXPECT_EQ(a->transfers.imports.import_progress->title, "Playlist 2.5/0: Sans total");
  EXPECT_EQ(a->transfers.imports.import_progress->detail, "[20/10] y");  // kept
  // Counts absent from the event are taken as 0.
  a->on_import_event(Json::parse(R"({"type":"done","matched":1})"));
  EXPECT_EQ(toast(), "Import Deezer : 1 titre importé");
  EXPECT_EQ(a->transfers.imports.import_progress->detail, "1 trouvé, 0 non trouvé sur 0 titre");  // no plural up to 1
  // An error that carries a message removes the record and shows that message, even after "done".
  a->on_import_event(Json::parse(R"({"type":"error","message":"Quota"})"));
  EXPECT_FALSE(a->transfers.imports.import_progress);
  EXPECT_EQ(toast(), "Quota");
  // Not an object, an empty type, a numeric type and an unknown type: none of them creates a
  // record.
  for (const char* ignored : {R"([1])", R"({"type":""})", R"({"type":7})", R"({"type":"other"})"}) {
    a->on_import_event(Json::parse(ignored));
    EXPECT_FALSE(a->transfers.imports.import_progress) << ignored;
  }
}

TEST_F(Imports, RefusedUnlinkedCutAndFailedImports) {
  srv.on("GET", "/api/deezer/status", Reply::json(R"({"configured":false})"));
  a->connect_platform(ImportPlatform::Deezer);
  EXPECT_TRUE(toasted("L'import Deezer n'est pas configuré sur ce serveur"));
  EXPECT_FALSE(a->transfers.imports.platform_import);

  // Not linked yet: the waiting state, polling every 4 s.
  srv.on("GET", "/api/youtube-import/status", Reply::json(R"({"configured":"yes"})"));
  // The status "yes" is not false, so the app goes on to ask for the playlists, and it is this 401
  // that means the account is not linked.
  srv.on("GET", "/api/youtube-import/playlists", Reply::json(R"({"error":"not linked"})", 401));
  a->connect_platform(ImportPlatform::YouTubeMusic);
  ASSERT_TRUE(toasted("Autorisez Onmira sur YouTube Music dans le navigateur : la liste s'affichera ici"));
  ASSERT_TRUE(a->transfers.imports.platform_import);
  // A platform_import whose playlists are unset is the waiting state; a loaded list fills them.
  EXPECT_FALSE(a->transfers.imports.platform_import->playlists);
  a->cancel_platform_import();

  // A stream that ends without "done" ends the progress with an error that can be closed.
  a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::Spotify, {{{"p", "P", std::nullopt}}}};
  // The body stops after one playlist event, as when the connection is lost midway.
  srv.on("GET", "/api/spotify/import", events("data: {\"type\":\"playlist\",\"current\":1,\"total\":2,\"name\":\"P\"}\n"));
  a->start_platform_import();
  // An interrupted import also sets the progress to 1, so the title is what tells it from a
  // finished one.
  ASSERT_TRUE(until(*a, [&] { return a->transfers.imports.import_progress && a->transfers.imports.import_progress->progress >= 1; }));
  EXPECT_EQ(a->transfers.imports.import_progress->title, "Import interrompu");
  a->connect_platform(ImportPlatform::Spotify);  // nothing while a record is shown
  a->close_import_progress();

  a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::Spotify, {{{"p", "P", std::nullopt}}}};
  // Refused before any event is sent: the record is removed and the service's message goes into
  // the toast, unlike the cut stream, which keeps its record.
  srv.on("GET", "/api/spotify/import", Reply::json(R"({"error":"quota"})", 403));
  a->start_platform_import();
  EXPECT_TRUE(toasted("Erreur : quota"));
  EXPECT_FALSE(a->transfers.imports.import_progress);

  // The last member is the selection, here false for the only playlist.
  a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::Spotify, {{{"p", "P", {}, 0, false}}}};
  a->start_platform_import();
  EXPECT_EQ(toast(), "Sélectionnez au moins une playlist");
  // The list stays open so that the user can still choose.
  EXPECT_TRUE(a->transfers.imports.platform_import);

  // The service gone: said as for every request, never in curl's English.
  a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::Spotify, {{{"p", "P", std::nullopt}}}};
  // The server is not started again, so this case has to come last in the test.
  srv.stop();
  a->start_platform_import();
  EXPECT_TRUE(toasted("Erreur : Serveur injoignable (Connection Failed)"));
}

TEST_F(Imports, ExportifyFilesGoUpInOneBody) {
  // The file name decides where the tracks go: "Liked Songs.csv" fills likedTracks, while
  // "road_trip.csv" becomes a playlist named "Road trip".
  write_all(dir_ / "Liked Songs.csv", "Track Name,Artist Name(s),Duration (ms)\nA,B,1000\n");
  write_all(dir_ / "road_trip.csv", "Track Name,Artist Name(s)\nC,D\nE,F\n");
  answer(dir_ / "Liked Songs.csv" + "\n" + dir_ / "road_trip.csv" + "\n");
  srv.on("POST", "/api/spotify/import-json",
         events("data: {\"type\":\"done\",\"matched\":3,\"failed\":0,\"total\":3}\n"
                "data: {\"type\":\"forbidden\",\"message\":\"Encore là\"}\n"));
  a->import_exportify();
  ASSERT_TRUE(until(*a, [&] { return !sent("/api/spotify/import-json").empty(); }));
  // Parsed before comparing, so spacing and key order do not matter. Columns a file does not have
  // give an empty album and a duration of 0.
  EXPECT_EQ(Json::parse(sent("/api/spotify/import-json").front().body),
            Json::parse(R"({"source":"spotify","likedTracks":[{"name":"A","artist":"B","album":"","durationMs":1000.0}],
                            "playlists":[{"name":"Road trip","tracks":[{"name":"C","artist":"D","album":"","durationMs":0.0},
                                                                       {"name":"E","artist":"F","album":"","durationMs":0.0}]}]})"));
  // "done" does not stop this stream: the later event still arrives.
  EXPECT_TRUE(toasted("Encore là"));
  EXPECT_EQ(a->transfers.imports.import_progress->title, "Import terminé !");

  write_all(dir_ / "notes.txt", "x");
  // One unsuitable file refuses the whole selection: road_trip.csv is fine by itself, yet the
  // count of uploads stays at 1.
  answer(dir_ / "road_trip.csv" + "\n" + dir_ / "notes.txt\n");
  a->import_exportify();
  EXPECT_TRUE(toasted("« notes.txt » n'est ni un .csv ni un .zip d'Exportify"));
  EXPECT_EQ(sent("/api/spotify/import-json").size(), 1u);
  std::filesystem::create_directories(dir_ / "Playlists.csv");  // a folder, not an empty file
  answer(dir_ / "road_trip.csv" + "\n" + dir_ / "Playlists.csv\n");
  a->import_exportify();
  EXPECT_TRUE(toasted("Lecture de « Playlists.csv » impossible : un dossier porte ce nom")) << toast();
  EXPECT_EQ(sent("/api/spotify/import-json").size(), 1u);

  // A huge file chosen by mistake is refused by its size, never loaded to learn it.
  ASSERT_TRUE(make_sparse(dir_ / "huge.zip", imports::kZipMaxTotalBytes + 1));
  answer(dir_ / "huge.zip\n");
  // The peak is reset before the baseline is read; otherwise an earlier, higher peak could hide
  // what this import loads.
  reset_peak();
  const std::size_t base = peak_resident();
  a->import_exportify();
  EXPECT_TRUE(toasted("« huge.zip » est trop volumineux (256 Mo au plus)")) << toast();
  // A rise under 64 MiB is far below the size of the file, so it cannot have been read whole into
  // memory.
  EXPECT_LT(peak_rise(base), std::size_t{64} << 20);
  EXPECT_EQ(sent("/api/spotify/import-json").size(), 1u);

  // A refusal with an HTTP status comes with its own toast prefix and leaves no progress record.
  srv.on("POST", "/api/spotify/import-json", Reply::json(R"({"error":"quota"})", 400));
  answer(dir_ / "road_trip.csv" + "\n");
  a->import_exportify();
  EXPECT_TRUE(toasted("Erreur d'import : quota"));
  EXPECT_FALSE(a->transfers.imports.import_progress);
}

TEST_F(Imports, DataExportAndImportThroughTheDialog) {
  srv.on("GET", "/api/export", Reply::json(R"({"playlists":[{"name":"Été"}]})"));
  // The same script answers the save dialog: here the path is the file to write.
  answer(dir_ / "out.json\n");
  a->export_data();
  ASSERT_TRUE(toasted("Données exportées"));
  // The service's compact JSON is written indented by two spaces, with é kept as it is and no
  // newline at the end.
  EXPECT_EQ(read_all(dir_ / "out.json"), "{\n  \"playlists\": [\n    {\n      \"name\": \"Été\"\n    }\n  ]\n}");

  srv.on("POST", "/api/import", Reply::json("{}"));
  // Two values in a row are not one JSON document: the file is refused before any request is made.
  write_all(dir_ / "two.json", "{} {}");
  answer(dir_ / "two.json\n");
  a->import_data();
  ASSERT_TRUE(toasted("Erreur lors de l'import"));
  EXPECT_TRUE(sent("/api/import").empty());
  // Takes the exported file back in, so export and import are checked against each other.
  answer(dir_ / "out.json\n");
  a->import_data();
  ASSERT_TRUE(toasted("Données importées avec succès"));
  EXPECT_EQ(Json::parse(sent("/api/import").front().body), Json::parse(R"({"playlists":[{"name":"Été"}]})"));

  // Past its cap the file is not read, and the toast says why.
  ASSERT_TRUE(make_sparse(dir_ / "huge.json", (std::uint64_t{128} << 20) + 1));
  // The file is one byte over 128 MiB.
  answer(dir_ / "huge.json\n");
  reset_peak();
  const std::size_t base = peak_resident();
  a->import_data();
  ASSERT_TRUE(toasted("Erreur lors de l'import : fichier trop volumineux (128 Mo au plus)")) << toast();
  EXPECT_LT(peak_rise(base), std::size_t{64} << 20);
  EXPECT_EQ(sent("/api/import").size(), 1u);
  // Puts a known toast in place, so that the cancelled dialog can be seen to leave it unchanged.
  a->toast("Données importées avec succès");

  answer("");  // cancelled: nothing at all
  a->export_data();
  EXPECT_EQ(toast(), "Données importées avec succès");
}

// A service that takes one request and keeps of it only its head, its length and its ends, so
// that the process's memory is the client's; it answers {}.
class Sink {
 public:
  // Binds to port 0, so the system picks a free port, which getsockname then reads back. On
  // failure it returns with no thread and port 0. The thread starts last, once the socket is
  // listening.
  Sink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes an accept4 still waiting for a client, so the join can end even if no
  // request came. The socket is closed only after the thread has finished with it.
  ~Sink() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Filled by the serving thread. The reply is written after the last change to them, so a test
  // reads them once the client has reported its answer.
  std::string head, first, last;
  std::size_t length = 0;

 private:
  // Handles a single connection. It gathers the head until the blank line, takes the body's length
  // from it, then passes the body to take() piece by piece without storing it.
  void serve() {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    char buf[65536];
    std::string got;
    // npos means that the head is not complete yet.
    std::size_t want = std::string::npos;
    while (true) {
      const ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      if (want == std::string::npos) {
        got.append(buf, static_cast<std::size_t>(n));
        const auto end = got.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        head = got.substr(0, end);
        // Header names may come in any case, so the search runs on a lowered copy; lowering ASCII
        // keeps the positions valid in head.
        const auto at = textutil::lower_ascii(head).find("content-length: ");
        // 16 is the length of "content-length: "; stoull stops at the end of the digits.
        want = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
        // The read that completed the head may already hold the start of the body.
        take(got.substr(end + 4));
      } else {
        take(std::string(buf, static_cast<std::size_t>(n)));
      }
      // Stops at the announced length: the client may keep the connection open while it waits for
      // the reply, and another read would then block.
      if (length >= want) break;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    (void)!::write(c, reply.data(), reply.size());
    ::close(c);
  }
  void take(const std::string& piece) {
    length += piece.size();
    if (first.size() < 8) first += piece.substr(0, 8 - first.size());
    // Keeps the last 8 bytes of what has arrived. With 8 kept and a piece of 2, max(10, 8) - 8 = 2
    // bytes are dropped from the front; below 8 in total nothing is.
    last = (last + piece).substr(std::max<std::size_t>(last.size() + piece.size(), 8) - 8);
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A file just under the cap of an array of small numbers, whose tree would cost eight times the
// file: the import reads it, sends it whole and stays small.
TEST_F(Imports, DataImportAtItsCapStaysSmall) {
  // 127 MiB is even and the | 1 makes it odd: one bracket plus two-byte pairs always gives an odd
  // length, so the text can hit the size exactly. A size of 5 would give [0,0].
  const std::size_t size = (std::size_t{127} << 20) | 1;  // "[" then "0," pairs, "0]" to close
  {
    // The block frees the text before the memory baseline is taken.
    std::string text;
    text.reserve(size);
    text += '[';
    while (text.size() + 2 < size) text += "0,";
    text += "0]";
    ASSERT_EQ(text.size(), size);
    write_all(dir_ / "big.json", text);
  }
  Sink sink;
  // The app already exists, but the requests it makes from here on go to the new origin.
  env_.set("ONMIRA_ORIGIN", sink.origin());
  answer(dir_ / "big.json\n");
  reset_peak();
  const std::size_t base = peak_resident();
  a->import_data();
  ASSERT_TRUE(toasted("Données importées avec succès")) << toast();
  // Subtracted as doubles, since an unsigned difference would wrap if the peak were below the
  // baseline. A tree of eight times the file would take about 1016 MiB, well over the 500 allowed
  // before scaling.
  EXPECT_LT((static_cast<double>(peak_resident()) - static_cast<double>(base)) / (1 << 20), 500 * kMemoryScale);
  EXPECT_TRUE(sink.head.starts_with("POST /api/import ")) << sink.head;
  EXPECT_NE(textutil::lower_ascii(sink.head).find("content-type: application/json"), std::string::npos) << sink.head;
  EXPECT_EQ(sink.length, size);
  // Together with the length, both ends show that the body arrived from its first byte to its
  // last.
  EXPECT_EQ(sink.first, "[0,0,0,0");
  EXPECT_EQ(sink.last, "0,0,0,0]");
}

// Runs compact_lenient and parse_lenient on the same texts, good and bad. They must agree on what
// is refused, and the compact text must parse back to the same value.
TEST(ImportsText, CompactTextIsTheValueReadWithoutItsTree) {
  // What the service gets is the value parse_lenient reads.
  for (const char* text : {R"( { "b" : [1, -2, 3.50, 1e3, 18446744073709551615], "a": null } )", "[1e400]",
                           R"({"s": "\u00e9t\u00E9 \" \\ \/ \n \u0001", "n": {"x": [[], {}, true, false]}})",
                           R"([0, 1.0e-2, -0, 99999999999999999999999])", "\xEF\xBB\xBF{\"bom\": 1}", "{} {}",
                           "[1,]", "", "\"only\""}) {
    SCOPED_TRACE(text);
    const auto tree = strictjson::parse_lenient(text);
    const auto compact = strictjson::compact_lenient(text);
    ASSERT_EQ(compact.has_value(), !tree.is_discarded());
    if (!compact) continue;
    // Compacting only removes characters, so the result can never outgrow its source.
    EXPECT_LE(compact->size(), std::string_view(text).size());
    EXPECT_EQ(api::Json::parse(*compact), tree);
  }
  // Numbers, escapes and key order stay as written: 2.50 keeps its zero and "b" stays before "a".
  EXPECT_EQ(strictjson::compact_lenient(R"( {"b": [1, 2.50],  "a" : "x\ny"} )"), R"({"b":[1,2.50],"a":"x\ny"})");
  bool too_deep = false;
  // The brackets are balanced, so depth is the only reason to refuse; the flag tells this apart
  // from bad syntax.
  EXPECT_FALSE(strictjson::compact_lenient(std::string(300, '[') + std::string(300, ']'), &too_deep));
  EXPECT_TRUE(too_deep);
}

TEST_F(Imports, ArchiveWatchingAndDownload) {
  // A 404 still counts as a reply: it sets the poll time, but no archive is offered.
  srv.on("GET", "/api/library/export", Reply::json("{}", 404));
  a->poll_library_export();  // the first call fetches even with nothing known
  ASSERT_TRUE(until(*a, [&] { return a->transfers.archive.export_polled_at.has_value(); }));
  EXPECT_FALSE(a->transfers.archive.archive_offered);

  srv.on("POST", "/api/library/export", Reply::json(R"({"format":"mp3","status":"running","total":10,"done":2})"));
  a->start_library_export("mp3");
  ASSERT_TRUE(until(*a, [&] { return a->transfers.archive.library_export.has_value(); }));
  EXPECT_TRUE(a->transfers.archive.archive_offered);
  srv.on("GET", "/api/library/export", Reply::json(R"({"format":"mp3","status":"done","total":10,"done":10})"));
  a->poll_library_export();  // less than 3 s after the last reply: no request
  // No request is in flight, which shows that the call returned without asking.
  EXPECT_FALSE(a->transfers.archive.export_busy);
  *a->transfers.archive.export_polled_at -= std::chrono::milliseconds(3001);
  // The stored time was moved back by 3001 ms, just past the 3 s limit, so the test does not have
  // to sleep.
  a->poll_library_export();
  // The toast comes from the change seen between two replies: running before, done now.
  EXPECT_TRUE(toasted("Ta musique est prête à télécharger"));

  // Two downloads on one day: the second takes the next free name; a file there is never replaced.
  const std::string dl = dir_ / "home/Téléchargements";
  ::mkdir((dir_ / "home").c_str(), 0755);
  ::mkdir(dl.c_str(), 0755);
  ::mkdir((dir_ / "config").c_str(), 0755);
  // The downloads folder is read from this file, with $HOME expanded, so its accented name has to
  // survive as well.
  write_all(dir_ / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  srv.on("GET", "/api/library/export/download", Reply::text("PK-archive", 200, "application/zip"));
  a->download_library_export();
  ASSERT_TRUE(toasted("Archive téléchargée dans Téléchargements"));
  // Clears the first message; the second wait expects the same text and would otherwise succeed
  // before the second download ended.
  a->toast("");
  a->download_library_export();
  ASSERT_TRUE(toasted("Archive téléchargée dans Téléchargements"));
  const std::string date = applog::local_date();
  EXPECT_EQ(read_all(dl + "/Onmira-ma-musique-" + date + ".zip"), "PK-archive");
  // The second archive gets " (2)" before the extension, and the first file is still whole.
  EXPECT_EQ(read_all(dl + "/Onmira-ma-musique-" + date + " (2).zip"), "PK-archive");
}

}  // namespace
