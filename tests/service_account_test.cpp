// The account's records and texts: the legal page's text, the session and webhook rows, the
// account dialogs with their checks and requests, the upload form's checks and body, and the
// offered downloads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>

#include "service/account.hpp"
#include "service/library.hpp"
#include "support/special_files.hpp"
#include "support/test_env.hpp"

using account::Dialog;
using account::Field;
using api::Json;

namespace {

// Each row is one conversion, fed through html_to_text by the loop at the end. The rows pin exact
// line breaks, so a change to how one tag breaks lines usually shows up in several of them at
// once.
TEST(AccountText, HtmlBecomesParagraphsLinesAndBullets) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      // Cut at <main, else <body, else whole.
      {"<nav>Menu</nav><main><p>Un</p></main>", "Un"},
      {"<head><title>T</title></head><body><p>Corps</p>", "Corps"},
      {"juste <b>du</b> texte", "juste du texte"},
      // Two opening paragraphs give one blank line; a list item starts with a bullet even after
      // a paragraph break; a closing li adds one line break, the next opening li another.
      {"<p><p>A</p><ul><li>x</li><li>y</li></ul>", "A\n\n\u2022 x\n\n\u2022 y"},
      {"<p>A<li>x<li>y", "A\n\u2022 x\n\u2022 y"},
      // Script and style text is dropped; a list item inside nav keeps its bullet line alone.
      {"<p>a</p><script>var x = 1;</script><style>p{}</style><nav><li>lien</li></nav><p>b</p>",
       "a\n\n\u2022\n\nb"},
      // h5, list containers and table cells give no break.
      {"<h5>Cinq</h5><td>cellule</td>suite", "Cinqcellulesuite"},
      // Entities: &amp;lt; stays &lt;; nbsp is a plain space; others stay as written.
      {"a &amp;lt; b&nbsp;c &eacute; &#233; &rsquo;&laquo;&raquo;&#39;&quot;", "a &lt; b c &eacute; &#233; \u2019\u00AB\u00BB'\""},
      // White space runs collapse; lines of white space count as empty; a source line break stays.
      {"<p>un  \t deux\n   \ntrois</p>", "un deux\n\ntrois"},
      // Self-closing br, attributes, an unfinished tag at the end.
      {"<p class=\"x\">a<br/>b<BR>c</p><p", "a\nb\nc"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the others; the HTML is printed to
  // tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(account::html_to_text(c.html), c.text) << c.html;
}

TEST(AccountText, LegalTextSplitsIntoTrimmedParagraphs) {
  EXPECT_EQ(account::paragraphs("un seul\nbloc"), std::vector<std::string>{"un seul\nbloc"});
  // The cut falls at each pair of line breaks. Three breaks leave "a" and "\nb", and trimming
  // removes the leftover break.
  EXPECT_EQ(account::paragraphs("a\n\n\nb"), (std::vector<std::string>{"a", "b"}));
  // Four breaks are two pairs, so an empty paragraph stands between them and is kept rather than
  // dropped.
  EXPECT_EQ(account::paragraphs("a\n\n\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(AccountText, EncoderAndDatesAreTheSharedOnes) {
  // Letters, digits and -._~ stay as they are. The rest is escaped byte by byte: a space gives
  // %20, not +, and é, two bytes in UTF-8, gives %C3%A9.
  EXPECT_EQ(account::urlencode("aZ09-._~ /+é"), "aZ09-._~%20%2F%2B%C3%A9");
  // A number may be in seconds or in milliseconds: both values here name the same instant and must
  // give the same result.
  EXPECT_EQ(account::to_ms(Json(1700000000)), account::to_ms(Json(1700000000000)));
  // The fraction of a second is dropped: .123 leaves 1700000000000, not 1700000000123.
  EXPECT_EQ(account::to_ms(Json("2023-11-14T22:13:20.123Z")), 1700000000000);
  // A date without a time is midnight UTC, here one day after the epoch: 86,400 s, or 86,400,000
  // ms.
  EXPECT_EQ(account::to_ms(Json("1970-01-02")), 86400000);
  // The second string has a capital letter O in place of the zero of 2023. Unreadable values must
  // give an empty result, not 0, which would pass for a date in 1970.
  for (const Json& none : {Json("2023-11"), Json("2O23-11-14"), Json(true), Json(), Json::array(), Json::object()})
    EXPECT_FALSE(account::to_ms(none)) << none.dump();
}

// The rows mostly guard the order of the checks, since user agents name several browsers at once:
// the first holds Chrome, Safari and Edg and must read as Edge, and okhttp wins over the word
// Windows beside it. The iPhone row counts as mobile without the word Mobile.
TEST(AccountSessions, DeviceLabelsFromUserAgents) {
  struct Case {
    const char* ua;
    const char* label;
    bool mobile;
  } cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit Chrome/120 Safari/537 Edg/120", "Edge \u00B7 Windows", false},
      {"Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile Safari/537", "Chrome \u00B7 Android", true},
      {"okhttp/4.12 Windows", "Application Android", true},
      {"On'Mira Android/2.1", "Application Android", true},
      {"Onmira-Tavrel/1.4 (X11; Linux x86_64)", "Onmira Tavrel \u00B7 Linux", false},
      {"onmira_tavrel/1.4", "Onmira Tavrel \u00B7 Windows", false},
      {"curl/7.88.1", "Onmira Tavrel", false},
      {"Something Mobile", "Navigateur", true},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17) Safari/604", "Safari \u00B7 iOS", true},
      {"Mozilla/5.0 (Macintosh) Firefox/121", "Firefox \u00B7 macOS", false},
  };
  for (const Case& c : cases) {
    // The label and the mobile flag come back together, and each has its own expectation, so a
    // failure tells which of the two is wrong.
    const auto [label, mobile] = account::device_label(c.ua);
    EXPECT_EQ(label, c.label) << c.ua;
    EXPECT_EQ(mobile, c.mobile) << c.ua;
  }
}

// The expected rows hold calendar dates and times, which depend on the time zone. Pinning it to
// UTC keeps them the same on every machine: 1700000000 is 14/11/2023 22:13 in UTC, but already the
// 15th two hours further east.
class AccountUtc : public testing_support::TestEnv {
 protected:
  void SetUp() override {
    TestEnv::SetUp();
    env_.set("TZ", "UTC");
    // Changing TZ alone is not enough: the C library may go on using the zone it read earlier
    // until tzset reads the variable again.
    tzset();
  }
};

TEST_F(AccountUtc, SessionRowsCarryActivitySignInDateAndAddress) {
  // Five entries but three rows: the numeric sid and the bare string are skipped, so rows[2] below
  // is s4, not the third entry.
  const Json reply = Json::parse(R"([
    {"sid":"s1","current":true,"device":{"ua":"curl/8","ip":"10.0.0.2","lastSeenAt":1700000000,"createdAt":"2023-11-01T08:00:00Z"}},
    {"sid":"s2"},
    {"sid":3},
    "rien",
    {"sid":"s4","current":"yes","device":{"ua":"","lastSeenAt":"illisible"}}
  ])");
  // The relative-time wording is passed in by the caller. This one echoes the number it gets,
  // which shows that the 1700000000 seconds of the reply were turned into milliseconds first.
  const auto rows = account::parse_sessions(reply, [](std::int64_t at) { return "il y a " + std::to_string(at); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "Onmira Tavrel");
  EXPECT_EQ(rows[0].detail, "Actif il y a 1700000000000 \u00B7 connecté le 01/11/2023 \u00B7 10.0.0.2");
  EXPECT_TRUE(rows[0].current);
  // An entry with a sid but no device object is still listed, since its sid is known.
  EXPECT_EQ(rows[1].label, "Appareil inconnu");
  EXPECT_EQ(rows[1].detail, "Activité inconnue");
  // An unreadable lastSeenAt reads the same as a missing one, and the empty address adds no
  // trailing separator.
  EXPECT_EQ(rows[2].detail, "Activité inconnue");
  // Only a JSON true marks the current session; the string "yes" does not.
  EXPECT_FALSE(rows[2].current);
  EXPECT_TRUE(account::parse_sessions(Json::object(), {}).empty());
}

TEST_F(AccountUtc, WebhookSummaryAndStatusLines) {
  // Seven entries give six hooks: the one without an id is dropped, so hooks[5] is w6.
  const Json reply = Json::parse(R"({"hooks":[
    {"id":12,"url":"https://a.example/h","events":["track.started","track.liked","autre",5],"secretHint":"f00d",
     "lastAt":1700000000,"lastStatus":204},
    {"id":"w2","enabled":false,"failures":7,"lastAt":1700000000,"lastStatus":200},
    {"id":"w3","lastAt":1700000000,"lastStatus":404},
    {"id":"w4","lastAt":1700000000},
    {"id":"w5","events":"non"},
    {"url":"sans id"},
    {"id":"w6","enabled":false,"failures":18446744073709551615}
  ]})");
  const auto hooks = account::parse_webhooks(reply);
  ASSERT_EQ(hooks.size(), 6u);
  // A numeric id becomes text, so numeric and string ids can be used alike when a request path is
  // built.
  EXPECT_EQ(hooks[0].id, "12");
  // Known events are translated, an unknown name is shown as written, and the 5, which is not a
  // string, is left out.
  EXPECT_EQ(hooks[0].summary, "Titre lancé \u00B7 Titre liké \u00B7 autre \u00B7 clé \u2026f00d");
  EXPECT_EQ(hooks[0].status, "Dernier envoi réussi (204) le 14/11/2023 22:13");
  // Being disabled comes before the last delivery: w2 shows its failures although its last status
  // was 200.
  EXPECT_EQ(hooks[1].status, "Désactivé après 7 échecs : générez une nouvelle clé pour le relancer");
  EXPECT_FALSE(hooks[1].enabled);
  EXPECT_EQ(hooks[2].status, "Dernier envoi en échec (404) le 14/11/2023 22:13");
  // With a date but no status code, the delivery counts as failed and the parentheses stay empty.
  EXPECT_EQ(hooks[3].status, "Dernier envoi en échec () le 14/11/2023 22:13");
  // Events that are not a list count as none, and a missing hint as empty, so just the fixed parts
  // of the summary remain.
  EXPECT_EQ(hooks[4].summary, " \u00B7 clé \u2026");
  EXPECT_EQ(hooks[4].status, "Jamais déclenché");
  // A count past the signed 64-bit range reads as 0, not as a wrapped negative number.
  EXPECT_EQ(hooks[5].status, "Désactivé après 0 échecs : générez une nouvelle clé pour le relancer");
  EXPECT_TRUE(account::parse_webhooks(Json::array()).empty());
}

