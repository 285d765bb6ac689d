// Every menu of the dialogs and modals, used with clicks: the DJ settings' headphone routing,
// a port's profile and the default tempo range, and the smart playlist editor's source and
// order. Each is opened by a click on its field and an entry is picked by a click, first in the
// headless frames and then in a real window, where the open list must show over its dialog.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.hpp"
#include "support/dj_fakes.hpp"
#include "support/view_test.hpp"

using namespace testing_support;

namespace {

// Public, as the table of cases drives it through a reference.
class DialogMenus : public ViewTest {
 public:
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
  }
  // The DJ console with its settings modal open on the tab, and a controller plugged in.
  void dj_settings(int tab) {
    if (!a->dj) {
      a->dj = make_dj(std::make_shared<DjClock>(), ports);
      a->dj->set_learn(true);  // switches MIDI on
      a->dj->set_learn(false);
      {
        std::lock_guard<std::mutex> g(ports->mu);
        ports->inputs = {kPort};
        ports->outputs = {kPort};
      }
      a->dj->tick();  // the scan that finds it
    }
    a->dj->settings_open = true;
    a->dj->settings_tab = static_cast<std::uint8_t>(tab);
  }
  void smart_editor() {
    a->dj.reset();
    a->new_smart_playlist();
  }
  // The last text of the last frame that shows the label, whole or else cut short with "…": the
  // dialog's, not the page's under it, and once a list is open, the list's.
  std::optional<ui::Rect> label_rect(const std::string& label) const {
    const std::vector<Painted> texts = painted(ctx);
    for (auto t = texts.rbegin(); t != texts.rend(); ++t)
      if (t->text == label) return t->visible;
    const std::string cut = "…";
    for (auto t = texts.rbegin(); t != texts.rend(); ++t)
      if (t->text.ends_with(cut) && t->text.size() >= 8 + cut.size() &&
          label.starts_with(t->text.substr(0, t->text.size() - cut.size())))
        return t->visible;
    return std::nullopt;
  }

  static constexpr const char* kPort = "DDJ-FLX4:DDJ-FLX4 MIDI 1";
  std::shared_ptr<FakePorts::Shared> ports;
};

struct MenuCase {
  std::string name;
  std::function<void(DialogMenus&, app::App&)> open;  // the dialog shown, the menu's value reset
  std::string field, entry;                // the closed menu's text, the entry picked
  std::function<bool(const app::App&)> picked;
};

// Pixels in the rectangle that differ clearly between the two pictures.
std::size_t changed(const ui::ColorImage& a, const ui::ColorImage& b, ui::Rect r) {
  std::size_t n = 0;
  for (int y = std::max(0, int(r.min.y)); y < std::min({a.height, b.height, int(r.max.y)}); ++y)
    for (int x = std::max(0, int(r.min.x)); x < std::min({a.width, b.width, int(r.max.x)}); ++x) {
      const std::size_t i = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
      if (d > 40) ++n;
    }
  return n;
}

}  // namespace

TEST_F(DialogMenus, EachMenuOpensOverItsDialogAndPicksByClicks) {
  const MenuCase cases[] = {
      {"dj-phones",
       [](DialogMenus& t, app::App& a) {
         t.dj_settings(1);
         a.dj->prefs.phones = "none";
       },
       "Pas de casque", "Split mono (gauche : salle, droite : casque)",
       [](const app::App& a) { return a.dj->prefs.phones == "split"; }},
      {"dj-profile",
       [](DialogMenus& t, app::App& a) {
         t.dj_settings(0);
         a.dj->midi->apply_profile(kPort, "ddj400");
       },
       "Pioneer DDJ-400 / DDJ-FLX4", "Hercules DJControl Inpulse 200 / 300",
       [](const app::App& a) {
         const auto it = a.dj->midi->applied.find(kPort);
         return it != a.dj->midi->applied.end() && it->second == "inpulse";
       }},
      {"dj-tempo-range",
       [](DialogMenus& t, app::App& a) {
         t.dj_settings(3);
         a.dj->prefs.pitch_range = 0.08;
       },
       "±8 %", "±16 %", [](const app::App& a) { return a.dj->prefs.pitch_range == 0.16; }},
      {"smart-source", [](DialogMenus& t, app::App&) { t.smart_editor(); }, "Mes titres aimés", "Tout ce que j'ai écouté",
       [](const app::App& a) { return a.dialogs.smart_editor && a.dialogs.smart_editor->rules.source == "history"; }},
      {"smart-sort", [](DialogMenus& t, app::App&) { t.smart_editor(); }, "Les plus récents d'abord", "Par titre",
       [](const app::App& a) { return a.dialogs.smart_editor && a.dialogs.smart_editor->rules.sort == "title"; }},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(*this, *a);
    frames();
    const auto field = label_rect(c.field);
    ASSERT_TRUE(field) << "no menu showing " << c.field;
    click(field->center());
    frames();
    const auto entry = label_rect(c.entry);
    ASSERT_TRUE(entry) << "the open list shows no " << c.entry;
    EXPECT_FALSE(c.picked(*a));
    click(entry->center());
    EXPECT_TRUE(c.picked(*a)) << "the click on the entry picked nothing";
    EXPECT_FALSE(ctx.any_popup_open()) << "the list stays open";

    // The same clicks in the window: the list shows over the dialog, and its entry takes the click.
    c.open(*this, *a);
    frames();
    const std::vector<ui::ColorImage> shots = clicks_in_window("dialog-menu-" + c.name, {field->center(), entry->center()});
    ASSERT_EQ(shots.size(), 3u) << "no display";
    const ui::Rect row({entry->min.x - 4, entry->min.y - 2}, {entry->max.x + 4, entry->max.y + 2});
    EXPECT_GT(changed(shots[0], shots[1], row), 20u) << "the open list does not show over the dialog";
    EXPECT_TRUE(c.picked(*a)) << "the click on the entry picked nothing in the window";
  }
}
