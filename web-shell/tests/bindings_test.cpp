// The plugin and session hand-off bindings in a real web view: the service's page calls
// them, the user answers the install dialog, files land in the configuration folder, and
// pages of other origins are refused.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>

#include "bridge.hpp"
#include "core.hpp"
#include "page_harness.hpp"
#include "plugins.hpp"
#include "presence.hpp"
#include "session_link.hpp"

namespace {

using page_harness::kReportJs;
using page_harness::PageTest;
using page_harness::Spin;
using testing_support::read_all;
using testing_support::Reply;
using testing_support::write_all;

// Answers the open install dialogs in turn with the given responses; their texts are kept.
struct DialogAnswerer {
  // Matched to dialogs by the order in which they are seen; a dialog past the end of this list is
  // answered with CANCEL.
  std::vector<int> responses;
  std::vector<std::string> texts;
  // Meant to be called on each turn of a wait loop. A dialog is recorded and answered whenever it
  // is found visible, so one still on screen at the next poll would be counted a second time and
  // use up the next response.
  void Poll() {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
      gchar* text = nullptr;
      g_object_get(l->data, "text", &text, nullptr);
      // Recorded before the response is picked: the new size of `texts` is this dialog's rank,
      // counted from one.
      texts.push_back(text ? text : "");
      g_free(text);
      // With two responses, the first dialog makes the size 1 and takes responses[0], the second
      // takes responses[1], and a third (3 > 2) is cancelled.
      int r = texts.size() <= responses.size() ? responses[texts.size() - 1] : GTK_RESPONSE_CANCEL;
      gtk_dialog_response(GTK_DIALOG(l->data), r);
    }
    // Frees the list cells only; the windows in it belong to GTK.
    g_list_free(all);
  }
};

class PluginsTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so the check is needed here
    // before `view_` is used.
    if (IsSkipped()) return;
    plugins::RegisterPluginBindings(view_.get());
    std::string folder = config("plugins");
    write_all(folder + "/Hand Made.js",
              "window.handRan = [this === window, Onmira.v, plugin.name];");
    write_all(folder + "/throws.js", "throw new Error('boom');");
    // One byte over the cap: the file is still listed, but with size 0 and no source.
    write_all(folder + "/big.js", std::string(plugins::kMaxPluginBytes + 1, ' '));
    // This file and the directory below must stay out of the listing: one lacks the .js ending,
    // the other has a valid name but is no regular file.
    write_all(folder + "/notes.txt", "not a plugin");
    mkdir((folder + "/dir.js").c_str(), 0700);
    // `enabled` is text instead of a boolean, and `extra` is a member the shell has no use for;
    // both are checked again in the file written back at the end of the first test.
    write_all(config("plugins.json"), R"({"enabled": "yes", "extra": 1})");
  }
};

