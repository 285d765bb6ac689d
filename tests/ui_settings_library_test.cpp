// The settings page's library cards driven through a headless context against a loopback
// service: the platform import's three screens (running, waiting or listed, idle) and its
// picker, the library cleanup with its short-lived undo, the data transfer buttons, and the
// music archive card's display condition, its three states and their texts; and the playlist
// menu's repair row.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/test_server.hpp"
#include "support/settings_view.hpp"
#include "ui/css.hpp"
#include "ui/lists.hpp"
#include "ui/settings.hpp"

using namespace testing_support;
using imports::ImportPlatform;
using imports::PlatformPlaylist;
using ui::Id;
using ui::Rect;

namespace {

// ---- The archive's texts ----------------------------------------------------------------------

TEST(ArchiveTexts, ReadyAndProgressLines) {
  const std::int64_t now = 1'700'000'000'000;
  auto job = [](std::string status, std::uint64_t total, std::uint64_t done, std::uint64_t skipped,
                std::int64_t expires, std::uint64_t position = 0, std::string format = "mp3") {
    return models::LibraryExport{std::move(format), std::move(status), total, done, skipped, 5u << 20, std::nullopt,
                                 expires, position};
  };
  const std::pair<models::LibraryExport, const char*> ready[] = {
      // More skipped than done: the count is 0, singular; both skipped words plural.
      {job("done", 8, 3, 5, 0), "Archive prête : 0 titre en MP3, 5 Mo. 5 titres introuvables."},
      {job("done", 4, 4, 1, 0, 0, "opus"), "Archive prête : 3 titres en Opus, 5 Mo. 1 titre introuvable."},
      {job("done", 4, 4, 2, 0, 0, "OPUS"), "Archive prête : 2 titres en MP3, 5 Mo. 2 titres introuvables."},
      // 90 minutes left shows 2 hours; an instant already past says nothing of it.
      {job("done", 1, 1, 0, now + 90 * 60'000), "Archive prête : 1 titre en MP3, 5 Mo. Disponible encore 2 h."},
      {job("done", 1, 1, 0, now + 3'600'000), "Archive prête : 1 titre en MP3, 5 Mo. Disponible encore 1 h."},
      {job("done", 1, 1, 0, now), "Archive prête : 1 titre en MP3, 5 Mo."},
  };
  for (const auto& [j, text] : ready) EXPECT_EQ(ui::settings::archive_ready_text(j, now), text);

  const std::pair<models::LibraryExport, const char*> progress[] = {
      {job("queued", 0, 0, 0, 0, 1), "En attente. Vous pouvez fermer l'application."},
      {job("queued", 0, 0, 0, 0, 0), "En attente. Vous pouvez fermer l'application."},
      {job("queued", 0, 0, 0, 0, 2), "En attente (1 archive avant la vôtre). Vous pouvez fermer l'application."},
      {job("queued", 0, 0, 0, 0, 3), "En attente (2 archives avant la vôtre). Vous pouvez fermer l'application."},
      {job("running", 0, 0, 0, 0), "0 titre sur 0, 5 Mo. Vous pouvez fermer l'application."},
      {job("running", 120, 37, 0, 0), "37 titres sur 120, 5 Mo. Vous pouvez fermer l'application."},
  };
  for (const auto& [j, text] : progress) EXPECT_EQ(ui::settings::archive_progress_text(j), text);
}

// ---- The cards ------------------------------------------------------------------------------------

class LibraryCards : public SettingsView {
 public:
  void routes() override {
    srv.on("GET", "/api/library/export", [this](const Request&) { return Reply::json(archive_reply, archive_status); });
  }
  static Id platforms() { return in_card("Importer depuis vos plateformes"); }
  void listed(std::vector<PlatformPlaylist> list) {
    a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::Deezer, std::move(list)};
    frames();
  }
  std::vector<bool> selected() const {
    std::vector<bool> out;
    for (const auto& p : *a->transfers.imports.platform_import->playlists) out.push_back(p.selected);
    return out;
  }

  std::string archive_reply = "null";
  int archive_status = 200;
};

TEST_F(LibraryCards, PlatformCardsAndExportify) {
  srv.on("GET", "/api/deezer/status", Reply::json(R"({"configured":false})"));
  frames();
  ASSERT_TRUE(click(platforms().with("platform").with("Deezer")));
  EXPECT_TRUE(toasted("L'import Deezer n'est pas configuré sur ce serveur"));
  EXPECT_FALSE(a->transfers.imports.platform_import);

  // With no file dialog at all, the Exportify button says what is missing.
  env_.unset("DBUS_SESSION_BUS_ADDRESS");
  env_.set("PATH", "/nonexistent");
  // The cards above this one settle first (their loads asked on the first frames answer), so
  // the button is clicked where it stays.
  ASSERT_TRUE(testing_support::all_answered(*a));
  frames();
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Importer un export Exportify (.csv ou .zip)", "\xEF\x95\xAF"));
  EXPECT_NE(toast().find("Aucune boîte de dialogue de fichiers disponible"), std::string::npos) << toast();
}

TEST_F(LibraryCards, RunningImportShowsOnlyItsProgress) {
  a->transfers.imports.import_progress = imports::ImportProgress{"Playlist 1/4: Route", "[3/10] Titre", 0.4f};
  frames();
  EXPECT_FALSE(rect_of(platforms().with("platform").with("Spotify")));
  EXPECT_FALSE(button("Importer depuis vos plateformes", "Importer un export Exportify (.csv ou .zip)", "\xEF\x95\xAF"));
  EXPECT_FALSE(button("Importer depuis vos plateformes", "Fermer"));
  // Past 1 the bar is full and the import can be closed.
  a->transfers.imports.import_progress->progress = 1.3f;
  frames();
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Fermer"));
  EXPECT_FALSE(a->transfers.imports.import_progress);
  frames();
  EXPECT_TRUE(rect_of(platforms().with("platform").with("Spotify")));
}

TEST_F(LibraryCards, WaitingForTheAuthorisation) {
  a->transfers.imports.platform_import = imports::PlatformImport{ImportPlatform::YouTubeMusic, std::nullopt};
  frames();
  EXPECT_FALSE(rect_of(platforms().with("platform").with("Spotify")));
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Annuler"));
  EXPECT_FALSE(a->transfers.imports.platform_import);
  frames();
  EXPECT_TRUE(rect_of(platforms().with("platform").with("Spotify")));
}

TEST_F(LibraryCards, PickerSelectsAndImports) {
  listed({{"__liked__", "Titres likés", std::nullopt, 150, true},
          {"a,b", "Route 東京 🌙", std::nullopt, 1, true},
          {"c", "Vide", std::nullopt, 0, false}});
  const Id all = platforms().with("all");
  const Id rows = platforms().with("platform-playlists");
  // One unselected: everything gets selected; all selected: everything is cleared.
  ASSERT_TRUE(click(all));
  EXPECT_EQ(selected(), (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(click(all));
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
  // Nothing chosen: the import only says so and keeps the list.
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Importer la sélection", "\xEF\x80\x99"));
  EXPECT_EQ(toast(), "Sélectionnez au moins une playlist");
  ASSERT_TRUE(a->transfers.imports.platform_import);
  ASSERT_TRUE(click(rows.with("pl").with(std::uint64_t{1})));
  ASSERT_TRUE(click(rows.with("pl").with(std::uint64_t{2})));
  ASSERT_TRUE(click(rows.with("pl").with(std::uint64_t{2})));
  EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));

  srv.on("GET", "/api/deezer/import", Reply::text("data: {\"type\":\"done\",\"matched\":1,\"failed\":0,\"total\":1}\n",
                                                  200, "text/event-stream"));
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Importer la sélection", "\xEF\x80\x99"));
  EXPECT_FALSE(a->transfers.imports.platform_import);
  ASSERT_TRUE(a->transfers.imports.import_progress);
  ASSERT_TRUE(until([&] { return !requests("/api/deezer/import").empty(); }));
  EXPECT_EQ(requests("/api/deezer/import").front().query, "playlists=a%2Cb");
  ASSERT_TRUE(drawn_until([&] { return a->transfers.imports.import_progress->progress >= 1; }));
  frames();
  EXPECT_TRUE(button("Importer depuis vos plateformes", "Fermer"));
}

TEST_F(LibraryCards, PickerCancelAndEmptyList) {
  listed({});
  EXPECT_TRUE(rect_of(platforms().with("all")));
  EXPECT_FALSE(rect_of(platforms().with("platform-playlists").with("pl").with(std::uint64_t{0})));
  ASSERT_TRUE(press("Importer depuis vos plateformes", "Annuler"));
  EXPECT_FALSE(a->transfers.imports.platform_import);
}

TEST_F(LibraryCards, CleanupAndItsUndo) {
  srv.on("GET", "/api/library-health", Reply::json(R"({"refs":[],"duplicates":[],"missingCovers":[],"empty":[]})"));
  srv.on("POST", "/api/library-health/repair/undo", Reply::json("{}"));
  frames();
  const char* title = "Nettoyer la bibliothèque";
  EXPECT_FALSE(button(title, "Annuler la réparation", "\xEF\x83\xA2"));
  ASSERT_TRUE(press(title, "Analyser ma bibliothèque", "\xEF\x80\x82"));
  ASSERT_TRUE(a->repair.current);
  EXPECT_TRUE(until([&] { return !requests("/api/library-health").empty(); }));
  a->repair.current.reset();

  // Offered for 10 s after a repair, asking for a repaint within a second so that it leaves
  // by itself.
  a->repair.undo_until = a->now() + std::chrono::seconds(10);
  frames();
  ASSERT_TRUE(button(title, "Annuler la réparation", "\xEF\x83\xA2"));
  (void)ctx.take_repaint_request();
  frame();
  const auto repaint = ctx.take_repaint_request();
  ASSERT_TRUE(repaint);
  EXPECT_LE(*repaint, 1.0);
  clock->advance(std::chrono::seconds(10));
  frames();
  EXPECT_FALSE(button(title, "Annuler la réparation", "\xEF\x83\xA2"));

  a->repair.undo_until = a->now() + std::chrono::seconds(10);
  frames();
  ASSERT_TRUE(press(title, "Annuler la réparation", "\xEF\x83\xA2"));
  EXPECT_FALSE(a->repair.undo_until);
  EXPECT_TRUE(until([&] { return !requests("/api/library-health/repair/undo").empty(); }));
}

TEST_F(LibraryCards, TransferButtonsOpenTheFileDialogs) {
  env_.unset("DBUS_SESSION_BUS_ADDRESS");
  env_.set("PATH", "/nonexistent");
  frames();
  for (auto [label, icon] : {std::pair{"Exporter mes données", "\xEF\x80\x99"}, {"Importer des données", "\xEF\x82\x93"}}) {
    a->toast("");
    ASSERT_TRUE(press("Import / Export", label, icon)) << label;
    EXPECT_NE(toast().find("Aucune boîte de dialogue de fichiers disponible"), std::string::npos) << label;
  }
}

TEST_F(LibraryCards, ArchiveCardFollowsThePoll) {
  const char* title = "Télécharger toute ma musique";
  // Absent until the first poll answered; a 404 keeps it absent.
  archive_status = 404;
  archive_reply = "{}";
  frame();
  EXPECT_FALSE(button(title, "Préparer l'archive", "\xEF\x86\x87"));
  ASSERT_TRUE(drawn_until([&] { return a->transfers.archive.export_polled_at.has_value(); }));
  frames();
  EXPECT_FALSE(a->transfers.archive.archive_offered);
  EXPECT_FALSE(button(title, "Préparer l'archive", "\xEF\x86\x87"));
  EXPECT_EQ(requests("/api/library/export").size(), 1u);
}

TEST_F(LibraryCards, ArchiveStates) {
  const char* title = "Télécharger toute ma musique";
  srv.on("POST", "/api/library/export", [](const Request& r) {
    return Reply::json(R"({"format":")" + body_of(r)["format"].get<std::string>() +
                       R"(","status":"queued","position":3})");
  });
  srv.on("DELETE", "/api/library/export", Reply::json("{}"));
  // Idle with a failed job: the picker, the button and the error line.
  archive_reply = R"({"format":"mp3","status":"failed","error":"disque plein"})";
  ASSERT_TRUE(drawn_until([&] { return a->transfers.archive.archive_offered; }));
  frames();
  ASSERT_TRUE(button(title, "Préparer l'archive", "\xEF\x86\x87"));
  EXPECT_EQ(a->account.export_format, "mp3");
  a->account.export_format = "opus";
  ASSERT_TRUE(press(title, "Préparer l'archive", "\xEF\x86\x87"));
  ASSERT_TRUE(drawn_until([&] { return a->transfers.archive.library_export && a->transfers.archive.library_export->status == "queued"; }));
  EXPECT_EQ(body_of(requests("/api/library/export").back())["format"], "opus");

