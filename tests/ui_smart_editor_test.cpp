// The smart-playlist editor driven through a headless context: presets, the number fields'
// digits and bounds, the artist field, what closes it and what a save sends to a loopback
// service (a creation without an id, an update with one).
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/test_app.hpp"
#include "support/view_test.hpp"
#include "support/test_server.hpp"
#include "ui/fonts.hpp"
#include "ui/css.hpp"
#include "ui/dialogs.hpp"

using namespace testing_support;
using ui::FontId;
using ui::Key;
using ui::Rect;
using ui::Vec2;

namespace {

// Opens the editor, works out where its cards, rows and button lie, then clicks and types there as
// a user would. The fixture repeats the dialog's own layout from its fonts and paddings, so a
// change to the dialog's spacing must be made here too. The optional a->dialogs.smart_editor holds
// the state under test: set while the editor is open, empty once it has closed. A test opens it
// and runs frames() before it asks for a position, since those all start from the modal's drawn
// rectangle.
constexpr const char* kIntro =
    "Une playlist intelligente ne garde pas de titres : elle garde une règle, et se recalcule à chaque "
    "ouverture.";

class Editor : public ViewTest {
 public:
  Editor() { screen = {1000, 1100}; }
  void routes() override {
    for (const char* m : {"GET", "POST", "PUT"})
      srv.on_prefix(m, "/api/", [](const Request&) { return Reply::json(R"({"id":"s9","name":"x","rules":{}})"); });
  }
  void SetUp() override {
    ViewTest::SetUp();
    draw = [this](ui::Context& c) { ui::dialogs::show(c, *a); };
  }

  float lh(const FontId& f) { return ui::css::line_h(ctx.screen_ui(), f); }
  // An editor not yet laid out gives an empty rectangle, and clicks derived from it would miss.
  Rect modal() const { return ctx.modal_rect(ui::Id::of("smart-editor")).value_or(Rect()); }
  Vec2 origin() const { return modal().min + Vec2(24, 24); }
  float width() const { return modal().width() - 48; }
  float card_h() { return 10 + lh(FontId::named(13, "bold")) + 2 + 2 * lh(FontId::proportional(11)) + 10 + 2; }
  float grid_top() {
    // Wrapped at the dialog's width, because each extra line of the intro pushes the cards and the
    // form down by one line height.
    const auto intro = ui::css::wrap_lines(ctx.screen_ui(), kIntro, FontId::proportional(14), width());
    return origin().y + lh(FontId::named(20, "bold")) + 20 + lh(FontId::proportional(14)) * intro.size() + 16;
  }
  // The middle of preset card i.
  Vec2 card(int i) {
    const float w = (width() - 8) / 2;
    // Two columns with 8 between cards: card 2 gives column 0 (2 % 2) and row 1 (2 / 2).
    return {origin().x + (i % 2) * (w + 8) + w / 2, grid_top() + (i / 2) * (card_h() + 8) + card_h() / 2};
  }
  // A point inside the control of form row k (0 "Nom" … 7 "Au maximum").
  Vec2 control(int k) {
    const float ih = ui::dialogs::input_h(ctx.screen_ui());
    // Only an editor without an id shows the presets: two rows of cards, the 8 between them and 4
    // below. With an id the form starts at the top of the grid.
    const float top = grid_top() + (a->dialogs.smart_editor && a->dialogs.smart_editor->id ? 0 : 2 * card_h() + 8 + 4);
    return {origin().x + 0.42f * width() + 12 + 150, top + k * (10 + ih) + 10 + ih / 2};
  }
  // The middle of "Enregistrer", at the foot's right edge (a scroll bar may stand beside it).
  Vec2 confirm() {
    // Label, padding and size must match the dialog's button, as the measured size fixes its
    // middle.
    ui::css::Btn b;
    b.label = "Enregistrer";
    b.pad = {32, 10};
    b.size = 14;
    const Vec2 s = b.measure(ctx.screen_ui());
    // Measured back from the bottom right corner, so the height of the form does not matter.
    return {modal().max.x - 24 - s.x / 2, modal().max.y - 24 - s.y / 2};
  }
  // Valid only while the editor is open; after a save, check the sent body instead.
  const models::SmartRules& rules() const { return a->dialogs.smart_editor->rules; }
  std::string sent(const std::string& method, const std::string& path) {
    auto body = sent_body(*a, srv, method, path);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the empty string
    // lets the caller go on.
    EXPECT_TRUE(body) << method << " " << path;
    return body.value_or("");
  }

};

// The first four digits are read, other characters skipped, then the value is capped at max:
// "12345" gives 1234, and "1234" under 500 gives 500. Zero counts as no value, so "00005", read as
// 0000, is absent.
TEST(SmartNumber, DigitsBoundsAndZero) {
  struct Case {
    const char* text;
    std::int64_t max;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"", 500, std::nullopt},   {"0", 500, std::nullopt}, {"1", 500, 1},       {"123", 500, 123},
      {"1234", 500, 500},        {"12345", 9999, 1234},   {"a1b2", 9999, 12}, {"0007", 9999, 7},
      {"00005", 9999, std::nullopt},  // the fifth digit never counts
  };
  for (const auto& c : cases) EXPECT_EQ(ui::dialogs::smart_number(c.text, c.max), c.want) << c.text;
}

