// The self-updater of the real program against an HTTPS service on 127.0.0.1 whose test
// certificate curl is told to trust.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <cstdlib>

#include "shell_harness.hpp"
#include "support/test_server.hpp"

namespace {

using shell_harness::Shell;
using shell_harness::WaitUntil;
using shell_harness::World;
using testing_support::read_all;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::Tls;
using testing_support::write_all;

std::string Sha256(const std::string& bytes) {
  gchar* d = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                         reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = d;
  g_free(d);
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : tls_(Tls::make(certs_.path())), server_(tls_) {}
  void SetUp() override {
    OM_NEED_DISPLAY();
    fresh_ = read_all("/bin/true");
    server_.on("GET", "/", Reply::text("<html><body>Onmira</body></html>", 200, "text/html"));
    server_.on("GET", "/dl/on-mira", Reply::text(fresh_, 200, "application/octet-stream"));
    server_.on("GET", "/dl/page", Reply::text("<html>Erreur</html>", 200, "text/html"));
  }
  // Copies the program into a folder whose name needs quoting and starts the copy.
  std::unique_ptr<Shell> Start(World& world, const std::string& release) {
    server_.on("GET", "/api/desktop/latest", Reply::json(release));
    world.env()["CURL_CA_BUNDLE"] = tls_.cert;
    std::string dir = world.path("my 'apps'");
    mkdir(dir.c_str(), 0700);
    exe_ = dir + "/on-mira";
    write_all(exe_, read_all(WS_PROGRAM));
    chmod(exe_.c_str(), 0755);
    return std::make_unique<Shell>(world, std::vector<std::string>{}, "shell.log", exe_);
  }
  std::string Release(const std::string& path, const std::string& extra = "") {
    return R"({"version":"v2.9.0","url":")" + server_.origin() + path + "\"" + extra + "}";
  }

  TempDir certs_;
  Tls tls_;
  TestServer server_;
  std::string fresh_, exe_;
};

TEST_F(UpdaterTest, NewerVerifiedReleaseReplacesTheExecutable) {
  World world(server_.origin());
  auto shell = Start(world, Release("/dl/on-mira", R"(,"sha256":")" + Sha256(fresh_) + "\""));
  EXPECT_EQ(shell->Wait(), 0) << shell->Log();
  EXPECT_TRUE(WaitUntil([&] { return read_all(exe_) == fresh_; }));
  EXPECT_EQ(server_.count("GET", "/api/desktop/latest"), 1u);
  auto latest = server_.last("/api/desktop/latest");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->query, "platform=linux");
  EXPECT_TRUE(g_file_test(exe_.c_str(), G_FILE_TEST_IS_EXECUTABLE));
}

TEST_F(UpdaterTest, RefusedDownloadsOpenTheMainWindowOnTheRunningVersion) {
  struct Case {
    std::string release;
    std::string log;  // a line the shell must have written, "" for none
    bool downloads;
  } cases[] = {
      {Release("/dl/on-mira", R"(,"sha256":")" + std::string(64, 'a') + "\""),
       "L'empreinte SHA-256 du fichier reçu ne correspond pas", true},
      {Release("/dl/page"), "Le fichier reçu n'est pas un exécutable Linux", true},
      {R"({"version":"2.9.0","url":"https://other.example/on-mira"})",
       "[Updater] Adresse de téléchargement refusée", false},
      {R"({"version":"2.8.5","url":")" + server_.origin() + "/dl/on-mira\"}", "", false},
      {R"({"version":"9.0.0"})", "", false},
      {"not json", "", false},
  };
  for (const Case& c : cases) {
    World world(server_.origin());
    server_.clear();
    // The update's own folder is made here: a refused update leaves nothing of it behind.
    const std::string tmp = world.path("tmp");
    mkdir(tmp.c_str(), 0700);
    world.env()["TMPDIR"] = tmp;
    std::string before = read_all(WS_PROGRAM);
    auto shell = Start(world, c.release);
    // WebKit does not trust the test certificate, so the main page never reaches the server:
    // the shell going on running after its decision is what shows it kept this version.
    ASSERT_TRUE(WaitUntil([&] { return server_.count("GET", "/api/desktop/latest") > 0; }))
        << shell->Log();
    if (!c.log.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return shell->Log().find(c.log) != std::string::npos; }))
          << shell->Log();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(shell->Wait(0), -1) << c.release << shell->Log();
    EXPECT_EQ(server_.count("GET", "/dl/on-mira") + server_.count("GET", "/dl/page") > 0,
              c.downloads) << c.release;
    shell->Signal(SIGTERM);
    EXPECT_EQ(shell->Wait(), 0);
    EXPECT_TRUE(read_all(exe_) == before) << c.release;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << c.release;
  }
}

}  // namespace