  // In progress: "Annuler" drops the job at once and deletes it on the service.
  frames();
  EXPECT_FALSE(button(title, "Préparer l'archive", "\xEF\x86\x87"));
  ASSERT_TRUE(click(in_card(title).with("text-btn").with("Annuler")));
  EXPECT_FALSE(a->transfers.archive.library_export);
  ASSERT_TRUE(until([&] {
    for (const auto& r : srv.requests())
      if (r.method == "DELETE" && r.path == "/api/library/export") return true;
    return false;
  }));

  // Ready: the download button and "Supprimer"; while a download runs, only its progress.
  a->transfers.archive.library_export = models::LibraryExport{"mp3", "done", 3, 3, 0, 1 << 20, std::nullopt, 0, 0};
  frames();
  ASSERT_TRUE(button(title, "Télécharger l'archive", "\xEF\x80\x99"));
  EXPECT_TRUE(rect_of(in_card(title).with("text-btn").with("Supprimer")));
  a->transfers.archive.archive_download = 0.25f;
  frames();
  EXPECT_FALSE(button(title, "Télécharger l'archive", "\xEF\x80\x99"));
  EXPECT_FALSE(rect_of(in_card(title).with("text-btn").with("Supprimer")));
  a->transfers.archive.archive_download.reset();
  frames();
  ASSERT_TRUE(click(in_card(title).with("text-btn").with("Supprimer")));
  EXPECT_FALSE(a->transfers.archive.library_export);
}

}  // namespace