// The three facts are the user's name, whether a password exists, and the exclusive flag, which
// makes the deletion dialog ask for the typed name instead of a password.
account::UserFacts facts(bool has_password, bool exclusive = false) { return {"Zoé", has_password, exclusive}; }

// Fills the dialog's fields in order and asks for its request.
om::Result<std::optional<account::DialogRequest>, std::string> confirm(Dialog d, std::vector<std::string> values,
                                                                       std::string_view user = "Zoé") {
  // The dialog is taken by value, so a test can confirm the same one many times. Filling stops at
  // the shorter of the two lists: fields without a value keep what the dialog put there.
  for (std::size_t i = 0; i < values.size() && i < d.fields.size(); ++i) d.fields[i].value = values[i];
  // The result has two layers: an error is the message of a failed check, and a success may still
  // hold no request when the dialog has nothing to send.
  return account::dialog_request(d, user);
}

TEST(AccountDialogs, PasswordDialogsFollowWhetherThereIsOne) {
  const Dialog create = *account::dialog_for(account::ChangePassword{true}, facts(false));
  EXPECT_EQ(create.title, "Créer un mot de passe");
  ASSERT_EQ(create.fields.size(), 2u);
  auto r = confirm(create, {"éèàùç!", "éèàùç!"});
  ASSERT_TRUE(r.ok());
  // The current password is sent as an empty string, not left out, when there was none. The new
  // one has six characters, exactly the minimum.
  EXPECT_EQ((*r.value()).body, (Json{{"currentPassword", ""}, {"newPassword", "éèàùç!"}}));
  EXPECT_EQ((*r.value()).success, "Mot de passe créé");

  const Dialog change = *account::dialog_for(account::ChangePassword{false}, facts(true));
  EXPECT_EQ(change.title, "Changer le mot de passe");
  ASSERT_EQ(change.fields.size(), 3u);
  EXPECT_TRUE(change.fields[0].password && change.fields[1].password && change.fields[2].password);
  EXPECT_EQ(confirm(change, {"", "abcdef", "abcdef"}).error(), "Entrez votre mot de passe actuel.");
  // The two new passwords also differ here, so this fixes the order: length is reported before the
  // mismatch.
  EXPECT_EQ(confirm(change, {"old", "abcde", "autre"}).error(), "Le nouveau mot de passe doit faire au moins 6 caractères.");
  EXPECT_EQ(confirm(change, {"old", "abcdef", "abcdeg"}).error(), "Les mots de passe ne correspondent pas.");
  // Passwords are sent exactly as typed. Unlike names and addresses, their outer spaces are part
  // of the value and must not be trimmed.
  EXPECT_EQ((*confirm(change, {" old ", "abcdef", "abcdef"}).value()).body,
            (Json{{"currentPassword", " old "}, {"newPassword", "abcdef"}}));
}

