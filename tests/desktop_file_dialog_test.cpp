// The native file dialogs for real: a test portal on a private session bus answers the
// FileChooser calls the way xdg-desktop-portal does (a request handle, then a Response signal
// on it), and stand-in zenity and kdialog programs on PATH record the arguments they receive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "desktop/integrations/dbus.hpp"
#include "desktop/integrations/file_dialog.hpp"
#include "support/test_env.hpp"

using namespace testing_support;
namespace files = integrations::files;
namespace dbus = integrations::dbus;

namespace {

// A desktop portal that answers every FileChooser call with the configured response.
class Portal {
 public:
  // One recorded request. Tests look at it after the dialog call has returned, to check what the
  // client asked for.
  struct Call {
    std::string member, title;
    dbus::Dict options;
  };
  // The Response code: the tests use 0 for a pick, 1 for a cancel and 2 for a failure. The
  // dispatching thread reads it and `uris` without the lock, so change them only while no dialog
  // call is waiting.
  std::uint32_t code = 0;
  std::vector<std::string> uris;
  bool ignore_token = false;  // answer on a path of its own, as portals before 0.9 did

  // Connects, takes the portal's name and registers the object before the thread starts, so a
  // dialog opened right after start() already finds a portal on the bus.
  void start() {
    bus_ = dbus::Connection::session();
    ASSERT_TRUE(bus_);
    ASSERT_TRUE(bus_->request_name("org.freedesktop.portal.Desktop"));
    bus_->register_object("/org/freedesktop/portal/desktop", [this](const dbus::Message& m) {
      if (m.interface() != "org.freedesktop.portal.FileChooser") return dbus::Message();
      auto v = m.values();
      // The arguments are the parent window, the title and the options. A missing or mistyped
      // title is recorded as an empty string rather than dereferenced.
      Call c{m.member(), v.size() > 1 && v[1].get<std::string>() ? *v[1].get<std::string>() : "", {}};
      if (v.size() > 2 && v[2].get<dbus::Dict>()) c.options = *v[2].get<dbus::Dict>();
      std::string token = c.options.count("handle_token") ? *c.options["handle_token"].get<std::string>() : "t";
      // Request paths hold the caller's unique bus name without its colon and with dots turned
      // into underscores: ":1.42" becomes "1_42".
      std::string sender = m.sender().substr(1);
      for (char& ch : sender)
        if (ch == '.') ch = '_';
      // With `ignore_token` the path ends in "other1", then "other2", which a client cannot work
      // out from its token; it has to use the handle in the reply.
      std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                           (ignore_token ? "other" + std::to_string(++serial_) : token);
      {
        std::lock_guard lock(mu_);
        // `c` is moved from here, so the token must have been copied out of its options before
        // this point.
        calls_.push_back(std::move(c));
      }
      // Only queued: the reply carrying this handle has yet to be returned, and the loop sends the
      // signal once dispatch() is over.
      pending_.push_back(handle);
      return std::move(m.reply().add(dbus::ObjectPath{handle}));
    });
    thread_ = std::thread([this] {
      // dispatch() gets a short wait so that the loop comes back to look at `stop_`; the
      // destructor's join depends on that.
      while (!stop_) {
        bus_->dispatch(20);
        for (const auto& h : pending_) {
          dbus::Dict results;
          // The list goes out whatever the code is, so it is the code that must tell a cancel or a
          // failure from a pick.
          results["uris"] = uris;
          auto sig = dbus::Message::signal(h, "org.freedesktop.portal.Request", "Response");
          sig.add(code).add(results);
          bus_->send(sig);
        }
        pending_.clear();
      }
    });
  }
  // The thread uses `bus_`, so it is joined before the members are destroyed. It is not joinable
  // when start() was not called or gave up early.
  ~Portal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Returns a copy made under the lock, so a test can index and keep references into its own list
  // while the portal thread goes on running.
  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  std::unique_ptr<dbus::Connection> bus_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<std::string> pending_;  // dispatching thread only
  std::mutex mu_;
  std::vector<Call> calls_;
  int serial_ = 0;
};

class FileDialog : public TestEnv {
 protected:
  // The base comes first because `dir_` and `env_` are used below. PATH is cut down to one folder,
  // which keeps a zenity or kdialog installed on the machine out of the tests.
  void SetUp() override {
    TestEnv::SetUp();
    bus_ = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus_->address.empty()) << "no session bus of the test's own";
    env_.set("DBUS_SESSION_BUS_ADDRESS", bus_->address);
    // No helper program unless a test installs one.
    ::mkdir((dir_ / "bin").c_str(), 0755);
    env_.set("PATH", dir_ / "bin");
    // The desktop name decides which helper is preferred, so the developer's own must not leak in.
    env_.unset("XDG_CURRENT_DESKTOP");
  }
  // The portal's thread is still talking to the bus, so the portal goes before the bus does.
  void TearDown() override {
    portal.reset();
    bus_.reset();
  }
  // A stand-in helper that writes each argument on a line of its own to <name>.args, prints
  // `out` and exits with `status`.
  void helper(const std::string& name, const std::string& out, int status) {
    const std::string path = dir_ / ("bin/" + name);
    // `out` becomes printf's format inside single quotes: a "\\n" in the C++ source prints a line
    // break, and a quote or percent sign would not come through as itself. The script needs
    // nothing from PATH but shell built-ins.
    write_all(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / (name + ".args")) + "'\nprintf '" + out +
                        "'\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
  }
  // Splits at each line break and keeps empty lines, so an argument that itself holds a line break
  // comes back as two entries.
  std::vector<std::string> args_of(const std::string& name) {
    std::vector<std::string> out;
    std::string all = read_all(dir_ / (name + ".args"));
    std::size_t at = 0;
    for (std::size_t nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(all.substr(at, nl - at));
    return out;
  }
  // Creates the portal without starting it, leaving the test time to set its answer first.
  Portal& serve() {
    portal = std::make_unique<Portal>();
    return *portal;
  }
  std::unique_ptr<Portal> portal;
  std::unique_ptr<PrivateBus> bus_;
  const files::Ask exportify{"Importer un export Exportify", {{"Export Exportify", {"csv", "zip"}}}, "", ""};
};

// Builds the portal's form of one filter, a name and a list of (kind, pattern) pairs, where kind 0
// means a glob rather than a MIME type.
dbus::Value filter_value(const std::string& name, const std::vector<std::string>& globs) {
  dbus::Array a{"(us)", {}};
  for (const auto& g : globs) a.items.push_back(dbus::Struct{{std::uint32_t{0}, g}});
  return dbus::Struct{{name, a}};
}

TEST_F(FileDialog, PortalOpensOneFileWithNamedFilters) {
  auto& p = serve();
  p.uris = {"file:///home/l%C3%A9a/Mes%20exports/Liked%20Songs.csv"};
  p.start();
  files::Ask ask{"Importer un export Exportify", {{"Export Exportify", {"csv", "zip"}}, {"Tous", {"*"}}}, "", ""};
  auto picked = files::open_file(ask);
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, std::vector<std::string>{"/home/léa/Mes exports/Liked Songs.csv"});
  auto calls = p.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].member, "OpenFile");
  EXPECT_EQ(calls[0].title, "Importer un export Exportify");
  auto& o = calls[0].options;
  EXPECT_EQ(o["multiple"], dbus::Value(false));
  EXPECT_EQ(o["modal"], dbus::Value(true));
  // Each extension is expected in lower and upper case, since globs may be matched by case; "*"
  // stays single.
  dbus::Array filters{"(sa(us))",
                      {filter_value("Export Exportify", {"*.csv", "*.CSV", "*.zip", "*.ZIP"}), filter_value("Tous", {"*"})}};
  EXPECT_EQ(o["filters"], dbus::Value(filters));
  EXPECT_EQ(o["current_filter"], filter_value("Export Exportify", {"*.csv", "*.CSV", "*.zip", "*.ZIP"}));
}