// The playlist menu's "Réparer la playlist" starts the same whole-library scan.
class PlaylistMenuRepair : public ViewTest {};

TEST_F(PlaylistMenuRepair, OpensTheRepairTool) {
  srv.on("GET", "/api/library-health", Reply::json(R"({"refs":[],"duplicates":[],"missingCovers":[],"empty":[]})"));
  draw = [this](ui::Context& c) {
    ui::Ui root = c.screen_ui();
    ui::lists::playlist_menu(root, *a, "p1", "Route", "", false, true);
  };
  frames();
  ASSERT_FALSE(a->repair.current);
  ASSERT_TRUE(drawn_whole("Réparer la playlist"));
  ASSERT_TRUE(click_text("Réparer la playlist"));
  ASSERT_TRUE(a->repair.current);
  EXPECT_TRUE(until([&] { return !requests("/api/library-health").empty(); }));
}

// A reply without a token gives no link to copy: the card says the link could not be loaded
// rather than show one that ends in "token=".
TEST_F(LibraryCards, PodcastLinkNeedsAToken) {
  for (const char* token : {"", "pk_4f9a2c7e1b"}) {
    a->account_settings.podcast_token = app::Loadable<std::string>::ready(token);
    frames();
    bool cut_link = false, whole_link = false;
    for (const auto& t : painted(ctx)) {
      cut_link = cut_link || t.text.ends_with("token=");
      whole_link = whole_link || t.text.ends_with("/podcast?token=pk_4f9a2c7e1b");
    }
    EXPECT_FALSE(cut_link) << token;
    EXPECT_EQ(whole_link, *token != 0) << token;
    EXPECT_EQ(text_drawn("Impossible de charger le lien podcast.").has_value(), *token == 0) << token;
  }
}