TEST(AccountDialogs, ChecksOfNameEmailAndDeletion) {
  const Dialog name = *account::dialog_for(account::ChangeUsername{}, facts(true));
  EXPECT_EQ(name.fields.at(0).value, "Zoé");
  const std::string err = "Le pseudo doit faire entre 2 et 30 caractères.";
  EXPECT_EQ(confirm(name, {"a"}).error(), err);
  // One character past the upper limit of 30; the single letter above is one short of the lower
  // limit.
  EXPECT_EQ(confirm(name, {std::string(31, 'x')}).error(), err);
  EXPECT_EQ((*confirm(name, {"  Léa  "}).value()).body, (Json{{"username", "Léa"}}));

  struct Mail {
    const char* address;
    bool valid;
  } mails[] = {{"a@b.fr", true},   {"ab.fr", false},  {"@b.fr", false},    {"a@bfr", false},
               {"a@.b.fr", false}, {"a@b.fr.", false}, {"a b@c.fr", false}, {"a@b@c.fr", true}};
  // The address needs something before the @ and a dot inside the domain, neither first nor last,
  // and no space. It is a light check: a second @ passes.
  for (const Mail& m : mails) EXPECT_EQ(account::email_valid(m.address), m.valid) << m.address;
  const Dialog mail = *account::dialog_for(account::ChangeEmail{false}, facts(true));
  ASSERT_EQ(mail.fields.size(), 2u);
  EXPECT_EQ(confirm(mail, {"x@y.fr", ""}).error(), "Entrez votre mot de passe.");
  EXPECT_EQ((*confirm(mail, {" x@y.fr ", "pw"}).value()).body, (Json{{"email", "x@y.fr"}, {"password", "pw"}}));
  // An account without a password gets no password field, yet the body still carries the password
  // key, empty.
  const Dialog mail_sso = *account::dialog_for(account::ChangeEmail{true}, facts(false));
  ASSERT_EQ(mail_sso.fields.size(), 1u);
  EXPECT_EQ((*confirm(mail_sso, {"x@y.fr"}).value()).body, (Json{{"email", "x@y.fr"}, {"password", ""}}));

  // These facts have both a password and the exclusive flag, and the flag wins: the dialog asks
  // for the name.
  const Dialog typed = *account::dialog_for(account::DeleteAccount{}, facts(true, true));
  EXPECT_EQ(typed.fields.at(0).label, "Tapez « Zoé » pour confirmer");
  EXPECT_TRUE(typed.danger);
  EXPECT_EQ(confirm(typed, {"zoe"}).error(), "Tapez votre nom d'utilisateur pour confirmer.");
  // Outer spaces and case are ignored, even for the accented É, but the accent itself counts, as
  // "zoe" shows above. The body carries the trimmed text as typed, not the stored name.
  EXPECT_EQ((*confirm(typed, {"  zOÉ "}).value()).body, (Json{{"confirm", "zOÉ"}}));
  const Dialog bare = *account::dialog_for(account::DeleteAccount{}, facts(false));
  EXPECT_TRUE(bare.fields.empty());
  // With neither password nor flag there is nothing to fill in, but the request still has a body,
  // an empty object, unlike the confirmations tested below, which have none.
  EXPECT_EQ((*confirm(bare, {}).value()).body, Json::object());
  const Dialog pw = *account::dialog_for(account::DeleteAccount{}, facts(true));
  EXPECT_EQ(confirm(pw, {""}).error(), "Entrez votre mot de passe.");
}

