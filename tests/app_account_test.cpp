// The account page's actions against the loopback service: its loads once a run, the webhook
// form and its once-shown secret, the account dialogs' requests and answers (an answer goes
// only to the dialog that asked), the legal page, the uploaded tracks, the offered downloads,
// the avatar pipeline, and the files chosen in the native file dialog.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "service/account.hpp"
#include "app/app.hpp"
#include "desktop/images.hpp"
#include "base/imaging.hpp"
#include "service/library.hpp"
#include "app/profile.hpp"
#include "support/app_fakes.hpp"
#include "support/stand_in_dialog.hpp"
#include "ui/toolkit.hpp"

using namespace testing_support;
using api::Json;

namespace {

// Drives the account actions of the app `a` against replies scripted on `srv`, then checks the
// requests that came in, the toast and the state left in `a->account`. A reply is registered
// before the action that needs it, and registering the same method and path again replaces it.
// Answers are applied later, so the tests wait in `until()` or `toasted()` before reading a
// result. FileDialog extends the fixture with a scripted file chooser for the avatar and the
// upload form. The free helpers between the two make test pictures and turn an uploaded data URL
// back into a JPEG whose size and sampling can be read.
class Account : public ServedApp {
 protected:
  // Writes the user straight into the login state, so no request is sent and request counts start
  // at zero. Passing false makes an account without a password, for which the deletion dialog has
  // no field to fill. The Discord value is a non-null object so that unlinking has something to
  // clear.
  void sign_in(std::optional<bool> has_password = true) {
    models::User u;
    u.id = "me";
    u.username = "Zoé";
    u.hasPassword = has_password;
    u.discord = Json{{"id", "d1"}};
    a->login.user = u;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string p = dir_ / name;
    // The stream is a temporary destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path is handed back. Binary mode keeps them unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Sets the open dialog's fields in their order, as typing would. A dialog must be open. `at()`
  // throws when there are more values than fields; when there are fewer, the remaining fields keep
  // what they hold.
  void fill(std::vector<std::string> values) {
    for (std::size_t i = 0; i < values.size(); ++i) a->account.dialog->fields.at(i).value = values[i];
  }
};

TEST_F(Account, TheSettingsPageLoadsItsListsOnceARun) {
  srv.on("GET", "/api/auth/sessions", Reply::json(R"([{"sid":"s1","current":true},{"sid":"s2"}])"));
  srv.on("GET", "/api/webhooks", Reply::json(R"({"hooks":[{"id":"w1"}]})"));
  // An object where a list is expected: the tracks still end up ready, with an empty list, rather
  // than failed.
  srv.on("GET", "/api/local-tracks", Reply::json(R"({"pas":"une liste"})"));
  srv.on("GET", "/api/auth/oidc/available", Reply::json(R"({"exclusive":true})"));
  sign_in();
  a->load_account();
  a->load_account();  // every frame of the page calls it
  // The loading state is set by the call itself; no answer has been applied yet, since that
  // happens while `until()` runs.
  EXPECT_TRUE(a->account.sessions.is_loading());
  ASSERT_TRUE(until([&] {
    return a->account.sessions.is_ready() && a->account.webhooks.is_ready() && a->account.local_tracks.is_ready() &&
           a->account.exclusive;
  }));
  EXPECT_EQ(a->account.sessions.value()->size(), 2u);
  EXPECT_TRUE(a->account.local_tracks.value()->empty());
  // One request for two calls of `load_account()`. The count is taken once all four answers are
  // in, when a second request would have had time to show.
  EXPECT_EQ(requests("/api/auth/sessions").size(), 1u);

  // A failed reload keeps the place of each list with its message.
  srv.on("GET", "/api/auth/sessions", Reply::json(R"({"error":"non"})", 500));
  srv.on("GET", "/api/webhooks", Reply::json(R"({"error":"non"})", 500));
  // Unlike `load_account()`, the refresh calls ask again although the lists are already there.
  a->refresh_sessions();
  a->refresh_webhooks();
  ASSERT_TRUE(until([&] { return a->account.sessions.is_failed() && a->account.webhooks.is_failed(); }));
  EXPECT_EQ(*a->account.sessions.failure(), "Impossible de charger les sessions.");
}

TEST_F(Account, AWebhookIsAddedTrimmedAndItsSecretShownOnce) {
  srv.on("POST", "/api/webhooks", Reply::json(R"({"id":"w9","secret":"whsec_42"})"));
  srv.on("GET", "/api/webhooks", Reply::json(R"({"hooks":[{"id":"w9","secretHint":"_42"}]})"));
  sign_in();
  // Only spaces: trimming leaves nothing, so the action stops at a toast and sends no request. The
  // `at(0)` further down relies on that.
  a->account.webhook_url = "   ";
  a->add_webhook();
  EXPECT_EQ(toast(), "Indiquez l'adresse du webhook");
  a->account.webhook_url = "  https://hooks.example/x  ";
  a->account.event_track_started = false;
  a->account.event_track_liked = false;
  // An unrelated dialog is open while the request runs. The dialog holding the new secret has to
  // take its place, because the secret is given only in this reply.
  a->open_dialog(account::RevokeOtherSessions{});
  a->add_webhook();
  ASSERT_TRUE(until([&] { return a->account.dialog && a->account.dialog->title == "Clé du webhook"; }));
  // The list's reload uses the same path, so `at(0)` is the POST only because it is sent first.
  // With both event boxes off, the events go out as an empty array and are not left out.
  EXPECT_EQ(body_of(requests("/api/webhooks").at(0)), (Json{{"url", "https://hooks.example/x"}, {"events", Json::array()}}));
  EXPECT_EQ(a->account.dialog->fields.at(0).value, "whsec_42");
  EXPECT_TRUE(a->account.webhook_url.empty());
  // The test never asks for the list itself: it becomes ready because a successful addition
  // reloads it.
  ASSERT_TRUE(until([&] { return a->account.webhooks.is_ready(); }));
  a->confirm_dialog();  // "J'ai copié la clé" only closes it
  EXPECT_FALSE(a->account.dialog);
}

TEST_F(Account, AWebhookTestSaysWhatTheDeliveryGave) {
  // The toast depends on the type of `status`. A number counts as a success and is shown bare.
  // Anything else is a failure and is shown as JSON, which is why the string keeps its quotes and
  // a missing field reads as null.
  struct Case {
    const char* reply;
    const char* toast;
  } cases[] = {{R"({"status":204})", "Test réussi (204)"},
               {R"({"status":"timeout"})", "Test en échec : \"timeout\""},
               {R"({})", "Test en échec : null"}};
  sign_in();
  srv.on("GET", "/api/webhooks", Reply::json(R"({"hooks":[]})"));
  for (const Case& c : cases) {
    // Routes are registered and looked up by their decoded path, here with a plain space. The raw
    // text of the request line is kept in `target`, where the space must have been sent as %20.
    srv.on("POST", "/api/webhooks/w 1/test", Reply::json(c.reply));
    a->test_webhook("w 1");
    EXPECT_TRUE(toasted(c.toast)) << c.reply;
  }
  EXPECT_EQ(requests("/api/webhooks/w 1/test").at(0).target, "/api/webhooks/w%201/test");
}

TEST_F(Account, AFailedConfirmationKeepsTheValuesAndASuccessAppliesItsEffects) {
  srv.on("POST", "/api/auth/change-password", Reply::json(R"({"error":"Mot de passe actuel incorrect"})", 400));
  sign_in(false);
  // The flag chooses the form: true creates a first password with two fields, the password and its
  // repetition. False changes an existing one and has three, as checked further down.
  a->open_dialog(account::ChangePassword{true});
  EXPECT_EQ(a->account.dialog->title, "Créer un mot de passe");
  fill({"secret1", "secret2"});
  a->confirm_dialog();
  EXPECT_EQ(*a->account.dialog->error, "Les mots de passe ne correspondent pas.");
  // The mismatch is found before sending, so the service has seen no password request at this
  // point.
  EXPECT_TRUE(srv.requests().empty() || requests("/api/auth/change-password").empty());
  fill({"secret1", "secret1"});
  a->confirm_dialog();
  // Busy is set inside `confirm_dialog()`, before any answer. That is what lets the second
  // confirmation below be ignored; the count of one request after the wait proves it.
  EXPECT_TRUE(a->account.dialog->busy);
  a->confirm_dialog();  // busy: nothing more is sent
  ASSERT_TRUE(until([&] { return a->account.dialog && !a->account.dialog->busy; }));
  EXPECT_EQ(*a->account.dialog->error, "Mot de passe actuel incorrect");
  // The fields survive the refusal, so the next confirmation can be sent without filling them
  // again.
  EXPECT_EQ(a->account.dialog->fields.at(0).value, "secret1");
  EXPECT_EQ(requests("/api/auth/change-password").size(), 1u);

  srv.on("POST", "/api/auth/change-password", Reply::json("{}"));
  a->confirm_dialog();
  EXPECT_TRUE(toasted("Mot de passe créé"));
  EXPECT_FALSE(a->account.dialog);
  // The account signed in with false here. The success updates the user in memory, with no reload
  // of the profile.
  EXPECT_EQ(a->login.user->hasPassword, true);
  a->open_dialog(account::ChangePassword{false});
  EXPECT_EQ(a->account.dialog->fields.size(), 3u);

  srv.on("POST", "/api/auth/change-username", Reply::json(R"({"username":"Léa"})"));
  a->open_dialog(account::ChangeUsername{});
  // The spaces around the name are trimmed before sending, as the body below shows.
  fill({"  Léa "});
  a->confirm_dialog();
  EXPECT_TRUE(toasted("Pseudo changé"));
  EXPECT_EQ(a->login.user->username, "Léa");
  EXPECT_EQ(body_of(requests("/api/auth/change-username").at(0)), (Json{{"username", "Léa"}}));

  srv.on("DELETE", "/api/auth/discord/unlink", Reply::json("{}"));
  a->open_dialog(account::UnlinkDiscord{});
  a->confirm_dialog();
  EXPECT_TRUE(toasted("Compte Discord délié"));
  // The field is still set but now holds a JSON null, so the check looks inside the optional and
  // does not expect it to be empty.
  EXPECT_TRUE(a->login.user->discord->is_null());
}

TEST_F(Account, SigningOutOtherDevicesCountsThem) {
  // Only a number is counted: 1 takes the singular, 3 the plural. The string "3" and a missing
  // field are both read as no device closed.
  struct Case {
    const char* reply;
    const char* toast;
  } cases[] = {{R"({"closed":1})", "1 appareil déconnecté"},
               {R"({"closed":3})", "3 appareils déconnectés"},
               {R"({"closed":"3"})", "Aucun autre appareil"},
               {"{}", "Aucun autre appareil"}};
  sign_in();
  srv.on("GET", "/api/auth/sessions", Reply::json("[]"));
  for (const Case& c : cases) {
    srv.on("DELETE", "/api/auth/sessions", Reply::json(c.reply));
    // A dialog is opened anew for each reply, since a successful confirmation closes it.
    a->open_dialog(account::RevokeOtherSessions{});
    a->confirm_dialog();
    EXPECT_TRUE(toasted(c.toast)) << c.reply;
  }
}

TEST_F(Account, AnAnswerGoesOnlyToTheDialogThatAsked) {
  sign_in();
  Reply slow = Reply::json(R"({"error":"Refusé"})", 403);
  // The delay leaves time to close or replace the dialog while its request is still under way.
  // With an immediate answer the test would not reach the case it is about.
  slow.delay_ms = 300;
  srv.on("DELETE", "/api/webhooks/w1", slow);
  Reply renew = Reply::json(R"({"secret":"whsec_new"})");
  renew.delay_ms = 300;
  srv.on("POST", "/api/webhooks/w1/secret", renew);
  srv.on("GET", "/api/webhooks", Reply::json(R"({"hooks":[]})"));

  // A failure of a closed dialog is not written into the one opened since.
  a->open_dialog(account::DeleteWebhook{"w1"});
  a->confirm_dialog();
  a->account.dialog.reset();  // "Annuler" while it runs
  a->open_dialog(account::ChangeUsername{});
  // Waits until the refusal has really come back. Without this, the check for no error would pass
  // merely because nothing had arrived yet.
  ASSERT_TRUE(until([&] { return requests("/api/webhooks/w1").size() == 1 && answered() >= 1; }));
  a->tick();
  EXPECT_EQ(a->account.dialog->title, "Changer le pseudo");
  EXPECT_FALSE(a->account.dialog->error);

  // A renewal answered after its dialog was replaced still shows its secret: it exists nowhere
  // else.
  a->open_dialog(account::RenewWebhookSecret{"w1"});
  a->confirm_dialog();
  // Replaces the renewal's dialog before its answer comes. The secret's dialog must then push this
  // one aside, the opposite of the refused deletion above, whose late answer leaves the newer
  // dialog alone.
  a->open_dialog(account::RevokeOtherSessions{});
  ASSERT_TRUE(until([&] { return a->account.dialog->title == "Clé du webhook"; }));
  EXPECT_EQ(a->account.dialog->fields.at(0).value, "whsec_new");
}

TEST_F(Account, DeletingTheAccountSignsOut) {
  srv.on("POST", "/api/auth/delete-account", Reply::json("{}"));
  srv.on("POST", "/api/auth/logout", Reply::json("{}"));
  sign_in(false);
  a->open_dialog(account::DeleteAccount{});
  // With no password on the account there is nothing to ask, and the request body further down is
  // an empty object.
  EXPECT_TRUE(a->account.dialog->fields.empty());
  a->confirm_dialog();
  // The user is cleared only after the service has accepted the deletion, so the wait is on the
  // login state and not on the request.
  ASSERT_TRUE(until([&] { return !a->login.user; }));
  EXPECT_EQ(body_of(requests("/api/auth/delete-account").at(0)), Json::object());
  EXPECT_EQ(toast(), "Compte supprimé");
  EXPECT_FALSE(a->account.dialog);
  EXPECT_FALSE(a->account.loaded);  // the next account loads its own lists
}

TEST_F(Account, LegalPagesShowTheirTextAndALateReplyOfAClosedOneIsDropped) {
  // The page has a menu outside `main` and an entity in its text. The expected result drops the
  // menu, puts a blank line between heading and paragraph, and decodes the entity.
  srv.on("GET", "/tos", Reply::text("<nav>Menu</nav><main><h1>Conditions</h1><p>Article&nbsp;1</p></main>", 200, "text/html"));
  srv.on("GET", "/privacy", Reply::text("introuvable", 404, "text/html"));
  sign_in();
  a->open_legal("Conditions d'utilisation", "/tos");
  EXPECT_TRUE(a->account.legal->second.is_loading());
  ASSERT_TRUE(until([&] { return a->account.legal->second.is_ready(); }));
  EXPECT_EQ(*a->account.legal->second.value(), "Conditions\n\nArticle 1");
  a->open_legal("Politique de confidentialité", "/privacy");
  ASSERT_TRUE(until([&] { return a->account.legal->second.is_failed(); }));
  // The title stays with a failed page, so the reader still sees which one could not be shown.
  EXPECT_EQ(a->account.legal->first, "Politique de confidentialité");

  a->open_legal("Conditions d'utilisation", "/tos");
  a->account.legal.reset();
  // Three answers are expected by now: the first terms, the privacy page and the terms again.
  // Waiting for the third makes sure that the late reply has arrived before checking that it did
  // not bring the closed page back.
  ASSERT_TRUE(until([&] { return requests("/tos").size() == 2 && answered() >= 3; }));
  a->tick();
  EXPECT_FALSE(a->account.legal);
}

TEST_F(Account, UploadsAreSentWithTheirFilesAndEditsWithoutAudio) {
  srv.on("POST", "/api/local-tracks", Reply::json(R"({"id":"l1"})"));
  srv.on("PUT", "/api/local-tracks/l 1", Reply::json(R"({"error":"Ce son existe déjà"})", 409));
  srv.on("GET", "/api/local-tracks", Reply::json(R"([{"id":"l1","title":"Été","artist":"Zoé"},"illisible"])"));
  sign_in();
  // No track means a new upload, which needs an audio file. Passing a track, as at the end of this
  // test, opens the same form as an edit, which does not.
  a->open_local_form(std::nullopt);
  a->account.local_form->title = " Été ";
  a->account.local_form->artists = "Zoé";
  a->submit_local_form();
  EXPECT_EQ(*a->account.local_form->error, "Sélectionnez un fichier audio");
  a->account.local_form->audio_file = file("son.mp3", "ID3audio");
  // This file does not exist. The form accepts the path, and the failure appears only when
  // submitting reads it.
  a->account.local_form->cover_file = dir_ / "disparue.png";
  a->submit_local_form();
  ASSERT_TRUE(until([&] { return !a->account.local_form->busy; }));
  EXPECT_NE(a->account.local_form->error->find("Erreur : lecture impossible de « disparue.png »"), std::string::npos);
  // A file that cannot be read stops the whole upload: nothing is sent without its cover. The path
  // is matched whole, so this counts requests to the collection itself.
  EXPECT_TRUE(requests("/api/local-tracks").empty());

  // The content is not a picture and the extension is in capitals. The cover is still sent as
  // image/png, so the type comes from the name, whatever its case.
  a->account.local_form->cover_file = file("cover.PNG", "png");
  a->submit_local_form();
  ASSERT_TRUE(until([&] { return !a->account.local_form; }));
  EXPECT_EQ(toast(), "Son ajouté à la bibliothèque commune");
  const Json sent = body_of(requests("/api/local-tracks").at(0));
  EXPECT_EQ(sent["title"], "Été");
  EXPECT_EQ(sent["audio"], "data:audio/mpeg;base64," + library::base64("ID3audio"));
  EXPECT_EQ(sent["cover"], "data:image/png;base64," + library::base64("png"));
  // A file that was not chosen is sent as an explicit null, so the key is present in an upload.
  EXPECT_TRUE(sent["lyrics"].is_null());
  ASSERT_TRUE(until([&] { return a->account.local_tracks.is_ready(); }));
  // The reply held two entries, a track and a plain string. The string is dropped and does not
  // make the list fail.
  ASSERT_EQ(a->account.local_tracks.value()->size(), 1u);

  models::Track t = a->account.local_tracks.value()->at(0);
  // The space makes sure that the id is escaped in the path; the service decodes it back to the
  // registered route.
  t.id = "l 1";
  a->open_local_form(t);
  EXPECT_EQ(a->account.local_form->title, "Été");
  a->submit_local_form();
  ASSERT_TRUE(until([&] { return a->account.local_form && !a->account.local_form->busy; }));
  EXPECT_EQ(*a->account.local_form->error, "Erreur : Ce son existe déjà");
  // An edit sends these three keys and nothing else: neither audio, cover nor lyrics, not even as
  // null. The comparison is of the whole body, so an added key would fail it.
  EXPECT_EQ(body_of(requests("/api/local-tracks/l 1").at(0)),
            (Json{{"title", "Été"}, {"artist", "Zoé"}, {"memberArtists", Json::array()}}));
}

TEST_F(Account, DeletingAnUploadReloadsTheList) {
  srv.on("DELETE", "/api/local-tracks/l1", Reply::json("{}"));
  srv.on("DELETE", "/api/local-tracks/l2", Reply::json(R"({"error":"Introuvable"})", 404));
  srv.on("GET", "/api/local-tracks", Reply::json(R"({"error":"panne"})", 500));
  sign_in();
  a->delete_local_track("l2");
  EXPECT_TRUE(toasted("Erreur : Introuvable"));
  // A refused deletion does not reload the list. The deletion's own path ends in the id and does
  // not count here.
  EXPECT_TRUE(requests("/api/local-tracks").empty());
  a->delete_local_track("l1");
  EXPECT_TRUE(toasted("Son supprimé"));
  // The list's reply is a 500, so its turning failed is the sign that the successful deletion
  // asked for it again.
  ASSERT_TRUE(until([&] { return a->account.local_tracks.is_failed(); }));
}

TEST_F(Account, TheDownloadsListIsFetchedAtEveryOpening) {
  srv.on("GET", "/api/download-app/list",
         Reply::json(R"({"downloads":[{"os":"windows","url":"/dl/setup.exe","filename":"setup.exe","size":1048576,"version":"3"}]})"));
  sign_in();
  a->open_downloads();
  ASSERT_TRUE(until([&] { return a->account.downloads->is_ready(); }));
  // 1048576 bytes are 1024 × 1024, shown as "1,0 Mo" with a decimal comma. The version gets its
  // "v" and a middle dot separates the two.
  EXPECT_EQ(a->account.downloads->value()->at(0).detail, "v3 \u00B7 1,0 Mo");
  srv.on("GET", "/api/download-app/list", Reply::json(R"({"error":"Indisponible"})", 503));
  a->open_downloads();
  ASSERT_TRUE(until([&] { return a->account.downloads->is_failed(); }));
  // A failure here shows the service's own words, whereas the sessions list above puts a fixed
  // sentence in their place.
  EXPECT_EQ(*a->account.downloads->failure(), "Indisponible");
}

// The JPEG's size and sampling, read back with the library itself.
struct JpegFacts {
  int width = 0, height = 0, components = 0;
  // Starts true and is narrowed by each component, so a picture with no component would pass. That
  // is why the number of components is checked beside it.
  bool all_1x1 = true;
};
// Reads the header only, which already gives the size and the sampling factors, so no pixel is
// decoded. The standard error manager ends the process on a fatal error; bytes that are not a JPEG
// would therefore stop the test program rather than fail one test. `avatar_jpeg` turns away an
// empty string first.
JpegFacts read_jpeg(const std::string& bytes) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  // The library reads from this memory in place, so `bytes` has to outlive the decompressor.
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&d, TRUE);
  JpegFacts f{static_cast<int>(d.image_width), static_cast<int>(d.image_height), d.num_components};
  for (int i = 0; i < d.num_components; ++i)
    f.all_1x1 = f.all_1x1 && d.comp_info[i].h_samp_factor == 1 && d.comp_info[i].v_samp_factor == 1;
  jpeg_destroy_decompress(&d);
  return f;
}