// The steps are awaited one after another because each relies on the state the last one left. The
// first boot starts ok.js alone; ok.js is then switched off and the two hand-placed files on, so
// the second boot adds the other two entries of `started`, three in all. `__boot` stands in for
// the page's own loader: it hands each plugin its `api` and `plugin` objects and notes whether it
// started or failed.
const char* kPluginsPage = R"(<!DOCTYPE html><html><body><script>%REPORT%
var started = [];
window.Onmira = {v: 7, __boot: function (name) {
  if (name === 'refused.js') return null;
  return {api: {v: 7}, plugin: {name: name},
          started: function () { started.push(name); },
          failed: function (e) { started.push('failed:' + name + ':' + e.message); }};
}};
// Started plugins run in scripts of their own: waits (10 s at most) until `done` holds.
function until(done) {
  return new Promise(function (r) {
    var tries = 0;
    (function poll() { if (done() || ++tries > 500) r(); else setTimeout(poll, 20); })();
  });
}
function brief(list) {
  return [list.enabled, list.safeMode, list.platform, list.plugins.map(function (p) {
    return [p.file, p.enabled, p.size, p.source.length];
  })];
}
window.addEventListener('load', async function () {
  var r = {};
  var header = '// ==UserScript==\n// ==OnmiraPlugin==\n';
  r.badName = await settle(omPluginsInstall('Bad Name.js', header));
  r.noHeader = await settle(omPluginsInstall('ok.js', 'x'));
  r.empty = await settle(omPluginsInstall('ok.js', ''));
  r.tooBig = await settle(omPluginsInstall('ok.js', header + 'x'.repeat(2097152)));
  r.install = await settle(omPluginsInstall('ok.js', header + 'window.okRan = Onmira.v;'));
  r.cancelled = await settle(omPluginsInstall('no.js', header));
  r.list = brief(await omPluginsList());
  r.bootHandPlaced = await omPluginsBoot();
  await omPluginsSetEnabled('Hand Made.js', true);
  await omPluginsSetEnabled('throws.js', true);
  r.off1 = await settle(omPluginsSetEnabled('ok.js', false));
  r.off2 = await settle(omPluginsSetEnabled('ok.js', false));
  r.offBad = await settle(omPluginsSetEnabled('../a.js', false));
  r.boot = await omPluginsBoot();
  await until(function () { return started.length >= 3; });
  r.started = started.slice();
  r.handRan = window.handRan;
  await omPluginsSetEnabled('*', false);
  r.bootMasterOff = await omPluginsBoot();
  r.listMasterOff = brief(await omPluginsList());
  await omPluginsSetEnabled('*', true);
  await omPluginsSetEnabled('ok.js', true);
  r.bootAll = await omPluginsBoot();
  await until(function () { return window.okRan !== undefined; });
  r.okRan = window.okRan;
  await omPluginsSetSafeMode(true);
  r.bootSafe = await omPluginsBoot();
  r.safeList = brief(await omPluginsList())[1];
  await omPluginsSetSafeMode('yes');
  r.safeAfterText = brief(await omPluginsList())[1];
  r.remove = await settle(omPluginsRemove('ok.js'));
  r.removeAgain = await settle(omPluginsRemove('ok.js'));
  r.removeBad = await settle(omPluginsRemove('../x.js'));
  r.http = await settle(omPluginsHttpGet('http://example.org/'));
  r.space = await settle(omPluginsHttpGet('https://a b'));
  report(r);
});
</script></body></html>)";