TEST(AccountDialogs, RequestsOfTheConfirmations) {
  struct Case {
    account::Action action;
    const char* method;
    const char* path;
    const char* success;
  } cases[] = {
      {account::RevokeSession{"s/1"}, "DELETE", "/api/auth/sessions/s%2F1", "Appareil déconnecté"},
      {account::RevokeOtherSessions{}, "DELETE", "/api/auth/sessions", ""},
      {account::DeleteWebhook{"w 1"}, "DELETE", "/api/webhooks/w%201", "Webhook supprimé"},
      {account::RenewWebhookSecret{"w1"}, "POST", "/api/webhooks/w1/secret", ""},
      {account::UnlinkDiscord{}, "DELETE", "/api/auth/discord/unlink", "Compte Discord délié"},
      {account::UnlinkGoogle{}, "DELETE", "/api/auth/google/unlink", "Compte Google délié"},
  };
  // The ids "s/1" and "w 1" check the escaping: an unescaped slash would add a segment to the path
  // and address something else.
  for (const Case& c : cases) {
    const auto d = account::dialog_for(c.action, facts(true));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cancel_label, "Annuler");
    const auto r = confirm(*d, {});
    // Both layers are checked before r.value() is followed: no error, and a request present.
    ASSERT_TRUE(r.ok() && r.value());
    EXPECT_EQ(r.value()->method, c.method);
    EXPECT_EQ(r.value()->path, c.path);
    EXPECT_FALSE(r.value()->body);
    EXPECT_EQ(r.value()->success, c.success);
  }
  EXPECT_FALSE(account::dialog_for(account::Dismiss{}, facts(true)));
  const Dialog secret = account::secret_dialog("s3cr3t");
  EXPECT_TRUE(secret.cancel_label.empty());
  EXPECT_TRUE(secret.fields.at(0).read_only);
  EXPECT_EQ(secret.fields.at(0).value, "s3cr3t");
  const auto dismiss = account::dialog_request(secret, "Zoé");
  ASSERT_TRUE(dismiss.ok());
  // Closing the secret's dialog succeeds with no request, which is how a caller tells "nothing to
  // send" from a failed check.
  EXPECT_FALSE(dismiss.value());
  EXPECT_EQ(account::closed_sessions_text(1), "1 appareil déconnecté");
  EXPECT_EQ(account::closed_sessions_text(3), "3 appareils déconnectés");
  EXPECT_EQ(account::closed_sessions_text(0), "Aucun autre appareil");
}