// The JPEG inside an avatar upload body's data URL; empty when the body is not one.
std::string jpeg_of(const Json& body) {
  const std::string prefix = "data:image/jpeg;base64,";
  // A body of another shape gives an empty address, which fails the prefix test below like a wrong
  // type would.
  const std::string url = body.is_object() && body.contains("data") && body["data"].is_string() ? body["data"].get<std::string>() : "";
  if (url.rfind(prefix, 0) != 0) return {};
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Base64 carries six bits per character. `val` gathers them and `bits` says how far to shift for
  // the next whole byte, negative while one is incomplete. For "/9j/", the values 63, 61, 35, 63
  // move `bits` to -2, 4, 2 and 0, and the last three steps give FF, D8, FF.
  int val = 0, bits = -8;
  for (char c : url.substr(prefix.size())) {
    // Padding ends the data. The bits left over are fewer than eight and are dropped: "AA=="
    // carries twelve bits and gives one byte.
    if (c == '=') break;
    val = (val << 6) + static_cast<int>(abc.find(c));
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

// The JPEG of an avatar upload body, checked to be 256 × 256 in full colour (three components,
// each sampled 1 × 1); empty when the body holds none.
std::string avatar_jpeg(const Json& body) {
  const std::string jpeg = jpeg_of(body);
  if (jpeg.empty()) {
    // Records the failure and goes on to return. The ASSERT macros cannot be used here, as they
    // need a function returning void.
    ADD_FAILURE() << "not a JPEG data URL";
    return jpeg;
  }
  const JpegFacts f = read_jpeg(jpeg);
  EXPECT_EQ(f.width, 256);
  EXPECT_EQ(f.height, 256);
  EXPECT_EQ(f.components, 3);
  EXPECT_TRUE(f.all_1x1);
  return jpeg;
}

// A picture made with the image tools: a wide frame whose centre square is red between two
// blue bands.
std::string make_picture(const std::string& path, int w, int h) {
  imaging::Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  // For 1000 × 600 the side is 600 and `left` is 200, so columns 200 to 799 are red. A picture
  // that is square or taller than wide is red all over.
  const int side = std::min(w, h), left = (w - side) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool centre = x >= left && x < left + side;
      p[0] = centre ? 220 : 0;
      p[1] = 20;
      p[2] = centre ? 20 : 230;
      p[3] = 255;
    }
  // The bytes are a JPEG whatever extension the path has, which lets callers give a picture a
  // misleading name.
  const std::string jpeg = imaging::encode_jpeg(img, 95);
  std::ofstream(path, std::ios::binary) << jpeg;
  return path;
}

TEST_F(Account, TheAvatarIsTheCentredSquareAt256AsAFullColourJpeg) {
  const std::string path = make_picture(dir_ / "photo.png", 1000, 600);  // a JPEG named .png
  const auto body = app::avatar_upload_body(path);
  ASSERT_TRUE(body.ok()) << body.error();
  const std::string jpeg = avatar_jpeg(body.value());
  // Only the red centre square was kept: no blue band at the edges.
  const auto img = imaging::decode(jpeg);
  ASSERT_TRUE(img);
  // Looks at the middle row, at both edges and the centre. The limits leave room around the drawn
  // 220 and 20, because scaling and JPEG encoding shift the colours slightly.
  for (int x : {0, 128, 255}) {
    const std::uint8_t* p = &img->rgba[(128 * 256 + x) * 4];
    EXPECT_GT(p[0], 180) << x;
    EXPECT_LT(p[2], 60) << x;
  }

  EXPECT_EQ(app::avatar_upload_body(file("faux.png", "pas une image")).error(), "Image invalide");
  EXPECT_EQ(app::avatar_upload_body(dir_ / "absent.jpg").error(), "Lecture du fichier échouée");
  // One byte over the limit is refused for its weight. The same content at the limit, just below,
  // is refused as not being a picture, which fixes the side on which the limit falls.
  EXPECT_EQ(app::avatar_upload_body(file("lourd.jpg", std::string(app::kMaxAvatarBytes + 1, 'x'))).error(),
            "Image trop lourde (max 10 Mo)");
  // Exactly the limit is read and judged on its content.
  EXPECT_EQ(app::avatar_upload_body(file("limite.jpg", std::string(app::kMaxAvatarBytes, 'x'))).error(), "Image invalide");
}

TEST(AvatarCrop, TheSquareIsCentredRoundingDown) {
  imaging::Image wide{257, 256, std::vector<std::uint8_t>(257 * 256 * 4, 0)};
  wide.rgba[(0 * 257 + 0) * 4] = 9;  // the first column stays: (257 − 256) / 2 = 0
  const imaging::Image sq = imaging::centre_square(wide);
  EXPECT_EQ(sq.width, 256);
  EXPECT_EQ(sq.height, 256);
  EXPECT_EQ(sq.rgba[0], 9);
  imaging::Image big{1000, 600, std::vector<std::uint8_t>(1000 * 600 * 4, 0)};
  // The square starts at column (1000 − 600) / 2 = 200, so a mark there in the first row must
  // become the first pixel of the result.
  big.rgba[(0 * 1000 + 200) * 4] = 7;
  EXPECT_EQ(imaging::centre_square(big).rgba[0], 7);
  EXPECT_EQ(imaging::centre_square(big).width, 600);
}

// ---- files chosen in the native file dialog (a stand-in zenity)

class FileDialog : public Account {
 protected:
  void SetUp() override {
    Account::SetUp();
    dialog.emplace(env_, dir_ / "dialog");
  }
  // Optional because it can only be built in `SetUp()`. As a member of the derived class it is
  // also destroyed before the base members it was given.
  std::optional<StandInDialog> dialog;
  // Runs the avatar job to its end (its answer applied).
  void pick() {
    // Counted before the job starts, so the wait is for one answer more than those already in.
    // This lets a test pick several times in a row.
    const int before = answered();
    a->pick_avatar();
    settle(before + 1);
  }
};

TEST_F(FileDialog, TheChosenAvatarGoesUpAsA256SquareJpegAndAnEmptyReplyIsASuccess) {
  sign_in();
  srv.on("POST", "/api/auth/profile/avatar", Reply::text(""));  // accepted, nothing said
  srv.on("GET", "/api/users/me", Reply::json(R"({"id":"me","username":"Zoé","profile":{"avatarImage":"1"}})"));
  const app::ProfileForm edits{"🦊", "pas encore enregistré", ui::Color{0x1E, 0x90, 0xFF, 255}};
  a->profiles.form = edits;
  // The old avatar in the image cache: an image module over a headless context, and its file.
  a->images = std::make_unique<images::Images>(ui::toolkit_of(ui::Context::headless({800, 600}, 1)));
  // The cache file is found from the avatar's address, which is made from the user's id. A new
  // picture for the same id would otherwise be hidden by the old file, so the upload has to remove
  // it.
  const std::string cached = images::cache_file(api::avatar_url("me"));
  write_all(cached, "l'ancienne image");
  dialog->answer(make_picture(dir_ / "vacances.png", 1000, 600));  // a JPEG under a .png name
  pick();
  EXPECT_EQ(toast(), "Image enregistrée");
  EXPECT_FALSE(std::filesystem::exists(cached)) << "the old avatar stays in the disk cache";
  EXPECT_EQ(a->profiles.form, edits) << "an image upload keeps the unsaved edits";
  const std::string asked = dialog->args();
  EXPECT_NE(asked.find("--title=Image de profil"), std::string::npos) << asked;
  EXPECT_NE(asked.find("--file-filter=Images | *.jpg"), std::string::npos) << asked;
  EXPECT_NE(asked.find("*.webp"), std::string::npos) << asked;

  const auto sent = requests("/api/auth/profile/avatar");
  ASSERT_EQ(sent.size(), 1u);
  // Parsing without exceptions: a malformed body becomes a discarded value, in which `avatar_jpeg`
  // finds no picture and reports a failure.
  avatar_jpeg(Json::parse(sent[0].body, nullptr, false));
  // The page shows the new picture after the silent reload.
  ASSERT_TRUE(until([&] { return a->profiles.pages.count("me") && a->profiles.pages["me"].is_ready(); }));
}

TEST_F(FileDialog, AnAvatarThatCannotGoUpSaysWhyAndLosesNothing) {
  sign_in();
  srv.on("POST", "/api/auth/profile/avatar", Reply::json(R"({"error":"Stockage des images indisponible"})", 503));
  const app::ProfileForm edits{"🎧", "ma bio en cours", app::kDefaultAccent};
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string toast;  // "-": nothing shown
  } cases[] = {
      {"cancelled", [&] { dialog->cancel(); }, "-"},
      {"unreadable", [&] { dialog->answer(dir_ / "disparue.jpg"); }, "Erreur : Lecture du fichier échouée"},
      {"a folder", [&] {
         // A folder whose name ends like a picture's: its name fits the filter, but it cannot be
         // read as a file.
         std::filesystem::create_directories(dir_ / "Photos.jpg");
         dialog->answer(dir_ / "Photos.jpg");
       }, "Erreur : Lecture du fichier échouée"},
      {"not an image", [&] { dialog->answer(file("notes.png", "ceci n'est pas une image")); }, "Erreur : Image invalide"},
      {"refused", [&] { dialog->answer(make_picture(dir_ / "ok.jpg", 300, 300)); }, "Erreur : Stockage des images indisponible"},
  };
  for (const Case& c : cases) {
    a->profiles.form = edits;
    // Puts a known toast in place first. A cancel must leave it there, and two cases in a row that
    // expect the same message cannot pass on the earlier one.
    a->toast("-");
    c.prepare();
    pick();
    EXPECT_EQ(toast(), c.toast) << c.name;
    EXPECT_EQ(a->profiles.form, edits) << c.name;
  }
  // Only the refused one reached the service, and nothing was reloaded.
  EXPECT_EQ(requests("/api/auth/profile/avatar").size(), 1u);
  EXPECT_TRUE(requests("/api/users/me").empty());

  dialog->remove();
  pick();
  // Only the beginning of the message is compared: `rfind` from position 0 returns 0 when the text
  // starts with it.
  EXPECT_EQ(toast().rfind("Erreur : Aucune boîte de dialogue de fichiers disponible", 0), 0u) << toast();
  EXPECT_EQ(a->profiles.form, edits);
}

