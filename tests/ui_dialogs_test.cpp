// The modal dialogs driven through a headless context: the question dialog's outcomes, each
// playlist, folder and queue dialog reaching its action with trimmed texts (the requests the
// actions send to a loopback service), the playlist picker's list and foot row, the versions
// picker, and the changelog window's closing rules and content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <tuple>

#include "app/app.hpp"
#include "service/account.hpp"
#include "support/account_modals.hpp"
#include "support/test_app.hpp"
#include "support/view_test.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"
#include "ui/gui/probe.hpp"
#include "ui/kit/modal.hpp"
#include "ui/settings.hpp"

using namespace testing_support;
using ui::Key;
using ui::Rect;
using ui::Vec2;
using ui::dialogs::AskOutcome;

namespace {

// Only the id, title and artist are set; the other fields keep the model's defaults. The default
// artist serves the tests that don't look at it.
models::Track track(std::string id, std::string title, std::string artist = "Léa") {
  models::Track t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artist = std::move(artist);
  return t;
}

// The role has no default because its absence means something: offered_playlists accepts a
// playlist with no role and refuses one whose role is an empty string, so each caller picks one.
// An argument of {} means no role.
models::Playlist playlist(std::string id, std::string name, std::optional<std::string> role) {
  models::Playlist p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.viewerRole = std::move(role);
  return p;
}

// Public, as the case tables below drive the fixture through a Dialogs& from test classes derived
// from it. A test swaps what the frames show by assigning `draw`; the helpers then find the dialog
// by its id and click points worked out from its rectangle.
class Dialogs : public ViewTest {
 public:
  Dialogs() { screen = {1000, 800}; }
  // Gives each API call an answer so that the actions can run to their end. Only the exact path of
  // a playlist creation gets an id back; adding tracks under /api/playlists/p4 gets the empty
  // object like the rest.
  void routes() override {
    for (const char* m : {"GET", "POST", "PUT", "DELETE"})
      srv.on_prefix(m, "/api/", [](const Request& r) {
        return Reply::json(r.method == "POST" && r.path == "/api/playlists" ? R"({"id":"new"})" : "{}");
      });
  }
  void SetUp() override {
    ViewTest::SetUp();
    // The app is looked up through `this` at each draw, not captured, so a test may replace `a`
    // and go on drawing the new one.
    draw = [this](ui::Context& c) { ui::dialogs::show(c, *a); };
  }