TEST_F(FileDialog, PortalOpensSeveralAndAnswersOnItsOwnHandle) {
  auto& p = serve();
  p.ignore_token = true;
  p.uris = {"file:///tmp/a.csv", "file:///tmp/b.zip"};
  p.start();
  auto picked = files::open_files(exportify);
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, (std::vector<std::string>{"/tmp/a.csv", "/tmp/b.zip"}));
  EXPECT_EQ(p.calls().at(0).options["multiple"], dbus::Value(true));
  // Open one keeps only the first even when the portal gives more.
  auto one = files::open_file(exportify);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::vector<std::string>{"/tmp/a.csv"});
}

TEST_F(FileDialog, PortalSavesWithAProposedNameInAFolder) {
  auto& p = serve();
  p.uris = {"file:///home/u/T%C3%A9l%C3%A9chargements/onmira-export.json"};
  p.start();
  auto picked = files::save_file({"Exporter mes données", {{"JSON", {"json"}}}, "onmira-export.json", "/home/u/Téléchargements"});
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, std::vector<std::string>{"/home/u/Téléchargements/onmira-export.json"});
  auto c = p.calls().at(0);
  EXPECT_EQ(c.member, "SaveFile");
  EXPECT_EQ(c.options["current_name"], dbus::Value("onmira-export.json"));
  // The folder travels as bytes ending in a NUL. It is added as a char because appending the
  // literal "\0" would add nothing.
  EXPECT_EQ(c.options["current_folder"], dbus::Value(dbus::Bytes{std::string("/home/u/Téléchargements") + '\0'}));
  EXPECT_EQ(c.options.count("multiple"), 0u);
}

TEST_F(FileDialog, PortalCancelAndFailureAreTold) {
  auto& p = serve();
  p.start();
  p.code = 1;
  auto cancelled = files::open_file(exportify);
  // A cancel is a success with an empty list, which callers must tell apart from an error.
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->empty());
  p.code = 2;
  auto failed = files::open_file(exportify);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("sans réponse"), std::string::npos);
  // A chosen file the portal cannot give as a local path is refused, not guessed at.
  p.code = 0;
  p.uris = {"sftp://serveur/x.csv"};
  auto remote = files::open_file(exportify);
  ASSERT_FALSE(remote);
  EXPECT_NE(remote.error().find("local"), std::string::npos);
}