TEST_F(PluginsTest, InstallAsksTheUserThenListsSwitchesBootsAndRemoves) {
  Open("/", core::Substitute(kPluginsPage, "%REPORT%", kReportJs));
  // ACCEPT goes to the install of ok.js and CANCEL to that of no.js. The four faulty installs
  // before them must open no dialog, or they would take these answers.
  DialogAnswerer dialogs{{GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}, {}};
  // The dialogs are answered inside the wait for the report: the page is itself awaiting the
  // install promise, so waiting for the report alone would never get past the first dialog.
  ASSERT_TRUE(Spin([&] {
    dialogs.Poll();
    return !Report().empty();
  }));
  std::string r = Report();
  // Looks for a fragment of the report's JSON text, so the order of members matters where a
  // fragment spans several. A miss does not stop the test, and prints the whole report.
  auto has = [&](const std::string& part) {
    EXPECT_NE(r.find(part), std::string::npos) << part << "\n in " << r;
  };
  has(R"("badName":{"err":"Nom de plugin invalide"})");
  has(R"("noHeader":{"err":"L'en-tête ==OnmiraPlugin== manque"})");
  has(R"("empty":{"err":"Fichier vide"})");
  // The delimiter `x` is needed because the message itself contains `)"`, which would end a plain
  // raw string. The text sent is the 38-character header plus 2097152 characters, so it is over
  // the cap by the header alone.
  has(R"x("tooBig":{"err":"Fichier trop gros (2 Mo au plus)"})x");
  has(R"("install":{"ok":true})");
  has(R"("cancelled":{"err":"Installation annulée"})");
  // Files placed by hand are listed under the looser rule, but stay off until switched on;
  // the oversized one shows no source.
  has(R"("list":[true,false,"linux",[["Hand Made.js",false,58,58],["big.js",false,0,0],)"
      R"(["ok.js",true,62,62],["throws.js",false,24,24]]],"bootHandPlaced":["ok.js"])");
  // Switching off a plugin that is already off succeeds too; only the name is judged, and a path
  // leading out of the folder fails that rule.
  has(R"("off1":{"ok":true},"off2":{"ok":true},"offBad":{"err":"Nom de plugin invalide"})");
  has(R"("boot":["Hand Made.js","throws.js"])");
  // ok.js comes from the first boot, the other two from the second. An exception in throws.js
  // reaches its own `failed` callback and does not undo the plugin started before it. `handRan`
  // shows that a plugin runs with `this` as the window, sees the page's globals and receives its
  // `plugin` object.
  has(R"("started":["ok.js","Hand Made.js","failed:throws.js:boom"],"handRan":[true,7,"Hand Made.js"])");
  // The name "*" is the master switch: with it off nothing boots, whatever the switches of the
  // single files say.
  has(R"("bootMasterOff":[],"listMasterOff":[false,false,"linux",)");
  // The single switches outlive the master one: the hand-placed files boot again without being
  // allowed anew, and ok.js after its own switch is turned back on.
  has(R"("bootAll":["Hand Made.js","ok.js","throws.js"])");
  // Safe mode empties the boot list while the plugins stay enabled. Unlike `enabled` in the
  // settings file, the text 'yes' given to omPluginsSetSafeMode does not count as true: it leaves
  // safe mode off.
  has(R"("okRan":7,"bootSafe":[],"safeList":true,"safeAfterText":false)");
  has(R"("remove":{"ok":true},"removeAgain":{"err":"Impossible de supprimer ce fichier"})");
  has(R"("removeBad":{"err":"Nom de plugin invalide"})");
  has(R"("http":{"err":"Seules les adresses https sont acceptées"})");
  // The scheme is right here, but the space in the address brings the same refusal as plain http.
  has(R"("space":{"err":"Seules les adresses https sont acceptées"})");

  // Fatal on a mismatch, since the next lines index both entries. Two is also the proof that the
  // faulty installs asked the user nothing.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[0], "Installer le plugin « ok.js » ?");
  EXPECT_EQ(dialogs.texts[1], "Installer le plugin « no.js » ?");
  EXPECT_FALSE(g_file_test(config("plugins/no.js").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(config("plugins/ok.js").c_str(), G_FILE_TEST_EXISTS));
  // The text "yes" was read as true and written back as true; other members are carried.
  EXPECT_EQ(read_all(config("plugins.json")),
            "{\n  \"enabled\": true,\n  \"extra\": 1,\n  \"disabled\": [],\n  \"allowed\": [\n"
            "    \"Hand Made.js\",\n    \"throws.js\"\n  ]\n}");
}

TEST_F(PluginsTest, OnlyTheFirstHundredEntriesAreListedSorted) {
  for (int i = 0; i < 150; ++i) write_all(config("plugins/p" + std::to_string(1000 + i) + ".js"), "");
  // Called directly, with no page open: the folder holds these 150 files besides those of SetUp,
  // and the cap of 100 applies to the names themselves, not just to what a page is shown.
  auto names = plugins::ListPluginFiles();
  EXPECT_EQ(names.size(), 100u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// The peak of this process's resident memory, in bytes.
std::size_t PeakResident() {
  const std::string status = read_all("/proc/self/status");
  const std::size_t at = status.find("VmHWM:");
  // The kernel gives the figure in kB after the six characters of "VmHWM:"; stoull skips the
  // blanks before the number and stops at the unit. "VmHWM:  204800 kB" gives 204800 * 1024 =
  // 209715200. Without such a line the result is 0.
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6)) * 1024;
}

// Does not build on PluginsTest, whose sample files would join the listing and change its counts.
class PluginBound : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped()) return;
    plugins::RegisterPluginBindings(view_.get());
  }
};

