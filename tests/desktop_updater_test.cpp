/*
 * Exercises the desktop updater from version parsing up to the app's update state, with a local
 * test server standing in for the real origin. A check turns the server's JSON into a release, no
 * release or an error text; a download then fetches that release into the updates folder and
 * verifies its size, digest and leading bytes. The fixture's installer bytes feed both the
 * announced metadata and the served file, so a test causes a mismatch by changing just one side.
 * The last tests drive the same path through the app, whose state variant moves from Checking to
 * Ready or Failed.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "base/platform.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"
#include "desktop/updater.hpp"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using updater::Release;

namespace {

// The digest goes to hex() with an explicit length because it may contain zero bytes; 32 raw bytes
// become 64 lowercase digits.
std::string sha(const std::string& bytes) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return updater::hex(std::string_view(reinterpret_cast<char*>(out), sizeof out));
}

std::string upper_hex(std::string s) {
  // The cast to unsigned char matters: std::toupper is undefined for negative values other than
  // EOF, which a plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Updater, Versions) {
  using V = updater::Version;
  struct Case {
    const char* text;
    std::optional<V> want;
  } cases[] = {
      {"1.2", V{1, 2, 0, 0}},         {" 1.2.3 ", V{1, 2, 3, 0}},  {"+1.0.0.7", V{1, 0, 0, 7}},
      {"4294967295", V{4294967295u, 0, 0, 0}},
      {"4294967296", std::nullopt},   {"v1.2", std::nullopt},      {"1..2", std::nullopt},
      {"1.2.3.4.5", std::nullopt},    {"", std::nullopt},          {"1.-2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::parse_version(c.text), c.want) << c.text;
  // The length 3 is needed because the first byte is NUL; a view built from the pointer alone
  // would be empty. The 00 also checks that leading zeros are kept.
  EXPECT_EQ(updater::hex(std::string_view("\x00\xff\x1a", 3)), "00ff1a");
}

// Fixture that points the app environment at its own server. The server is a member, so it already
// exists when SetUp reads its origin.
class UpdaterTest : public AppEnv {
 protected:
  void SetUp() override {
    // GoogleTest calls only the overriding SetUp, so the base environment must be prepared
    // explicitly here.
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
  }
  // Size and digest are computed from the installer at the time of the call, so they match what a
  // test serves from it. The extra text lands just before the closing brace and must begin with a
  // comma if it adds a field. The notes are padded with spaces so that trimming can be observed.
  std::string release_json(const std::string& extra) {
    return R"({"filename":"OnmiraTavrelSetup.exe","version":"1.2.0","url":")" + srv.url("/dl/setup.exe") +
           R"(","sha256":")" + sha(installer) + R"(","size":)" + std::to_string(installer.size()) +
           R"(,"mandatory":true,"notes":"  Nouveautés  ")" + extra + "}";
  }
  TestServer srv;
  // 100,002 bytes beginning with "MZ", the signature of Windows executables, which the download
  // requires.
  std::string installer = "MZ" + std::string(100000, 'p');
};

TEST_F(UpdaterTest, CheckReplies) {
  srv.on("GET", "/api/desktop/latest", Reply::json(release_json("")));
  auto r = updater::check(srv.origin(), "1.1.0");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r.value().has_value());
  EXPECT_EQ(r.value()->version, "1.2.0");
  EXPECT_EQ(r.value()->notes, "Nouveautés");
  EXPECT_TRUE(r.value()->mandatory);
  const auto req = srv.last("/api/desktop/latest");
  EXPECT_EQ(req->query, "platform=windows-tavrel");
  // The check is sent without credentials, so it does not depend on anyone being signed in.
  EXPECT_FALSE(req->header("authorization"));
  EXPECT_FALSE(req->header("accept"));

  const std::string good_sha = sha(installer), url = srv.url("/dl/x");
  // Arguments are pasted in as raw JSON, so callers supply the quotes themselves. That allows
  // wrongly typed fields, such as the number 1 as filename or the string "5" as size.
  auto body = [&](std::string name, std::string version, std::string u, std::string digest, std::string size) {
    return R"({"filename":)" + name + R"(,"version":)" + version + R"(,"url":)" + u + R"(,"sha256":)" +
           digest + R"(,"size":)" + size + "}";
  };
  const std::string q = "\"";
  struct Case {
    Reply reply;
    std::string want;  // "none", "release" or the error text
  } cases[] = {
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "1.1.0" + q, q + url + q, q + good_sha + q, "5")), "none"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "1.0.9" + q, q + url + q, q + good_sha + q, "5")), "none"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "1.1.0.1" + q, q + url + q, q + good_sha + q, "5")), "release"},
      {Reply::json(body(q + "OnmiraTavrelSetup.msi" + q, q + "9.0" + q, q + url + q, q + good_sha + q, "5")), "none"},
      {Reply::json(body("1", q + "9.0" + q, q + url + q, q + good_sha + q, "5")), "none"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "neuf" + q, q + url + q, q + good_sha + q, "5")), "version illisible : neuf"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, "\"http://elsewhere.test/x\"", q + good_sha + q, "5")), "adresse de téléchargement inattendue"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + srv.origin() + q, q + good_sha + q, "5")), "adresse de téléchargement inattendue"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + url + q, q + good_sha.substr(1) + q, "5")), "empreinte absente"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + url + q, q + upper_hex(good_sha) + q, "209715200")), "release"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + url + q, q + good_sha + q, "209715201")), "taille inattendue : 209715201"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + url + q, q + good_sha + q, "\"5\"")), "taille inattendue : 0"},
      {Reply::json(body(q + "OnmiraTavrelSetup.exe" + q, q + "2" + q, q + url + q, q + good_sha + q, "0")), "taille inattendue : 0"},
      {Reply::json("[1,2]"), "none"},
      {Reply::json("{oops"), "réponse illisible"},
      {Reply::json("{}", 404), "none"},
      {Reply::json("{}", 503), "le serveur a répondu 503"},
      {Reply::json("{}", 204), "réponse inattendue du serveur (204)"},
  };
  for (auto& c : cases) {
    // Registering the route again replaces the previous reply, so each case sees only its own.
    srv.on("GET", "/api/desktop/latest", c.reply);
    auto got = updater::check(srv.origin(), "1.1.0");
    // Folds the two-level result into one string: the error text on failure, otherwise whether the
    // optional holds a release.
    const std::string seen = !got ? got.error() : got.value() ? "release" : "none";
    EXPECT_EQ(seen, c.want) << c.reply.body;
  }
  // A redirect is not followed.
  Reply moved = Reply::json("{}", 302);
  moved.headers = {{"Location", srv.url("/elsewhere")}};
  srv.on("GET", "/api/desktop/latest", moved);
  EXPECT_EQ(updater::check(srv.origin(), "1.1.0").error(), "réponse inattendue du serveur (302)");
  // Nothing is expected to listen on port 1, so the connection itself fails, unlike the cases
  // above where a reply arrives with a bad status.
  EXPECT_EQ(updater::check("http://127.0.0.1:1", "1.1.0").error(), "serveur injoignable");
}

TEST_F(UpdaterTest, DownloadVerifiesAndKeepsOnlyTheInstaller) {
  const std::string dir = updater::updates_dir();
  fs::create_directories(dir);
  write_all(dir + "/OnmiraTavrelSetup-1.0.0.exe", "old");
  srv.on("GET", "/dl/setup.exe", Reply::text(installer, 200, "application/octet-stream"));
  // Filled by position: version, notes, address, digest, size, mandatory.
  Release r{"1.2.0", "", srv.url("/dl/setup.exe"), sha(installer), installer.size(), false};
  auto path = updater::download(srv.origin(), r, dir);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path.value(), dir + "/OnmiraTavrelSetup-1.2.0.exe");
  EXPECT_EQ(read_all(path.value()), installer);
  EXPECT_FALSE(platform::exists(dir + "/OnmiraTavrelSetup-1.0.0.exe"));
  EXPECT_FALSE(platform::exists(dir + "/OnmiraTavrelSetup-1.2.0.part"));
  // Already there and verified: no second request.
  ASSERT_TRUE(updater::download(srv.origin(), r, dir));
  EXPECT_EQ(srv.count("GET", "/dl/setup.exe"), 1u);

  // One byte more than announced: refused, nothing left behind.
  fs::remove(path.value());
  // The release still announces 100,002 bytes while 100,003 arrive. The installer had to be
  // deleted first, since a verified copy on disk is returned without a request.
  srv.on("GET", "/dl/setup.exe", Reply::text(installer + "!", 200, "application/octet-stream"));
  EXPECT_EQ(updater::download(srv.origin(), r, dir).error(), "le fichier reçu n'est pas celui annoncé");
  EXPECT_FALSE(platform::exists(dir + "/OnmiraTavrelSetup-1.2.0.part"));
  EXPECT_FALSE(platform::exists(path.value()));

  // Only the first two bytes change, so the length still equals the announced size. Once the
  // digest is updated too, the missing "MZ" is the sole reason left to refuse the file.
  const std::string zip = "PK" + installer.substr(2);
  srv.on("GET", "/dl/setup.exe", Reply::text(zip, 200, "application/octet-stream"));
  r.sha256 = sha(zip);
  EXPECT_EQ(updater::download(srv.origin(), r, dir).error(), "le fichier reçu n'est pas un programme Windows");
  srv.on("GET", "/dl/setup.exe", Reply::text("", 500));
  EXPECT_EQ(updater::download(srv.origin(), r, dir).error(), "téléchargement impossible");
  EXPECT_TRUE(updater::verify(dir + "/nothing", r).error().starts_with("fichier illisible : "));

  // The partial file is only made for a good reply: a refusal is reported as such even where
  // the partial file could not be written, and that is reported once the reply is good.
  fs::create_directories(dir + "/OnmiraTavrelSetup-1.2.0.part");
  // With a file inside, the directory occupying the partial file's path cannot be taken away by a
  // plain remove, nor opened for writing.
  write_all(dir + "/OnmiraTavrelSetup-1.2.0.part/keep", "x");
  srv.on("GET", "/dl/setup.exe", Reply::text("", 404));
  EXPECT_EQ(updater::download(srv.origin(), r, dir).error(), "téléchargement impossible");
  srv.on("GET", "/dl/setup.exe", Reply::text(zip, 200, "application/octet-stream"));
  EXPECT_TRUE(updater::download(srv.origin(), r, dir).error().starts_with("écriture impossible : "));
}

// The updater removes only its own installers and partial files: a file of the user's in its
// folder, or a link there with an installer's name, stays; a folder reached through a link (to
// the user's downloads) is neither cleaned nor written in.
TEST_F(UpdaterTest, DownloadRemovesOnlyItsOwnFiles) {
  srv.on("GET", "/dl/setup.exe", Reply::text(installer, 200, "application/octet-stream"));
  const Release r{"1.2.0", "", srv.url("/dl/setup.exe"), sha(installer), installer.size(), false};
  const std::string dir = updater::updates_dir();
  const std::string downloads = home() + "/Téléchargements";
  fs::create_directories(dir);
  fs::create_directories(downloads);
  write_all(dir + "/OnmiraTavrelSetup-1.0.0.exe", "old");
  write_all(dir + "/OnmiraTavrelSetup-1.1.0.part", "half");
  write_all(dir + "/photo.jpg", "souvenir");
  write_all(downloads + "/OnmiraTavrelSetup-0.9.exe", "the user's copy");
  // The link's own name matches an installer's, so a cleanup going by name alone would remove it.
  fs::create_symlink(downloads + "/OnmiraTavrelSetup-0.9.exe", dir + "/OnmiraTavrelSetup-0.9.exe");
  auto path = updater::download(srv.origin(), r, dir);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_all(path.value()), installer);
  EXPECT_FALSE(platform::exists(dir + "/OnmiraTavrelSetup-1.0.0.exe"));
  EXPECT_FALSE(platform::exists(dir + "/OnmiraTavrelSetup-1.1.0.part"));
  EXPECT_EQ(read_all(dir + "/photo.jpg"), "souvenir");
  // is_symlink looks at the entry itself, so this proves the link survived; the next line proves
  // its target did too.
  EXPECT_TRUE(fs::is_symlink(dir + "/OnmiraTavrelSetup-0.9.exe"));
  EXPECT_EQ(read_all(downloads + "/OnmiraTavrelSetup-0.9.exe"), "the user's copy");

  // Once the new version runs, the updates go and the folder stays for what is not theirs.
  updater::discard_downloads();
  EXPECT_FALSE(platform::exists(path.value()));
  EXPECT_EQ(read_all(dir + "/photo.jpg"), "souvenir");
  EXPECT_EQ(read_all(downloads + "/OnmiraTavrelSetup-0.9.exe"), "the user's copy");
  // The photo and the link are what kept the folder alive through the first discard. With both
  // gone and one installer put back, the second discard can remove the folder as well.
  fs::remove(dir + "/photo.jpg");
  fs::remove(dir + "/OnmiraTavrelSetup-0.9.exe");
  write_all(dir + "/OnmiraTavrelSetup-1.2.0.exe", installer);
  updater::discard_downloads();
  // symlink_status does not follow links, so even a dangling link left at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));  // only its own were there: it goes

  // The updates folder as a link to the user's downloads.
  write_all(downloads + "/photo-1.jpg", "a");
  write_all(downloads + "/photo-2.jpg", "b");
  write_all(downloads + "/OnmiraTavrelSetup-1.0.0.exe", "kept by the user");
  // Works only because the discard above removed the real folder; creating a link over an existing
  // path fails.
  fs::create_directory_symlink(downloads, dir);
  // Directory iteration has no specified order, so the names are sorted to make two listings
  // comparable. Comparing whole listings catches files added as well as files removed.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(downloads)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = names();
  EXPECT_EQ(updater::download(srv.origin(), r, dir).error(),
            "écriture impossible : le dossier des mises à jour est un lien symbolique");
  updater::discard_downloads();
  EXPECT_EQ(names(), before);
  EXPECT_EQ(read_all(downloads + "/photo-1.jpg"), "a");
  EXPECT_EQ(read_all(downloads + "/OnmiraTavrelSetup-1.0.0.exe"), "kept by the user");
  EXPECT_TRUE(fs::is_symlink(dir));
}

// An unset LOCALAPPDATA and one without the program's folder both count as not installed.
TEST_F(UpdaterTest, IdleWithoutAPerUserInstallation) {
  env_.unset("LOCALAPPDATA");
  EXPECT_FALSE(updater::installed());
  env_.set("LOCALAPPDATA", dir_.path());
  EXPECT_FALSE(updater::installed());
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::create_directories(dir_ / "Programs");
  // Linking the expected folder to the one holding the running test binary makes that binary look
  // installed under LOCALAPPDATA, with nothing copied.
  fs::create_directory_symlink(exe.parent_path(), dir_ / "Programs/onmira-tavrel");
  EXPECT_TRUE(updater::installed());
}

using UpdateActions = UpdaterTest;

template <class S>
bool holds(const app::App& a) {
  return std::holds_alternative<S>(a.updates.state);
}

// One check_updates() call leads through both the check and the download to Ready. The alias above
// gives these tests their own suite name on the same fixture.
TEST_F(UpdateActions, CheckDownloadAndInstallerStart) {
  srv.on("GET", "/api/desktop/latest", Reply::json(release_json("")));
  srv.on("GET", "/dl/setup.exe", Reply::text(installer, 200, "application/octet-stream"));
  auto a = make();
  // Set beforehand so that the later expectation shows a new check bringing a dismissed notice
  // back.
  a->updates.dismissed = true;
  a->check_updates();
  EXPECT_TRUE(std::holds_alternative<updater::state::Checking>(a->updates.state));
  a->check_updates();  // nothing while checking
  a->new_account_generation();  // a sign-out meanwhile does not lose the answer
  ASSERT_TRUE(until(*a, [&] { return holds<updater::state::Ready>(*a); }));
  const auto* ready = std::get_if<updater::state::Ready>(&a->updates.state);
  ASSERT_TRUE(ready);
  EXPECT_FALSE(a->updates.dismissed);
  // A single request shows that the second check_updates() call, made while Checking, was ignored.
  EXPECT_EQ(srv.count("GET", "/api/desktop/latest"), 1u);
  // Our installer is no program this system runs: the start fails and is recorded.
  EXPECT_FALSE(a->launch_installer(true));
  const auto* failed = std::get_if<updater::state::Failed>(&a->updates.state);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->message.starts_with("installateur non lancé : ")) << failed->message;
  EXPECT_FALSE(a->launch_installer(true));  // no longer Ready
}

TEST_F(UpdateActions, FailedCheckRetriesInHalfAnHour) {
  srv.on("GET", "/api/desktop/latest", Reply::json("{}", 503));
  auto a = make();
  // Taken before the check starts, so the measured delay can only be 1800 s or more; the 5 s of
  // slack below covers the time the failing request takes.
  const auto before = a->now();
  a->check_updates();
  ASSERT_TRUE(until(*a, [&] { return holds<updater::state::Failed>(*a); }));
  const auto* failed = std::get_if<updater::state::Failed>(&a->updates.state);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "le serveur a répondu 503");
  EXPECT_LE(a->updates.due - before, std::chrono::seconds(1800) + 5s);
  EXPECT_GE(a->updates.due - before, std::chrono::seconds(1800));
  // Without a per-user installation the tick never asks.
  env_.unset("LOCALAPPDATA");
  // Being due now and Idle removes the other reasons to wait, leaving the missing installation as
  // what holds the tick back. A started check would show at once as Checking.
  a->updates.due = a->now();
  a->updates.state = updater::state::Idle{};
  a->tick();
  EXPECT_TRUE(std::holds_alternative<updater::state::Idle>(a->updates.state));
}

}  // namespace