TEST_F(FileDialog, ChoisirFillsTheUploadFormsRowAndACancelKeepsIt) {
  a->open_local_form(std::nullopt);
  a->account.local_form->title = "Nuit d'été";
  // The path has a space, an apostrophe and an accent, which must come back from the chooser
  // unchanged. The file is not created, since the form only keeps the path.
  dialog->answer(dir_ / "nuit d'été.flac");
  a->choose_local_file(account::LocalFile::Audio);
  // Read with no wait: the path is in the form by the time `choose_local_file()` returns, unlike
  // the avatar, whose job is awaited.
  EXPECT_EQ(a->account.local_form->audio_file, dir_ / "nuit d'été.flac");
  EXPECT_NE(dialog->args().find("--file-filter=Fichier audio | *.mp3"), std::string::npos) << dialog->args();
  EXPECT_NE(dialog->args().find("*.opus"), std::string::npos);

  dialog->answer(dir_ / "pochette.webp");
  a->choose_local_file(account::LocalFile::Cover);
  EXPECT_NE(dialog->args().find("--file-filter=Pochette | *.png"), std::string::npos) << dialog->args();
  dialog->answer(dir_ / "paroles.lrc");
  a->choose_local_file(account::LocalFile::Lyrics);
  EXPECT_NE(dialog->args().find("--title=Paroles (.lrc ou .txt)"), std::string::npos) << dialog->args();
  // Cancels on the cover row, which is already filled. The final checks expect its earlier path.
  dialog->cancel();
  a->choose_local_file(account::LocalFile::Cover);
  dialog->remove();
  a->choose_local_file(account::LocalFile::Audio);
  EXPECT_EQ(toast().rfind("Aucune boîte de dialogue de fichiers disponible", 0), 0u) << toast();

  const account::LocalForm& f = *a->account.local_form;
  EXPECT_EQ(f.title, "Nuit d'été");
  EXPECT_EQ(f.audio_file, dir_ / "nuit d'été.flac");
  EXPECT_EQ(f.cover_file, dir_ / "pochette.webp");
  EXPECT_EQ(f.lyrics_file, dir_ / "paroles.lrc");
  // The lack of a file dialog was told by a toast only; the form's own error line stays empty.
  EXPECT_FALSE(f.error);
}

}  // namespace