// A hundred plugin files at their cap, made of control bytes (six times their size once written
// as JSON), listed three times: each listing carries at most kMaxListedBytes of code, says in
// French how many it listed without, and the shell stays under 500 MiB.
TEST_F(PluginBound, AListingAtItsBoundStaysSmall) {
  // Starting at 100 keeps the numbers three digits wide, p100 to p199. Together the files hold a
  // hundred times the cap, far more than one listing may carry.
  for (int i = 0; i < 100; ++i)
    write_all(config("plugins/p" + std::to_string(100 + i) + ".js"), std::string(plugins::kMaxPluginBytes, '\x01'));
  Open("/", std::string("<!DOCTYPE html><html><body><script>") + kReportJs +
                "window.addEventListener('load', async function () {"
                "var r = [];"
                "for (var i = 0; i < 3; i++) {"
                "  var l = await omPluginsList();"
                "  var carried = 0, bytes = 0;"
                "  l.plugins.forEach(function (p) { if (p.source.length) { carried++; bytes += p.source.length; } });"
                "  r.push([l.plugins.length, carried, bytes, l.notice]);"
                "}"
                "report(r);});</script></body></html>");
  const std::string r = AwaitReport(120000);
  // The bound counts bytes as written in JSON. One file of 2097152 control bytes takes six times
  // that, 12582912, which fits in 16 MiB (16777216); a second would bring it to 25165824. So one
  // plugin comes with its code and 99 without, where counting raw bytes would have let eight
  // through. Three equal rows show that a listing leaves nothing behind that alters the next.
  EXPECT_EQ(r, R"([[100,1,2097152,"99 plugins listés sans leur code : la liste ne transmet pas plus de 16 Mio de code."],)"
               R"([100,1,2097152,"99 plugins listés sans leur code : la liste ne transmet pas plus de 16 Mio de code."],)"
               R"([100,1,2097152,"99 plugins listés sans leur code : la liste ne transmet pas plus de 16 Mio de code."]])");
  // The peak belongs to the whole process and never goes down, so memory taken by earlier tests of
  // the same run counts as well. `kMemoryScale` stretches the limit of 524288000 bytes.
  EXPECT_LT(PeakResident(), static_cast<std::size_t>((std::size_t{500} << 20) * testing_support::kMemoryScale));
}

TEST(PluginNames, ListingAndInstallRules) {
  // `listed` is the looser rule, for files placed by hand, and `installable` the stricter one, for
  // names a page proposes; no name here is installable without being listed. The long names sit at
  // the limits: 49 letters before ".js" can be installed, 50 can only be listed, and 98 (101
  // characters in all) are refused by both. The ending is case-sensitive, as x.JS shows.
  struct Case {
    std::string name;
    bool listed, installable;
  } cases[] = {
      {"a.js", true, false},          {"ab.js", true, true},
      {"my-plugin2.js", true, true},  {"My Plugin.js", true, false},
      {"under_score.js", true, false}, {"-x.js", true, false},
      {".hidden.js", false, false},   {"a..b.js", false, false},
      {"x.JS", false, false},         {"é.js", false, false},
      {"../up.js", false, false},     {std::string(49, 'a') + ".js", true, true},
      {std::string(50, 'a') + ".js", true, false}, {std::string(98, 'a') + ".js", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plugins::IsValidPluginFileName(c.name), c.listed) << c.name;
    EXPECT_EQ(plugins::IsValidInstallName(c.name), c.installable) << c.name;
  }
}

// Downloads for plugins go through curl over HTTPS only, with the test's certificate.
TEST_F(PluginsTest, HttpGetFetchesTextOverHttps) {
  testing_support::TempDir certs;
  auto tls = testing_support::Tls::make(certs.path());
  testing_support::TestServer files(tls);
  // Must be set before the page asks for a download: curl takes its certificate authorities from
  // this variable, and would otherwise reject the test server's certificate.
  env_.set("CURL_CA_BUNDLE", tls.cert);
  files.on("GET", "/script.js", Reply::text("console.log('é');"));
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so the download succeeds but its content is
  // refused as not being text.
  files.on("GET", "/image.png", Reply::text(std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10), 200, "image/png"));
  // One byte over the cap. The page gets the same message as for a missing file, not one about the
  // size.
  files.on("GET", "/huge.txt", Reply::text(std::string(plugins::kMaxFetchBytes + 1, 'a')));
  // The last two downloads are started together, one good and one missing, to show that each
  // promise gets its own answer when calls overlap.
  std::string page = std::string("<!DOCTYPE html><html><body><script>") + kReportJs +
                     "window.addEventListener('load', async function () {"
                     "var base = " + core::JsonString(files.origin()) + "; var r = {};"
                     "r.text = await settle(omPluginsHttpGet(base + '/script.js'));"
                     "r.image = await settle(omPluginsHttpGet(base + '/image.png'));"
                     "r.missing = await settle(omPluginsHttpGet(base + '/missing'));"
                     "r.huge = await settle(omPluginsHttpGet(base + '/huge.txt'));"
                     "var both = await Promise.all([settle(omPluginsHttpGet(base + '/script.js')),"
                     " settle(omPluginsHttpGet(base + '/missing'))]);"
                     "r.both = both; report(r);});</script></body></html>";
  Open("/", page);
  EXPECT_EQ(AwaitReport(),
            R"({"text":{"ok":"console.log('é');"},"image":{"err":"Le fichier reçu n'est pas du texte"},)"
            R"("missing":{"err":"Téléchargement impossible"},"huge":{"err":"Téléchargement impossible"},)"
            R"("both":[{"ok":"console.log('é');"},{"err":"Téléchargement impossible"}]})");
}

class SessionLinkTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped()) return;
    // With no mask, a file created without an explicit mode would be open to everyone; the 0600
    // checked later can then come only from the code that writes the file. The mask applies to the
    // whole process.
    umask(0);
    server_.on("GET", "/api/auth/me", Reply::json(R"({"user":{"id":42,"username":"zoé"}})"));
    server_.on("POST", "/api/auth/token/exchange", Reply::json(R"({"token":")" + kToken + "\"}"));
    // The address has a path and a query on purpose: the session file must hold the bare origin
    // only.
    session_link::InstallSessionLink(view_.get(), server_.origin() + "/player?x=1");
  }
  std::string File() { return read_all(config("tui-session.json")); }
  // 32 hexadecimal digits in both cases of letters; the page below shows that 31 are too few and
  // 200 still accepted.
  const std::string kToken = "0123456789abcdef0123456789ABCDEF";
};

// The page waits until the shell holds a token, then probes the save rules.
const char* kSessionPage = R"(<!DOCTYPE html><html><body><script>%REPORT%
function pause(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
window.addEventListener('load', async function () {
  var r = {}, state = null;
  for (var i = 0; i < 40; i++) {
    state = await omTuiLinkState();
    if (state && (state.hasToken || state.loggedOut)) break;
    await pause(250);
  }
  r.state = state;
  if (!state.loggedOut) {
    var hex = function (n) { return 'a'.repeat(n); };
    r.short = await settle(omTuiLinkSave(hex(31), '7', 'x'));
    r.long = await settle(omTuiLinkSave(hex(201), '7', 'x'));
    r.notHex = await settle(omTuiLinkSave(hex(31) + 'g', '7', 'x'));
    r.noUser = await settle(omTuiLinkSave(hex(32), '', 'x'));
    r.ok = await settle(omTuiLinkSave('F'.repeat(200), '7', 'é'.repeat(100)));
  }
  report(r);
});
</script></body></html>)";

