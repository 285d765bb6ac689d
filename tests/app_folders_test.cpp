// Playlist folders: reading the stored list back, the folder actions and the whole list they
// send to the account settings, the settings' arrival and sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/test_server.hpp"

using namespace testing_support;
using app::PlaylistFolder;

namespace {

// Compares the whole vector for each row, so order, count and all four fields are checked at once.
// An element without a string id is dropped; other absent or mistyped members fall back to
// "Dossier", no ids and not collapsed, so {"id":"f5","name":5} still gives a folder. In
// playlistIds only the bad entry goes: ["a",3,"b"] gives a and b.
TEST(ParseFolders, Table) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<PlaylistFolder> want;
  } cases[] = {
      {"full element", R"([{"id":"f1","name":"Rock","playlistIds":["a","b"],"collapsed":true}])",
       {{"f1", "Rock", {"a", "b"}, true}}},
      {"defaults and a number among the ids", R"([{"id":"f2","playlistIds":["a",3,"b"]}])",
       {{"f2", "Dossier", {"a", "b"}, false}}},
      {"no id, a numeric id, not an object: skipped",
       R"([{"name":"x"},{"id":7,"name":"y"},"f3",null,{"id":"f4"}])", {{"f4", "Dossier", {}, false}}},
      {"mistyped members", R"([{"id":"f5","name":5,"playlistIds":"a","collapsed":"yes"}])",
       {{"f5", "Dossier", {}, false}}},
      {"order kept, duplicate ids kept", R"([{"id":"b"},{"id":"a"},{"id":"b","name":"n"}])",
       {{"b", "Dossier", {}, false}, {"a", "Dossier", {}, false}, {"b", "n", {}, false}}},
      {"empty array", "[]", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::parse_folders(api::Json::parse(c.json)), c.want) << c.what;
}

// Runs the real app against a loopback service that accepts settings updates. a is declared after
// srv and so is destroyed first, while the server it talks to still exists.
class Folders : public AppEnv {
 protected:
  // The origin and the PUT reply are in place before make(), so no request of the app can see
  // another origin or find the route unanswered.
  void SetUp() override {
    AppEnv::SetUp();
    env_.set("ONMIRA_ORIGIN", srv.origin());
    srv.on("PUT", "/api/settings", [](const Request&) { return Reply::json("{}"); });
    a = make();
  }
  // Keeps only the settings updates, so other requests the app makes don't shift the n that sent()
  // counts by.
  std::vector<Request> puts() const {
    std::vector<Request> out;
    for (auto& r : srv.requests())
      if (r.method == "PUT" && r.path == "/api/settings") out.push_back(r);
    return out;
  }
  // Waits for the n-th settings update and returns its body.
  std::string sent(std::size_t n) {
    // n counts from 1: sent(1) is all[0]. After a timeout the body comes back empty and the
    // caller's comparison fails, instead of an index past the end.
    EXPECT_TRUE(until(*a, [&] { return puts().size() >= n; }));
    auto all = puts();
    return all.size() >= n ? all[n - 1].body : std::string();
  }
  // No toast and an empty toast both read as "", so a check against "" means that no text is
  // shown.
  std::string toast() const { return a->current_toast() ? a->current_toast()->text : ""; }
  TestServer srv;
  std::unique_ptr<app::App> a;
};

TEST_F(Folders, CreateTrimsMakesAnIdSavesTheWholeListAndMovesThePlaylist) {
  a->create_folder("   ", "p1");  // only spaces: nothing at all
  EXPECT_TRUE(a->library.folders.empty());
  EXPECT_EQ(toast(), "");

  // Written straight into the state, which sends nothing: the first PUT recorded is the one
  // create_folder makes.
  a->library.folders = {{"fold", "Ancien", {"p0", "p1", "p2"}, true}};
  // The name ends with a no-break space, so the trimming has to know more than ASCII blanks.
  a->create_folder("  Soirée\u00A0", "p1");
  ASSERT_EQ(a->library.folders.size(), 2u);
  const PlaylistFolder& f = a->library.folders[1];
  EXPECT_TRUE(std::regex_match(f.id, std::regex("f[0-9a-f]{8}"))) << f.id;
  EXPECT_EQ(f.name, "Soirée");
  EXPECT_EQ(f.playlistIds, std::vector<std::string>{"p1"});
  EXPECT_FALSE(f.collapsed);
  EXPECT_EQ(a->library.folders[0].playlistIds, (std::vector<std::string>{"p0", "p2"}));  // taken out
  EXPECT_EQ(toast(), "Dossier créé");
  // Compared as text, so the order of the keys counts too. One body carries both halves of the
  // move: p1 is gone from "fold" and present in the new folder, whose random id is spliced in.
  EXPECT_EQ(sent(1),
            R"({"playlistFolders":[{"collapsed":true,"id":"fold","name":"Ancien","playlistIds":["p0","p2"]},)"
            R"({"collapsed":false,"id":")" + f.id + R"(","name":"Soirée","playlistIds":["p1"]}]})");

  const std::string first_id = f.id;  // a new folder may move the list's storage
  a->create_folder("Vide", std::nullopt);
  EXPECT_TRUE(a->library.folders.back().playlistIds.empty());
  EXPECT_NE(a->library.folders.back().id, first_id);
}