  // Hides the base's overload, hence the qualified call. A dialog that was not drawn gives an
  // empty rectangle instead of a failure, and points derived from it then land near the origin.
  Rect rect_of(const char* id) const { return ViewTest::rect_of(ui::Id::of(id)).value_or(Rect()); }
  // The foot row's confirming button and "Annuler", from the frame's bottom-right corner.
  Vec2 confirm_at(const char* id) const { return rect_of(id).max - Vec2(30, 30); }
  // Finds "Annuler" by measuring the confirming button to its right. With a frame ending at (700,
  // 500) and a confirm pill of 100 by 40, x is 700 - 24 - 100 - 12 - 6 = 558, a few points inside
  // the cancel pill, and y is 500 - 24 - 20 = 456, the middle of the row.
  Vec2 cancel_at(const char* id, const std::string& confirm) {
    ui::css::Btn b;
    b.label = confirm;
    // Padding and text size must match those of the pill the dialog draws: the measured width
    // decides how far left the point goes.
    b.pad = {32, 10};
    b.size = 14;
    ui::Ui u = ctx.screen_ui();
    const Vec2 s = b.measure(u);
    const Rect r = rect_of(id);
    return {r.max.x - 24 - s.x - 12 - 6, r.max.y - 24 - s.y / 2};
  }
  // Ticks until a request of this method and path arrived; its body, or empty.
  std::string sent(const std::string& method, const std::string& path) {
    auto body = sent_body(*a, srv, method, path);
    // EXPECT, since gtest's fatal assertions only work in functions returning void. After a
    // missing request the caller goes on with an empty body.
    EXPECT_TRUE(body) << method << " " << path;
    return body.value_or("");
  }
};

// The question reports its answer through the return value of `ask` and leaves closing to its
// caller. A click on the backdrop is no answer here, unlike in the changelog window.
TEST_F(Dialogs, AskOutcomesByButtonKeyAndBackdrop) {
  struct Case {
    const char* what;
    std::function<void(Dialogs&)> act;
    AskOutcome want;
  } cases[] = {
      {"nothing", [](Dialogs& t) { t.frame(); }, AskOutcome::Open},
      {"a click on the backdrop", [](Dialogs& t) { t.click({5, 5}); }, AskOutcome::Open},
      {"confirm", [](Dialogs& t) { t.click(t.confirm_at("q")); }, AskOutcome::Confirm},
      {"Annuler", [](Dialogs& t) { t.click(t.cancel_at("q", "Créer")); }, AskOutcome::Cancel},
      {"Escape", [](Dialogs& t) { t.press(Key::Escape); }, AskOutcome::Cancel},
      {"Enter in the field", [](Dialogs& t) { t.type("x"), t.press(Key::Enter); }, AskOutcome::Confirm},
  };
  for (const auto& c : cases) {
    // Fresh for each case: the typed "x" and the last answer must not carry over to the next one.
    std::string value;
    AskOutcome got = AskOutcome::Open;
    draw = [&](ui::Context&) {
      ui::dialogs::AskDialog d{{{"", "Nom", &value}}, "Titre", "", "Créer"};
      AskOutcome o = ui::dialogs::ask(ctx, a->appearance.palette, "q", d);
      // `ask` is called once per drawn frame and an input helper may draw several, so the answer
      // is kept when seen; a later frame returning Open must not erase it.
      if (o != AskOutcome::Open) got = o;
    };
    frames();  // measured, the field focused
    c.act(*this);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// Enter on a text of blanks only must neither close the dialog nor create a playlist.
TEST_F(Dialogs, NewPlaylistTrimsTheNameAndKeepsABlankOneOpen) {
  a->dialogs.new_playlist = app::NewPlaylist{};
  frames();
  type("   ");
  press(Key::Enter);
  EXPECT_TRUE(a->dialogs.new_playlist) << "a blank name stays open";
  frame();
  // Typed after whatever the field still holds. Should the three blanks remain, trimming removes
  // them along with these, so the expected name is the same.
  type("  Soirée  ");
  press(Key::Enter);
  EXPECT_FALSE(a->dialogs.new_playlist);
  EXPECT_EQ(api::Json::parse(sent("POST", "/api/playlists"))["name"], "Soirée");
}

// Each dialog confirmed with its button: the action runs with the dialog's texts, trimmed where
// the dialog trims them, and the dialog closes.
TEST_F(Dialogs, EachDialogConfirmsWithItsAction) {
  // State shared by all the rows: the queue that "save-queue" saves, and the folder "f1" that
  // "rename-folder" renames and that "new-folder" adds to.
  a->playback.queue = {track("q1", "Un")};
  a->playback.queue_index = 0;
  a->library.folders = {{"f1", "Ancien", {}, false}};
  // `id` finds the dialog's frame and names the row in failures. `check` receives the parsed body
  // of the first request matching `method` and `path` that the confirm button caused.
  struct Case {
    const char* id;
    const char* confirm;
    std::function<void(app::App&)> open;
    std::function<bool(const app::App&)> is_open;
    const char* method;
    const char* path;
    std::function<void(const api::Json&)> check;
  } cases[] = {
      {"rename-playlist", "Enregistrer",
       [](app::App& x) { x.dialogs.rename_playlist = app::RenamePlaylist{"p1", " Neuf "}; },
       [](const app::App& x) { return x.dialogs.rename_playlist.has_value(); }, "PUT", "/api/playlists/p1",
       [](const api::Json& b) { EXPECT_EQ(b["name"], "Neuf"); }},
      {"edit-playlist", "Enregistrer",
       [](app::App& x) { x.dialogs.edit_playlist = app::EditPlaylist{"p2", " Nom ", "  "}; },
       [](const app::App& x) { return x.dialogs.edit_playlist.has_value(); }, "PUT", "/api/playlists/p2",
       [](const api::Json& b) {
         EXPECT_EQ(b["name"], "Nom");
         // A description of two blanks goes out as an empty string, still present in the body, so
         // an edit can clear the old one.
         EXPECT_EQ(b["description"], "");
       }},
      {"delete-playlist", "Supprimer",
       [](app::App& x) { x.dialogs.delete_playlist = app::DeletePlaylist{playlist("p3", "Vieille", "owner")}; },
       [](const app::App& x) { return x.dialogs.delete_playlist.has_value(); }, "DELETE", "/api/playlists/p3",
       [](const api::Json&) {}},
      {"duplicate-track", "Ajouter quand même",
       [](app::App& x) { x.dialogs.duplicate = app::DuplicateTrack{playlist("p4", "Route", {}), track("t4", "")}; },
       [](const app::App& x) { return x.dialogs.duplicate.has_value(); }, "POST", "/api/playlists/p4/tracks",
       [](const api::Json& b) { EXPECT_EQ(b["id"], "t4"); }},
      {"save-queue", "Enregistrer",
       [](app::App& x) { x.dialogs.save_queue = app::SaveQueue{"  File du jour "}; },
       [](const app::App& x) { return x.dialogs.save_queue.has_value(); }, "POST", "/api/playlists",
       [](const api::Json& b) { EXPECT_EQ(b["name"], "File du jour"); }},
      {"new-folder", "Créer",
       [](app::App& x) { x.dialogs.new_folder = app::NewFolder{" Rock ", "p5"}; },
       [](const app::App& x) { return x.dialogs.new_folder.has_value(); }, "PUT", "/api/settings",
       [](const api::Json& b) {
         // The whole folder list is sent, not only the change: "Ancien" stays at index 0 and the
         // new folder follows it, holding the playlist the dialog was opened for. The count of 2
         // relies on no earlier row adding a folder.
         const auto& f = b["playlistFolders"];
         // A failure leaves this lambda only, before f[1] is read out of range; the loop goes on
         // with the next dialog.
         ASSERT_EQ(f.size(), 2u);
         EXPECT_EQ(f[1]["name"], "Rock");
         EXPECT_EQ(f[1]["playlistIds"], api::Json::array({"p5"}));
       }},
      {"rename-folder", "Enregistrer",
       [](app::App& x) { x.dialogs.rename_folder = app::RenameFolder{"f1", " Jazz "}; },
       [](const app::App& x) { return x.dialogs.rename_folder.has_value(); }, "PUT", "/api/settings",
       [](const api::Json& b) { EXPECT_EQ(b["playlistFolders"][0]["name"], "Jazz"); }},
  };
  for (const auto& c : cases) {
    // Rows share paths: "new-folder" and "rename-folder" both PUT /api/settings, and "save-queue"
    // posts to a path others could use. Without this, a row could be checked against an earlier
    // row's body.
    srv.clear();
    c.open(*a);
    frames();
    click(confirm_at(c.id));
    EXPECT_FALSE(c.is_open(*a)) << c.id;
    // Parsed with exceptions off, as a DELETE may carry no body: the empty text then gives a
    // discarded value, which that row's check ignores, where a plain parse would throw.
    c.check(api::Json::parse(sent(c.method, c.path), nullptr, false));
  }
}

// A missing role counts as allowed, and the comparison is exact: "Owner" with a capital and the
// empty role are both refused. The order of the input is kept.
TEST(OfferedPlaylists, RolesThatMayChangeThePlaylist) {
  std::vector<models::Playlist> all = {
      playlist("a", "A", std::nullopt), playlist("b", "B", "owner"), playlist("c", "C", "editor"),
      playlist("d", "D", "collaborator"), playlist("e", "E", "viewer"), playlist("f", "F", ""),
      playlist("g", "G", "Owner")};
  std::vector<std::string> ids;
  for (const auto& p : ui::dialogs::offered_playlists(all)) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(Dialogs, PickerAddsOpensTheDuplicateQuestionOrANewPlaylist) {
  // The first two playlists share their name, so only the id in the request or in the question
  // tells which one was chosen. The first already holds the track, and the third, with a viewer's
  // role, gets no row.
  models::Playlist has = playlist("p1", "Même nom", "owner");
  has.tracks = {track("t1", "Un")};
  a->library.playlists = {has, playlist("p2", "Même nom", std::nullopt), playlist("p3", "Lecture", "viewer")};
  a->dialogs.playlist_picker = app::PlaylistPicker{track("t1", "Un")};
  frames();
  const Rect r = rect_of("playlist-picker");
  // Title (bold 20) and its 20-point gap, then the rows: 60 points and 4 apart.
  ui::Ui u = ctx.screen_ui();
  // From the frame's top: 24 points of padding, the title's line, then the gap.
  const float list_top = r.min.y + 24 + ui::css::line_h(u, ui::FontId::named(20, "bold")) + 20;
  // The second row starts 60 + 4 = 64 points under the first, and 30 more reach its middle.
  const Vec2 second{r.center().x, list_top + 64 + 30};
  click(second);
  EXPECT_FALSE(a->dialogs.playlist_picker);
  EXPECT_EQ(api::Json::parse(sent("POST", "/api/playlists/p2/tracks"))["id"], "t1");

  a->dialogs.playlist_picker = app::PlaylistPicker{track("t1", "Un")};
  frame();
  // The first row's middle. The picker was reopened with the same content, so the top of the list
  // worked out above still holds.
  click({r.center().x, list_top + 30});
  EXPECT_FALSE(a->dialogs.playlist_picker);
  ASSERT_TRUE(a->dialogs.duplicate) << "the first playlist holds the track";
  EXPECT_EQ(a->dialogs.duplicate->playlist.id, "p1");
  // Closed by hand, so that the question does not stay open beside the picker in the next steps.
  a->dialogs.duplicate.reset();

  // "Nouvelle playlist" at the foot row's right end: an empty name dialog, the picker closed.
  a->dialogs.new_playlist = app::NewPlaylist{"ancien"};
  a->dialogs.playlist_picker = app::PlaylistPicker{track("t1", "Un")};
  frames();
  const Rect r2 = rect_of("playlist-picker");
  click({r2.max.x - 24 - 10, r2.max.y - 24 - 10});
  EXPECT_FALSE(a->dialogs.playlist_picker);
  ASSERT_TRUE(a->dialogs.new_playlist);
  // The dialog left with "ancien" must be replaced by a new one, not shown again with its old
  // text.
  EXPECT_EQ(a->dialogs.new_playlist->name, "");

  // Escape closes it; a click on the backdrop does not.
  a->dialogs.new_playlist.reset();
  a->dialogs.playlist_picker = app::PlaylistPicker{track("t1", "Un")};
  frame();
  click({3, 3});
  EXPECT_TRUE(a->dialogs.playlist_picker);
  press(Key::Escape);
  EXPECT_FALSE(a->dialogs.playlist_picker);
}

// Rounding comes before the split into hours, minutes and seconds: 59600 ms becomes 60 s and reads
// "1:00", not "0:60". Half a second goes up, so 3599500 ms is 3600 s and gains an hours part,
// while 3599400 ms stays at "59:59". Negative lengths read as zero.
TEST(VersionDuration, NearestSecond) {
  struct Case {
    std::int64_t ms;
    const char* want;
  } cases[] = {{3599400, "59:59"}, {3599500, "1:00:00"}, {61000, "1:01"}, {59600, "1:00"},
               {0, "0:00"},        {-5, "0:00"},         {36000000, "10:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(models::duration_text(c.ms), c.want) << c.ms;
}

TEST_F(Dialogs, VersionsPickerChoosesAnotherVersionOnly) {
  const models::Track current = track("cur", "Titre");
  // Opens the picker with its list already loaded. The current track is part of that list, which
  // is what lets the test click it.
  auto open = [&] {
    a->dialogs.versions = app::VersionPicker{
        current, app::Loadable<std::vector<models::Track>>::ready({current, track("alt", "Titre (live)")})};
  };
  open();
  frames();
  // The rows by their titles, inside the dialog, the one playing now first.
  const Rect r = rect_of("versions");
  const auto now = text_rect("Titre"), live = text_rect("Titre (live)");
  ASSERT_TRUE(now && live);
  EXPECT_TRUE(r.contains(now->center()) && r.contains(live->center()));
  EXPECT_LT(now->max.y, live->min.y);
  click(now->center());
  EXPECT_TRUE(a->dialogs.versions) << "the version playing now ignores clicks";
  click(live->center());
  EXPECT_FALSE(a->dialogs.versions);
  // The path names the track that was playing, "cur", not the version chosen. The request leaves
  // in the background, hence the wait.
  EXPECT_TRUE(until(*a, [&] { return srv.count("PUT", "/api/versions/cur") > 0; }));

  // While loading, "Fermer" already closes it; Escape does too.
  a->dialogs.versions = app::VersionPicker{current, {}};
  frames();
  ASSERT_TRUE(click_text("Fermer"));
  EXPECT_FALSE(a->dialogs.versions);
  open();
  frame();
  press(Key::Escape);
  EXPECT_FALSE(a->dialogs.versions);
}

// `head` is what closing the window must record as seen, both in the settings and in the request.
library::Changelog changelog(std::vector<library::ChangelogEntry> entries, bool truncated = false) {
  library::Changelog c;
  c.title = "Nouveautés";
  c.head = "v9";
  c.entries = std::move(entries);
  c.truncated = truncated;
  return c;
}

TEST_F(Dialogs, ChangelogClosesOnComprisBackdropAndEscapeAndRecordsTheHead) {
  draw = [this](ui::Context& c) { ui::settings::changelog(c, *a); };
  struct Case {
    const char* what;
    std::function<void(Dialogs&)> act;
  } cases[] = {
      {"Compris", [](Dialogs& t) { t.click(t.confirm_at("changelog")); }},
      {"backdrop", [](Dialogs& t) { t.click({4, 4}); }},
      {"Escape", [](Dialogs& t) { t.press(Key::Escape); }},
  };
  for (const auto& c : cases) {
    // The previous case left "v9" here; without clearing it the check below would pass even if
    // this case recorded nothing.
    a->account_settings.seen_changelog.clear();
    // For the same reason, the previous case's PUT must not answer for this one.
    srv.clear();
    a->changelog.shown = changelog({{"feat", "Lecteur", "Plus vite", "3 déc."}});
    frames();
    EXPECT_TRUE(a->changelog.shown) << c.what;
    c.act(*this);
    EXPECT_FALSE(a->changelog.shown) << c.what;
    EXPECT_EQ(a->account_settings.seen_changelog, "v9") << c.what;
    EXPECT_EQ(api::Json::parse(sent("PUT", "/api/settings"))["changelogSeen"], "v9") << c.what;
  }
}

TEST_F(Dialogs, ChangelogContentHeights) {
  // The modal's height tells which blocks were drawn.
  auto height = [&](library::Changelog c) {
    // The lambda puts its own `draw` in place and captures only `this`, so nothing of this call is
    // referred to after it returns.
    a->changelog.shown = std::move(c);
    draw = [this](ui::Context& c) { ui::settings::changelog(c, *a); };
    frames();
    frame();
    // Nothing is drawn between the reset and the reading, so the rectangle is still that of the
    // last frame with the window open, and the next call starts from a closed one.
    a->changelog.shown.reset();
    return rect_of("changelog").height();
  };
  ui::Ui u = ctx.screen_ui();
  const float head = ui::css::line_h(u, ui::FontId::named(12, "bold")) + 8;
  const float note = ui::css::line_h(u, ui::FontId::proportional(13));
  const float row = 19.6f + 20;  // one line of text, no badge
  const library::ChangelogEntry feat{"feat", "", "Court", ""}, fix{"fix", "", "Court", ""};
  // The baseline: one group with one entry. The checks below compare with it, so the title, the
  // foot row and the padding cancel out and only the block under test remains.
  const float one = height(changelog({feat}));
  EXPECT_NEAR(height(changelog({feat, {"other", "x", "Caché", ""}})), one, 0.01) << "other kinds hidden";
  EXPECT_NEAR(height(changelog({fix})), one, 0.01) << "a lone group has no gap above it";
  // Two entries of one kind share a heading, so the second adds one row of 39.6 points and the
  // line between them: 40.6.
  EXPECT_NEAR(height(changelog({feat, feat})) - one, row + 1, 0.01) << "a separator pixel";
  // An entry of another kind brings its own heading and the 18-point gap above it, which the lone
  // "fix" group did not have.
  EXPECT_NEAR(height(changelog({feat, fix})) - one, 18 + head + row, 0.01) << "the second group";
  EXPECT_NEAR(height(changelog({feat}, true)) - one, 14 + note, 0.01) << "the truncated note";
  // Taking the heading and the row off the baseline leaves the bare window; the message for an
  // empty list then adds 21 + 16 = 37 points.
  EXPECT_NEAR(height(changelog({})) - (one - head - row), 21 + 16, 0.01) << "nothing new yet";
}

TEST_F(Dialogs, AnnulerIsOneButtonAndEscapeClosesOnlyTheTopDialog) {
  // The dispatcher draws both the app's dialogs and the account's, which the last part needs open
  // together.
  draw = [this](ui::Context& c) { ui::dialogs::dispatch(c, *a); };
  const auto open_question = [&] { a->dialogs.delete_playlist = app::DeletePlaylist{playlist("p1", "Soirée", "owner")}; };
  const auto open_account = [&] {
    account::Dialog d;
    d.title = "Changer le pseudo";
    d.confirm_label = "Valider";
    d.cancel_label = "Annuler";
    a->account.dialog = d;
  };
  const auto open = [&] { return a->dialogs.delete_playlist.has_value() || a->account.dialog.has_value(); };
  std::vector<Painted> seen;
  // The two lambdas have different types; wrapping them gives the braced list a single element
  // type.
  for (const std::function<void()>& show : {std::function<void()>(open_question), std::function<void()>(open_account)}) {
    show();
    frames();
    const auto t = text_drawn("Annuler");
    ASSERT_TRUE(t);
    seen.push_back(*t);
    // The whole pill takes the click, not only its text.
    click({t->rect.min.x - 12, t->rect.center().y});
    EXPECT_FALSE(open());
  }
  // The same colour and text height in both dialogs show that they use the same button.
  EXPECT_EQ(seen[0].color, seen[1].color);
  EXPECT_FLOAT_EQ(seen[0].rect.height(), seen[1].rect.height());

  open_account();
  frames();
  open_question();
  frames();
  press(Key::Escape);
  // On two booleans, "not equal" means exactly one is still open. Both closing on one Escape
  // fails, and so does neither closing; which of the two went is left open.
  EXPECT_NE(a->dialogs.delete_playlist.has_value(), a->account.dialog.has_value()) << "one closed, the other stays";
}


// The buttons of the lowest row of controls the frame drew, left to right: a dialog's foot row.
// The controls of the frame that hold no other: a dialog's buttons, fields and rows, not its
// backdrop or its frame.
std::vector<ui::DrawnControl> dialog_controls(const ui::Context& ctx) {
  const std::vector<ui::DrawnControl> all = ui::drawn_controls(ctx);
  std::vector<ui::DrawnControl> out;
  for (const ui::DrawnControl& c : all)
    if (std::none_of(all.begin(), all.end(), [&](const ui::DrawnControl& o) {
          // A control is dropped when a smaller one, in both width and height, has its centre
          // inside it. A 352 by 200 frame holding a 100 by 40 button goes, the button stays.
          // Controls with equal rectangles do not drop each other.
          return &o != &c && o.rect != c.rect && c.rect.contains(o.rect.center()) && o.rect.width() < c.rect.width() &&
                 o.rect.height() < c.rect.height();
        }))
      out.push_back(c);
  return out;
}

std::vector<Rect> foot_buttons(const ui::Context& ctx) {
  const std::vector<ui::DrawnControl> controls = dialog_controls(ctx);
  // With no control, max_element would return the end iterator, which must not be read.
  if (controls.empty()) return {};
  const auto lowest = std::max_element(controls.begin(), controls.end(),
                                       [](const auto& x, const auto& y) { return x.rect.max.y < y.rect.max.y; });
  // The row is the control reaching lowest plus those of its layer whose centres are within a
  // point of its own height. The layer test keeps out the controls of a page or dialog underneath
  // that happen to be level with it.
  std::vector<Rect> row;
  for (const ui::DrawnControl& c : controls)
    if (c.layer == lowest->layer && std::abs(c.rect.center().y - lowest->rect.center().y) < 1) row.push_back(c.rect);
  // Drawing order is not left to right, and apart_within compares each button with the one before
  // it.
  std::sort(row.begin(), row.end(), [](const Rect& x, const Rect& y) { return x.min.x < y.min.x; });
  return row;
}

// Where the row's buttons do not stand the kit's gap apart, or leave the rectangle; empty when
// they all do.
std::string apart_within(const std::vector<Rect>& row, Rect in) {
  // Expects the row sorted left to right and collects every fault, so one failure shows them all.
  // An empty row gives an empty text, so callers check the count separately.
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Rect& r = row[i];
    if (r.min.x < in.min.x - 0.5f || r.max.x > in.max.x + 0.5f || r.min.y < in.min.y - 0.5f || r.max.y > in.max.y + 0.5f)
      out += " button " + std::to_string(i) + " leaves its frame;";
    // Half a point is allowed for rounding. Overlapping buttons show as a negative distance: one
    // ending at 200 and the next starting at 190 "stand -10 apart".
    if (i > 0 && std::abs(r.min.x - row[i - 1].max.x - ui::kit::kModalButtonGap) > 0.5f)
      out += " buttons " + std::to_string(i - 1) + " and " + std::to_string(i) + " stand " +
             std::to_string(r.min.x - row[i - 1].max.x) + " apart;";
  }
  return out;
}

// Every dialog the dispatcher draws, at a roomy window and at the smallest: its foot row has the
// buttons it names, the kit's gap apart, inside the window.
TEST_F(Dialogs, EveryDialogsFootButtonsStandTheKitsGapApart) {
  draw = [this](ui::Context& c) { ui::dialogs::dispatch(c, *a); };
  // A long name, to put pressure on the layout. Having no role, the playlist is also one the
  // picker offers.
  models::Playlist p = playlist("p1", "Musiques pour un dimanche après-midi pluvieux", std::nullopt);
  // Each entry holds a name for failures, the number of foot buttons, and what opens the dialog. A
  // count of 0 means "at least one", as used for the account modals.
  std::vector<std::tuple<std::string, std::size_t, std::function<void(app::App&)>>> dialogs = {
      {"new-playlist", 2, [](app::App& a) { a.dialogs.new_playlist = app::NewPlaylist{}; }},
      {"delete-playlist", 2, [=](app::App& a) { a.dialogs.delete_playlist = app::DeletePlaylist{p}; }},
      {"edit-playlist", 2, [=](app::App& a) { a.dialogs.edit_playlist = app::EditPlaylist{"p1", p.name, "Pluie 🌧️"}; }},
      {"duplicate-track", 2, [=](app::App& a) { a.dialogs.duplicate = app::DuplicateTrack{p, track("t1", "La Javanaise")}; }},
      {"save-queue", 2, [](app::App& a) {
         a.playback.queue = {track("t1", "La Javanaise")};
         a.dialogs.save_queue = app::SaveQueue{"File d'attente du samedi soir"};
       }},
      {"playlist-picker", 2, [=](app::App& a) {
         a.library.playlists = {p};
         a.dialogs.playlist_picker = app::PlaylistPicker{track("t1", "La Javanaise")};
       }},
      {"smart-editor", 2, [](app::App& a) { a.new_smart_playlist(); }},
      {"tv-pair", 2, [](app::App& a) { a.dialogs.tv_pairing = devices::TvPairing{}; }},
      {"changelog", 1, [](app::App& a) { a.changelog.shown = changelog({{"feat", "Lecteur", "Plus vite", "3 déc."}}); }},
  };
  for (auto& [name, open] : account_modals()) dialogs.emplace_back("account-" + name, 0, open);
  for (const auto& [name, buttons, open] : dialogs)
    for (Vec2 size : {Vec2{1400, 900}, Vec2{820, 540}}) {
      // A new app for each dialog and size, so nothing opened before is drawn along. The old one
      // is destroyed before its successor is made, and the new one needs its user again.
      a.reset();
      a = make();
      a->login.user = signed_in_user();
      screen = size;
      open(*a);
      frames(4);
      // A dialog taller than the window scrolls: its foot row is at the end.
      hover(size / 2);
      // The pointer was first moved to the middle of the window, over the dialog, so that the
      // wheel scrolls it.
      ctx.feed_wheel(-40);
      frames(4);
      const std::string at = name + " " + std::to_string(int(size.x));
      const std::vector<Rect> row = foot_buttons(ctx);
      if (buttons) EXPECT_EQ(row.size(), buttons) << at;
      else EXPECT_FALSE(row.empty()) << at;
      // Measured against the window, not the dialog's frame: here the buttons must be reachable on
      // the screen.
      EXPECT_EQ(apart_within(row, Rect({0, 0}, size)), "") << at;
    }
}

// The kit's frame with the buttons a dialog may name, in the smallest window: short labels keep
// one row; labels too long for one row still leave every button inside the frame, each the
// kit's gap from the next, none over another.
TEST_F(Dialogs, FootRowKeepsLongLabelsInsideTheFrame) {
  using ui::kit::ButtonRole;
  using ui::kit::FootButton;
  struct Case {
    const char* what;
    std::vector<FootButton> buttons;
    bool one_row;
  } cases[] = {
      {"short", {{"Créer"}, ui::kit::kCancel}, true},
      {"long", {{"Enregistrer dans ma bibliothèque"}, {"Supprimer définitivement", ButtonRole::Danger}, ui::kit::kCancel}, false},
  };
  screen = {820, 540};
  for (const Case& c : cases) {
    std::optional<std::size_t> clicked;
    draw = [&](ui::Context& cx) {
      ui::kit::modal(cx, a->appearance.palette, {.id = "foot", .width = 352, .title = "Enregistrer"}, [&](ui::Ui& ui) {
        // The index is returned in the frame of the click only, so it is stored for the check
        // after the helper's frames.
        if (auto i = ui::kit::foot(ui, a->appearance.palette, std::span<const FootButton>(c.buttons))) clicked = i;
      });
    };
    frames(4);
    const Rect frame = rect_of("foot");
    // An undrawn modal would give an empty rectangle, and the checks below would then fail for a
    // misleading reason.
    ASSERT_GT(frame.width(), 0) << c.what;
    std::vector<ui::DrawnControl> controls = dialog_controls(ctx);
    // The modal's body holds only the foot row, so its innermost controls are exactly the buttons.
    ASSERT_EQ(controls.size(), c.buttons.size()) << c.what;
    // Rows by their centre, each left to right.
    std::map<int, std::vector<Rect>> rows;
    // Buttons of one row share their centre height once rounded, and the map's order gives the
    // rows from top to bottom.
    for (const auto& k : controls) rows[int(std::lround(k.rect.center().y))].push_back(k.rect);
    EXPECT_EQ(rows.size() == 1, c.one_row) << c.what << ": " << rows.size() << " rows";
    // Lets the first row pass the check on the gap above it, as there is no row over it.
    float above = -INFINITY;
    for (auto& [y, row] : rows) {
      std::sort(row.begin(), row.end(), [](const Rect& x, const Rect& y) { return x.min.x < y.min.x; });
      EXPECT_EQ(apart_within(row, frame.shrink(ui::kit::kModalPad)), "") << c.what << " row at " << y;
      EXPECT_GE(row.front().min.y, above + ui::kit::kModalButtonGap - 0.5f) << c.what << " row at " << y;
      // The lowest edge so far, from which the next row must keep the gap.
      for (const Rect& r : row) above = std::max(above, r.max.y);
    }
    // The first button named is the one against the bottom-right corner.
    click(rows.rbegin()->second.back().center());
    EXPECT_EQ(clicked, std::optional<std::size_t>(0)) << c.what;
  }
}

}  // namespace