TEST_F(SessionLinkTest, TheWebSignInReachesTheTerminalClientFile) {
  // A file of another origin counts as absent: the page exchanges again.
  write_all(config("tui-session.json"), R"({"origin":"https://old.example","token":"x","userId":"1"})");
  // The page polls the state up to 40 times, 250 ms apart, as the exchange runs on its own after
  // loading. Its save attempts come after that, so the file read below holds the last accepted
  // save and not the exchanged token.
  Open("/", core::Substitute(kSessionPage, "%REPORT%", kReportJs));
  std::string r = AwaitReport();
  EXPECT_EQ(server_.count("POST", "/api/auth/token/exchange"), 1u);
  // The service gives the id as the number 42; the shell hands it on as text.
  EXPECT_NE(r.find(R"("state":{"userId":"42","hasToken":true,"loggedOut":false})"), std::string::npos) << r;
  // A refused save rejects with the bare value false, with no message. The `notHex` token has 32
  // characters, the length of `kToken`, so its final g is what fails.
  EXPECT_NE(r.find(R"("short":{"err":false},"long":{"err":false},"notHex":{"err":false},"noUser":{"err":false})"),
            std::string::npos) << r;
  EXPECT_NE(r.find(R"("ok":{"ok":true})"), std::string::npos) << r;
  // The user name is cut to 127 bytes at a character boundary: 63 "é".
  std::string name;
  // "é" takes two bytes in UTF-8: 63 of them make 126, and a 64th would end at 128, past the
  // limit. Cutting at byte 127 exactly would leave half a character in the file.
  for (int i = 0; i < 63; ++i) name += "é";
  EXPECT_EQ(File(), R"({"origin":")" + server_.origin() + R"(","token":")" + std::string(200, 'F') +
                        R"(","userId":"7","username":")" + name + R"("})");
  EXPECT_EQ(testing_support::file_mode(config("tui-session.json")), 0600u);
  // No temporary file may stay beside the real one, as it would hold the token too.
  EXPECT_FALSE(g_file_test(config("tui-session.json.tmp").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SessionLinkTest, ASignedOutFileStopsTheExchange) {
  // The origin matches this time, so the file counts. Its token is far shorter than a save would
  // accept, yet the state still reports `hasToken`: the length rule is not applied on reading.
  write_all(config("tui-session.json"), R"({"origin":")" + server_.origin() +
                                            R"(","token":"abc","userId":"9","loggedOut":true})");
  Open("/", core::Substitute(kSessionPage, "%REPORT%", kReportJs));
  std::string r = AwaitReport();
  // The page leaves its loop at the first state that says `loggedOut` and skips the saves, hence a
  // report with the state alone.
  EXPECT_EQ(r, R"({"state":{"userId":"9","hasToken":true,"loggedOut":true}})");
  // The report comes almost at once, so the test keeps the main loop turning for a while: an
  // exchange started late by a timer would show up in the counts below.
  page_harness::SpinFor(4500);
  EXPECT_EQ(server_.count("GET", "/api/auth/me"), 0u);
  EXPECT_EQ(server_.count("POST", "/api/auth/token/exchange"), 0u);
}

// A page of another origin reaches none of the plugin or session bindings.
TEST_F(SessionLinkTest, OtherOriginsAreRefused) {
  plugins::RegisterPluginBindings(view_.get());
  webview::Webview* v = view_.get();
  // The handler keeps a bare pointer to the view; it is stored in that same view's bindings, so it
  // cannot outlive it.
  v->bind("openExternal", [v](const std::string& id, const std::string& args) {
    bridge::HandleOpenExternal(v, id, args);
  });
  presence::InstallPresenceBindings(v);
  // A second server has its own port and therefore another origin. The page reports to the server
  // it came from, which is why the answer is read from `other` and not through AwaitReport.
  testing_support::TestServer other;
  other.on("POST", "/report", Reply::text("ok"));
  // The arguments are well formed (an installable name, the header mark, an https address, a token
  // of full length), so the refusals come from the page's origin and not from a rule about the
  // values.
  other.on("GET", "/", Reply::text(std::string("<!DOCTYPE html><html><body><script>") + kReportJs +
                                       "window.addEventListener('load', async function () {"
                                       "report([await settle(omPluginsList()),"
                                       " await settle(omPluginsBoot()),"
                                       " await settle(omPluginsInstall('a1.js', '==OnmiraPlugin==')),"
                                       " await settle(omPluginsHttpGet('https://example.org/x')),"
                                       " await settle(omTuiLinkState()),"
                                       " await settle(omTuiLinkSave('" + kToken + "', '1', 'x')),"
                                       " typeof window.__omTuiLink,"
                                       " await settle(openExternal('https://example.org/')),"
                                       " await settle(updatePresence({title: 'x'}))]);});</script></body></html>",
                                   200, "text/html"));
  view_->navigate(other.url("/"));
  // Fatal on a timeout, because the next line dereferences the optional.
  ASSERT_TRUE(Spin([&] { return other.last("/report").has_value(); }));
  // In the order of the calls. The save answers false as it does for a bad token, and "undefined"
  // shows that the session link's script object is not set up in this page.
  EXPECT_EQ(other.last("/report")->body,
            R"([{"err":"Page non autorisée"},{"err":"Page non autorisée"},{"err":"Page non autorisée"},)"
            R"({"err":"Page non autorisée"},{"err":"Page non autorisée"},{"err":false},"undefined",)"
            R"({"err":"Page non autorisée"},{"err":"Page non autorisée"}])");
  EXPECT_FALSE(g_file_test(config("tui-session.json").c_str(), G_FILE_TEST_EXISTS));
}