TEST_F(FileDialog, WithoutAPortalZenityRunsWithoutAShell) {
  // A bus without a portal: the call fails at once and the helper takes over.
  helper("zenity", "/tmp/un fichier.csv\\n/tmp/deux.zip\\n", 0);
  // A shell would run the substitution and create "pwned"; the title has to reach the helper
  // character for character instead.
  const std::string title = "Titre \"$(touch pwned)\" ; rm -rf ~";
  auto picked = files::open_files({title, {{"Export Exportify", {"csv", "zip"}}, {"Tous", {"*"}}}, "", ""});
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, (std::vector<std::string>{"/tmp/un fichier.csv", "/tmp/deux.zip"}));
  // The separator is a line break, so args_of() shows that one argument as "--separator=" followed
  // by an empty entry.
  EXPECT_EQ(args_of("zenity"),
            (std::vector<std::string>{"--file-selection", "--title=" + title, "--multiple", "--separator=", "",
                                      "--file-filter=Export Exportify | *.csv *.CSV *.zip *.ZIP", "--file-filter=Tous | *"}));
  EXPECT_FALSE(::access("pwned", F_OK) == 0);

  helper("zenity", "/home/u/Téléchargements/export.json\\n", 0);
  auto saved = files::save_file({"Exporter", {{"JSON", {"json"}}}, "export.json", "/home/u/Téléchargements"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, std::vector<std::string>{"/home/u/Téléchargements/export.json"});
  auto a = args_of("zenity");
  EXPECT_NE(std::find(a.begin(), a.end(), "--save"), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), "--filename=/home/u/Téléchargements/export.json"), a.end());

  helper("zenity", "", 1);  // the user closed it
  auto cancelled = files::open_file(exportify);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->empty());
  // Exit status 1 was a cancel; this other non-zero status must give an error that names the
  // program.
  helper("zenity", "", 255);  // no display, for instance
  auto broken = files::open_file(exportify);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("zenity"), std::string::npos);
}

TEST_F(FileDialog, KdialogOnKdeAndWithoutZenity) {
  env_.unset("DBUS_SESSION_BUS_ADDRESS");  // no bus at all
  helper("kdialog", "/tmp/sample.wav\\n", 0);
  auto picked = files::open_file({"Échantillon", {{"Audio", {"mp3", "wav"}}, {"Tous", {"*"}}}, "", "/tmp"});
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(*picked, std::vector<std::string>{"/tmp/sample.wav"});
  // With no proposed name, the folder is passed with a trailing slash. The two filters would read
  // the same here if they were one argument joined by a line break.
  EXPECT_EQ(args_of("kdialog"), (std::vector<std::string>{"--title", "Échantillon", "--getopenfilename", "/tmp/",
                                                          "Audio (*.mp3 *.MP3 *.wav *.WAV)", "Tous (*)"}));
  // Both installed: KDE desktops get kdialog, others zenity.
  helper("zenity", "/tmp/z\\n", 0);
  EXPECT_EQ(files::open_file(exportify)->at(0), "/tmp/z");
  // The same process now gets the other helper, so the desktop name must be read again at each
  // call.
  env_.set("XDG_CURRENT_DESKTOP", "KDE");
  EXPECT_EQ(files::open_file(exportify)->at(0), "/tmp/sample.wav");
}

// The bus runs but has no portal, and PATH leads to an empty folder, so every route fails and the
// error must mention each one.
TEST_F(FileDialog, NothingAvailableNamesWhatIsMissing) {
  auto picked = files::open_file(exportify);
  ASSERT_FALSE(picked);
  for (const char* what : {"portail XDG", "bus de session", "zenity", "kdialog"})
    EXPECT_NE(picked.error().find(what), std::string::npos) << picked.error();
}

TEST(FileDialogText, UrisAndPatterns) {
  struct Case {
    std::string uri, path;
  } cases[] = {
      {"file:///tmp/a%20b/%E6%9D%B1%E4%BA%AC.csv", "/tmp/a b/東京.csv"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file:///tmp/100%", "/tmp/100%"},
      {"file://serveur/tmp/x", ""},
      {"https://exemple.fr/x.csv", ""},
  };
  // An empty path means refused: another host or another scheme. "localhost" counts as local, and
  // a "%" with no hex digits after it is kept as it is.
  for (const auto& c : cases) EXPECT_EQ(files::path_of_uri(c.uri), c.path) << c.uri;
  // A leading dot is dropped and the case evened out, so ".M4A" gives "*.m4a" and "*.M4A".
  EXPECT_EQ(files::patterns({"Audio", {"mp3", ".M4A", "*"}}), (std::vector<std::string>{"*.mp3", "*.MP3", "*.m4a", "*.M4A", "*"}));
}

}  // namespace