TEST_F(Folders, MoveRenameAndDelete) {
  a->library.folders = {{"fa", "A", {"p1", "p2"}, false}, {"fb", "B", {"p3"}, true}};
  a->move_to_folder("p1", "fb");  // leaves A, last in B, B opens
  EXPECT_EQ(a->library.folders[0].playlistIds, std::vector<std::string>{"p2"});
  EXPECT_EQ(a->library.folders[1].playlistIds, (std::vector<std::string>{"p3", "p1"}));
  EXPECT_FALSE(a->library.folders[1].collapsed);
  // Waits until the first save has reached the server before the next move is made.
  sent(1);

  a->move_to_folder("nowhere", std::nullopt);  // in no folder: the list is still sent
  // With nothing being sent and nothing waiting, puts().back() is the final save and not one in
  // the middle.
  ASSERT_TRUE(until(*a, [&] { return a->settings_out.sending.empty() && a->settings_out.waiting.empty(); }));
  EXPECT_EQ(puts().back().body, sent(1));  // the same list again
  // Without a target the playlist only leaves its folder; the emptied folder stays in the list.
  a->move_to_folder("p2", std::nullopt);
  EXPECT_TRUE(a->library.folders[0].playlistIds.empty());

  a->rename_folder("fa", "  \t ");  // stored empty, no toast
  EXPECT_EQ(a->library.folders[0].name, "");
  a->rename_folder("fb", " Bis ");
  EXPECT_EQ(a->library.folders[1].name, "Bis");
  EXPECT_EQ(toast(), "");

  a->delete_folder("fb");  // its playlists are only ids: nothing else changes
  ASSERT_EQ(a->library.folders.size(), 1u);
  EXPECT_EQ(a->library.folders[0].id, "fa");
  EXPECT_EQ(toast(), "Dossier supprimé");
  // The saves of one setting reach the service in order: the last one sent is the last list.
  ASSERT_TRUE(until(*a, [&] { return a->settings_out.sending.empty() && a->settings_out.waiting.empty(); }));
  EXPECT_EQ(puts().back().body, R"({"playlistFolders":[{"collapsed":false,"id":"fa","name":"","playlistIds":[]}]})");
}

TEST_F(Folders, AFailedSaveKeepsTheListAndShowsTheMessage) {
  // Takes the place of the reply registered in SetUp; the app is told 500 with a message.
  srv.on("PUT", "/api/settings", [](const Request&) { return Reply::json(R"({"error":"Refusé"})", 500); });
  a->library.folders = {{"fa", "A", {}, false}};
  a->rename_folder("fa", "B");
  ASSERT_TRUE(until(*a, [&] { return toast().find("Refusé") != std::string::npos; })) << toast();
  // The new name is not rolled back when the service refuses it.
  EXPECT_EQ(a->library.folders[0].name, "B");
}

// Goes through from_json as a reply would, so the tests below also cover how the playlistFolders
// member is read.
models::ServerSettings settings(const std::string& json) {
  auto d = models::ServerSettings::from_json(api::Json::parse(json));
  EXPECT_TRUE(d.ok());
  return std::move(d).value();
}

TEST_F(Folders, ArrivingSettingsAndSignOut) {
  const std::vector<PlaylistFolder> one{{"fa", "A", {}, false}};
  a->library.folders = one;
  a->apply_server_settings(settings("{}"));  // not carried: kept
  EXPECT_EQ(a->library.folders, one);
  // An array replaces the whole list: "fa" is gone, not merged with "fz".
  a->apply_server_settings(settings(R"({"playlistFolders":[{"id":"fz","name":"Z","collapsed":true}]})"));
  EXPECT_EQ(a->library.folders, (std::vector<PlaylistFolder>{{"fz", "Z", {}, true}}));
  // A member that is present but mistyped empties the list, unlike an absent one, which leaves it
  // alone.
  a->apply_server_settings(settings(R"({"playlistFolders":{"id":"fz"}})"));  // not an array
  EXPECT_TRUE(a->library.folders.empty());

  // Filled again so that the sign-out has something to clear.
  a->library.folders = one;
  a->logout();
  EXPECT_TRUE(a->library.folders.empty());
}

}  // namespace