class AccountFiles : public testing_support::TestEnv {
 protected:
  // The temporary stream closes at the end of its statement, so the bytes are on disk before the
  // path is returned. Writing a name again replaces the earlier content.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

TEST_F(AccountFiles, MediaTypesAndDataUrls) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"COVER.PNG", "image/png"}, {".flac", "application/octet-stream"}, {"notes", "application/octet-stream"},
               {"live.set.mp3", "audio/mpeg"}, {"a.M4A", "audio/mp4"}, {"x.jpeg", "image/jpeg"}, {"..", "application/octet-stream"}};
  // The last extension decides, whatever its case: live.set.mp3 is audio/mpeg. A name that merely
  // begins with a dot, such as .flac, has no extension and gets the generic type.
  for (const Case& c : cases) EXPECT_EQ(account::media_type(c.name), c.type) << c.name;
  EXPECT_EQ(account::data_url(file("vide.mp3", ""), 3, "gros").value(), "data:audio/mpeg;base64,");
  // The limit is inclusive: three bytes pass a limit of 3, while the next line refuses them at 2
  // with the caller's own message.
  EXPECT_EQ(account::data_url(file("a.png", "abc"), 3, "gros").value(), "data:image/png;base64,YWJj");
  EXPECT_EQ(account::data_url(file("a.png", "abc"), 2, "gros").error(), "gros");
  EXPECT_FALSE(account::data_url(dir_ / "absent.png", 3, "gros").ok());
}