TEST_F(Editor, APresetFillsNameAndRuleAndASaveCreates) {
  a->new_smart_playlist();
  frames();
  ASSERT_GT(modal().width(), 472);
  click(card(0));  // another preset first: the later click replaces all of it
  EXPECT_EQ(a->dialogs.smart_editor->name, "Mes tubes");
  click(card(2));
  ASSERT_TRUE(a->dialogs.smart_editor);
  EXPECT_EQ(a->dialogs.smart_editor->name, "En boucle");
  models::SmartRules want;
  want.source = "history";
  want.sort = "plays";
  want.playedWithinDays = 30;
  want.limit = 40;
  EXPECT_EQ(rules(), want);

  click(confirm());
  EXPECT_FALSE(a->dialogs.smart_editor);
  // Unset rules such as the artist must be left out of the body, not sent as null.
  EXPECT_EQ(api::Json::parse(sent("POST", "/api/smart-playlists")),
            api::Json::parse(R"({"name":"En boucle","rules":{"source":"history","sort":"plays","limit":40,"playedWithinDays":30}})"));
}

TEST_F(Editor, BlankNameOrEnterKeepItOpenAndEscapeCloses) {
  a->new_smart_playlist();
  frames();
  click(confirm());
  ASSERT_TRUE(a->dialogs.smart_editor);
  click(control(0));
  type("  Ma règle");
  press(Key::Enter);
  ASSERT_TRUE(a->dialogs.smart_editor);
  EXPECT_EQ(a->dialogs.smart_editor->name, "  Ma règle");
  press(Key::Escape);
  EXPECT_FALSE(a->dialogs.smart_editor);
  frames();
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("POST", "/api/smart-playlists"), 0u);
}

TEST_F(Editor, NumberFieldsKeepFourDigitsWithinTheirBounds) {
  a->new_smart_playlist();
  frames();
  click(control(3));  // "Écouté au moins", empty
  type("0");
  EXPECT_FALSE(rules().minPlays);
  // The refused "0" must not linger in the field: "01234" would be cut to 0123 and give 123, not
  // 1234.
  const std::optional<std::int64_t> steps[] = {1, 12, 123, 1234, 1234};
  for (int i = 0; i < 5; ++i) {
    type(std::to_string(i + 1).c_str());
    EXPECT_EQ(rules().minPlays, steps[i]) << i;
  }
  type("x");
  EXPECT_EQ(rules().minPlays, 1234);

  click(control(7));  // "Au maximum", 50 to begin with
  // 50 becomes 501, which the bound brings down to 500.
  type("1");
  EXPECT_EQ(rules().limit, 500);
  press(Key::Backspace);
  EXPECT_EQ(rules().limit, 50);
  press(Key::Backspace);
  EXPECT_EQ(rules().limit, 5);
  press(Key::Backspace);  // emptied: 50 again
  EXPECT_EQ(rules().limit, 50);
}

TEST_F(Editor, AnArtistOfSpacesIsAbsentAndOneWithTextKeepsItsSpaces) {
  a->new_smart_playlist();
  frames();
  click(control(2));
  type("   ");
  EXPECT_FALSE(rules().artist);
  // The three spaces typed before are gone, or they would stand in front of this text.
  type(" Zoé ");
  EXPECT_EQ(rules().artist, std::optional<std::string>(" Zoé "));
}

TEST_F(Editor, AnExistingOneHasNoPresetsAndASaveUpdatesIt) {
  models::SmartRules r;
  r.source = "odd";  // another client's value stays until one is picked
  r.sort = "title";
  r.limit = 20;
  // The id "s1" makes this an update: it hides the presets and ends the PUT path.
  a->dialogs.smart_editor = app::SmartEditor{r, "Oubliés", "s1"};
  frames();
  click(control(7));
  // Added after the 20 already there: 205, under the bound of 500.
  type("5");
  EXPECT_EQ(rules().limit, 205);
  click(confirm());
  EXPECT_FALSE(a->dialogs.smart_editor);
  EXPECT_EQ(api::Json::parse(sent("PUT", "/api/smart-playlists/s1")),
            api::Json::parse(R"({"name":"Oubliés","rules":{"source":"odd","sort":"title","limit":205}})"));
  EXPECT_EQ(srv.count("POST", "/api/smart-playlists"), 0u);
}

}  // namespace