// The dispatcher's own bounds, met by a page that posts to the shell directly: calls that
// must each be answered wait a few at a time, in order, and the rest are refused at once, as
// is a message too long to be read.
TEST_F(PageTest, InOrderCallsWaitAFewAndTheRestAreRefused) {
  std::vector<std::pair<std::string, std::string>> heard;  // id, arguments
  // Never answers by itself, so the first call stays running until the test resolves it. Bound
  // with the default limits: in order, four waiting, 65536 characters at most.
  view_->bind("slow", [&](const std::string& id, const std::string& args) {
    heard.emplace_back(id, args);
  });
  // A newest-only name gives the page the queue object it finds the channel by.
  view_->bind("newest", [&](const std::string& id, const std::string&) {
    view_->resolve(id, 0, "null");
  }, webview::Webview::Calls::kNewest);
  // The queue object is named after the channel with a "q" added; cutting that letter gives the
  // message handler's name. A message is the bound name, a line feed, then the arguments as JSON.
  // The 70000 letters exceed the 65536 limit. Of the ten short calls, 0 runs, 1 to 4 wait and 5 to
  // 9 are refused, so six answers arrive with nothing resolved yet, and the sixth sends the
  // report.
  Open("/", std::string("<!DOCTYPE html><html><body><script>") + kReportJs + R"(
window.addEventListener('load', function () {
  var name = Object.getOwnPropertyNames(window).filter(function (n) {
    return /^om[0-9a-f]{32}q$/.test(n); })[0];
  var channel = window.webkit.messageHandlers[name.slice(0, -1)];
  var got = [];
  function post(i, args) {
    channel.postMessage('slow\n' + JSON.stringify(args)).then(function (r) {
      got.push([i, JSON.parse(r)]);
      if (got.length === 6) report(got);
    });
  }
  post('long', ['x'.repeat(70000)]);
  for (var i = 0; i < 10; ++i) post(i, [i]);
});
</script></body></html>)");
  // Ends with the bracket closing one entry; the last "]" added below closes the whole list.
  std::string refused = R"({"s":1,"v":"Trop de demandes en attente, réessayez dans un instant"}])";
  EXPECT_EQ(AwaitReport(), R"([["long",{"s":1,"v":"Demande trop volumineuse"}],)"
                           R"([5,)" + refused + R"(,[6,)" + refused + R"(,[7,)" + refused +
                           R"(,[8,)" + refused + R"(,[9,)" + refused + "]");
  // One runs; each answer lets the next in.
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(Spin([&] { return heard.size() == i + 1; }, 5000)) << i;
    EXPECT_EQ(heard[i].second, "[" + std::to_string(i) + "]");
    // Twice `kGapMs`: a next call held back only by the gap between starts would have run by now,
    // so what holds it is the unanswered call.
    page_harness::SpinFor(100);
    EXPECT_EQ(heard.size(), i + 1);
    // The answer frees the name, and the oldest waiting call runs on a later turn of the loop.
    view_->resolve(heard[i].first, 0, "null");
  }
}

TEST(SessionFolder, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  testing_support::ScopedEnv env;
  env.set("HOME", "/home/zoe");
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(session_link::SessionFolder().value_or(""), "/cfg/on-mira");
  // A relative value is ignored as if unset, and the folder falls back to .config under HOME.
  env.set("XDG_CONFIG_HOME", "relative/cfg");
  EXPECT_EQ(session_link::SessionFolder().value_or(""), "/home/zoe/.config/on-mira");
  env.unset("XDG_CONFIG_HOME");
  env.set("HOME", "");
  // When neither variable yields a base folder the result holds no value, so callers must check it
  // before building a path.
  EXPECT_FALSE(session_link::SessionFolder());
}

}  // namespace