TEST_F(AccountFiles, FormChecksInOrderWithTheSizeLimits) {
  account::LocalForm f;
  f.title = "  ";
  f.artists = "A";
  EXPECT_EQ(account::check_local_form(f).error(), "Titre et au moins un artiste requis");
  f.title = " Titre ";
  EXPECT_EQ(account::check_local_form(f).error(), "Sélectionnez un fichier audio");
  f.audio_file = file("big.mp3", std::string(account::kMaxAudioBytes + 1, 'a'));
  EXPECT_EQ(account::check_local_form(f).error(), "Fichier trop lourd (max ~70 Mo)");
  // Exactly the limit passes, so the check moves on to the cover, the next one in order.
  f.audio_file = file("ok.mp3", std::string(account::kMaxAudioBytes, 'a'));
  f.cover_file = file("c.png", std::string(account::kMaxCoverBytes + 1, 'c'));
  EXPECT_EQ(account::check_local_form(f).error(), "Image de couverture trop lourde (max 10 Mo)");
  f.cover_file = file("c.png", std::string(account::kMaxCoverBytes, 'c'));
  const auto ok = account::check_local_form(f);
  ASSERT_TRUE(ok.ok());
  // The check returns a cleaned form; the spaces around the title are gone there.
  EXPECT_EQ(ok->title, "Titre");
  // Editing needs no new audio; a size that cannot be read passes.
  account::LocalForm edit;
  edit.title = "T";
  edit.artists = "A";
  // The upload id is what makes this an edit, and so lets the missing audio file through.
  edit.upload_id = "u1";
  edit.cover_file = dir_ / "absent.png";
  EXPECT_TRUE(account::check_local_form(edit).ok());
}

TEST_F(AccountFiles, UploadBodiesOfANewUploadAndOfAnEdit) {
  // The third value is the upload id, empty for a new upload, and the fourth is the audio file.
  account::Upload fresh{"Titre", "A, B", std::nullopt, file("son.mp3", "ID3"), std::nullopt, std::nullopt};
  const Json body = account::upload_body(fresh).value();
  EXPECT_EQ(body, (Json{{"title", "Titre"},
                        {"artist", "A, B"},
                        {"memberArtists", Json::array()},
                        {"cover", nullptr},
                        {"coverName", nullptr},
                        {"lyrics", nullptr},
                        {"audio", "data:audio/mpeg;base64,SUQz"},
                        {"audioName", "son.mp3"}}));
  account::Upload edit{"T", "A", std::string("u1"), std::nullopt, std::nullopt, std::nullopt};
  // An edit leaves out the keys of files that were not chosen, whereas a new upload sends null for
  // its missing cover and lyrics.
  EXPECT_EQ(account::upload_body(edit).value(), (Json{{"title", "T"}, {"artist", "A"}, {"memberArtists", Json::array()}}));
  // A lone 0xE9 byte is é in Latin-1 but not valid UTF-8, which JSON text must be. The error has
  // to name the file so the user knows which one to replace.
  edit.lyrics_file = file("latin1.lrc", "caf\xe9");
  const auto bad = account::upload_body(edit);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("latin1.lrc"), std::string::npos);
  edit.lyrics_file = file("p.lrc", "[00:01.00]Été");
  edit.cover_file = file("c.jpg", "jpg");
  const Json edited = account::upload_body(edit).value();
  EXPECT_EQ(edited["lyrics"], "[00:01.00]Été");
  EXPECT_EQ(edited["coverName"], "c.jpg");
  EXPECT_FALSE(edited.contains("audio"));
  // Each file is read to its cap only: lyrics of a byte more than theirs, and an audio file
  // that grew past the form's check, are refused with the form's words.
  edit.lyrics_file = file("long.lrc", std::string(account::kMaxLyricsBytes, 'a'));
  EXPECT_TRUE(account::upload_body(edit).ok());
  edit.lyrics_file = file("longer.lrc", std::string(account::kMaxLyricsBytes + 1, 'a'));
  EXPECT_EQ(account::upload_body(edit).error(), "Paroles trop lourdes (max 1 Mo)");
  // The form's check is not called here, so the refusal must come from upload_body itself. If the
  // file could not be made, the message would be a different one, hence the ASSERT.
  ASSERT_TRUE(testing_support::make_sparse(dir_ / "grown.wav", account::kMaxAudioBytes + 1));
  fresh.audio_file = dir_ / "grown.wav";
  EXPECT_EQ(account::upload_body(fresh).error(), "Fichier trop lourd (max ~70 Mo)");
}

