// The in-list search of a shared playlist drawn whole against a loopback service: the list
// comes again from the service with a track renamed under the same ids, and what the user
// types finds the tracks by the titles they have now.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/app.hpp"
#include "support/test_server.hpp"
#include "support/view_test.hpp"
#include "ui/kit/icons.hpp"
#include "ui/lists.hpp"

namespace {

using namespace testing_support;

std::string collection(const char* first_title) {
  return std::string(R"({"name":"La playlist de Léa","ownerName":"léa","tracks":[)") +
         R"({"id":"s1","title":")" + first_title + R"(","artist":"Nina Simone","durationMs":180000},)" +
         R"({"id":"s2","title":"Beta Blues","artist":"Miles Davis","durationMs":200000},)" +
         R"({"id":"s3","title":"Delta Dawn","artist":"Tanya Tucker","durationMs":190000}]})";
}

class SharedSearch : public ViewTest {
 protected:
  void routes() override {
    srv.on("GET", "/api/share/playlist/c1", [this](const Request&) {
      return Reply::json(collection(renamed ? "Gamma Ray" : "Alpha Song"));
    });
  }
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
  }

  void visit() {
    a->navigate(app::Page::shared("c1"));
    ASSERT_TRUE(drawn_until([&] { return shows("Delta Dawn"); }));
  }
  // The search opened by its button in the controls row, then the query typed.
  void search(const std::string& query) {
    std::optional<ui::Rect> button;
    for (const auto& t : painted(ctx))
      if (t.text == ui::icon::magnifying_glass && t.rect.min.x > 300) button = t.visible;
    ASSERT_TRUE(button) << "no search button in the list's controls";
    click(button->center());
    frames(2);
    type(query);
    frames(2);
  }

  std::atomic<bool> renamed{false};
};

TEST_F(SharedSearch, AReloadedListIsSearchedByItsNewTitles) {
  visit();
  search("alpha");
  EXPECT_TRUE(shows("Alpha Song"));
  EXPECT_FALSE(shows("Beta Blues"));

  // The service renames the first track; the next visit loads the list again.
  renamed = true;
  a->library.shared_collections.erase("c1");
  a->navigate(app::Page(app::Page::Kind::Home));
  frames(2);
  visit();
  EXPECT_TRUE(shows("Gamma Ray"));
  search("gamma");
  EXPECT_TRUE(shows("Gamma Ray"));
  EXPECT_FALSE(shows("Beta Blues") || shows("Delta Dawn"));

  for (int i = 0; i < 5; ++i) press(ui::Key::Backspace);
  type("alpha");
  frames(2);
  EXPECT_EQ(a->navigation.list_filter.second, "alpha");
  EXPECT_FALSE(shows("Gamma Ray") || shows("Alpha Song"));
  EXPECT_FALSE(shows("Beta Blues"));
}

}  // namespace