TEST_F(AccountFiles, AFolderChosenForAFileIsRefusedAndNothingIsSent) {
  // Named like the files it stands for: only what it is tells it apart.
  const std::string folder = dir_ / "Pochette.png";
  std::filesystem::create_directories(folder);
  const std::string refused = "lecture impossible de « Pochette.png » (un dossier porte ce nom)";
  // The limit is far above anything here, so the refusal must come from the path being a folder
  // and not from its size.
  const auto url = account::data_url(folder, account::kMaxCoverBytes, "gros");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), refused);
  for (const char* slot : {"cover", "lyrics", "audio"}) {
    // Each round starts from a complete new upload and puts the folder in one slot, so that slot
    // alone can cause the error.
    account::Upload u{"Titre", "A", std::nullopt, file("son.mp3", "ID3"), std::nullopt, std::nullopt};
    if (std::string(slot) == "cover") u.cover_file = folder;
    if (std::string(slot) == "lyrics") u.lyrics_file = folder;
    if (std::string(slot) == "audio") u.audio_file = folder;
    const auto body = account::upload_body(u);
    ASSERT_FALSE(body.ok()) << slot;
    EXPECT_EQ(body.error(), refused) << slot;
  }
}

TEST(AccountDownloads, OneEntryOfEachKindWithItsDetail) {
  const Json reply = Json::parse(R"({"downloads":[
    {"os":"Windows","url":"/x","filename":"X.exe"},
    {"os":"windows","url":"/dl/setup.exe","filename":"setup.exe","size":48339353,"version":"2.4"},
    {"os":"windows","url":"/second.exe"},
    {"os":"android","url":"https://cdn.example/a.apk","filename":"a.apk","size":262144,"version":"1.0"},
    {"kind":"3ds-3dsx","url":"/h.3dsx","filename":"h.3dsx"},
    "rien"
  ]})");
  const auto list = account::parse_downloads(reply);
  ASSERT_EQ(list.size(), 3u);
  // The first entry that matches exactly is taken: "Windows" with a capital does not match, and
  // /second.exe comes too late. The size is in units of 1,048,576 bytes with a decimal comma:
  // 48339353 gives 46,1.
  EXPECT_EQ(list[0], (account::AppDownload{"Windows", "Installateur Windows", "/dl/setup.exe", "setup.exe", "v2.4 \u00B7 46,1 Mo"}));
  // 262144 bytes are exactly 0.25 of a unit, and the tie is shown as 0,2, not 0,3.
  EXPECT_EQ(list[1].detail, "v1.0 \u00B7 0,2 Mo");
  EXPECT_EQ(list[2].group, "Nintendo 3DS");
  EXPECT_EQ(list[2].title, "Homebrew Launcher (.3dsx)");
  // A missing version and size do not drop the entry: the version part is a bare v and the size
  // reads as zero.
  EXPECT_EQ(list[2].detail, "v \u00B7 0,0 Mo");
  EXPECT_TRUE(account::parse_downloads(Json::parse(R"({"downloads":[]})")).empty());
  EXPECT_TRUE(account::parse_downloads(Json::array()).empty());
}

TEST(AccountTime, RelativeTimeIsTheSharedWording) {
  // The current time is passed in, so the expected texts do not depend on the clock.
  const std::int64_t now = 1'700'000'000'000;
  EXPECT_EQ(library::relative_time(now - 10'000, now), "à l'instant");
  EXPECT_EQ(library::relative_time(now - 5 * 60'000, now), "il y a 5 min");
  EXPECT_EQ(library::relative_time(now - 3 * 3'600'000, now), "il y a 3 h");
}

}  // namespace
