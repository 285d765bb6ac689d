/*
 * Adapts the DJ console to the interface the app shell expects: a stateless object that builds the
 * Dj state, reopens it and applies textual debug links to it. A link is split at its first colon
 * into a control and an argument; names starting with # set panel or browser state, = sets a
 * control's value, and the rest are pressed as controls. Each link ends by logging the decks, so
 * the log shows the state it left behind.
 */
#include "dj/console/seam.hpp"

#include <algorithm>
#include <cstdio>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "base/textutil.hpp"
#include "dj/console/mod.hpp"
#include "dj/console/values.hpp"

namespace dj {

namespace {

// The decks' positions, rates and tempi after a debug link, for the screenshot runs' logs.
void log_decks(const Dj& dj) {
  if (!applog::enabled(applog::Level::Info, app::kLogTarget)) return;
  std::string decks;
  for (std::size_t i = 0; i < 2 && i < dj.decks.size(); ++i) {
    const auto& d = dj.decks[i];
    // Pitch counts but bend does not: 120 BPM at a pitch of 0.05 logs 126.00, and a deck without a
    // BPM logs 0.
    double tempo = d.bpm() > 0 ? d.bpm() * (1 + d.pitch) : 0;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s:%.2fs x%.4f bpm %.2f sync %s lecture %s", d.name.c_str(),
                  d.position, d.rate, tempo, d.sync ? "true" : "false", d.playing ? "true" : "false");
    if (!decks.empty()) decks += " | ";
    decks += buf;
  }
  applog::info(app::kLogTarget, applog::fill("DJ : maître {} ; platines {}", {std::to_string(dj.master), decks}));
}

class Seam : public app::Console {
 public:
  std::shared_ptr<Dj> make(audio::Repaint repaint) const override {
    return std::make_shared<Dj>(system_services(std::move(repaint)));
  }

  void reopen(Dj& dj) const override { dj.reopen(); }

  void link(Dj& dj, std::string_view arg, const std::shared_ptr<api::Api>& api) const override {
    auto c = arg.find(':');
    std::string_view control = arg.substr(0, c);
    std::string_view rest = c == std::string_view::npos ? std::string_view() : arg.substr(c + 1);
    if (control == "#settings") {
      dj.settings_open = true;
      dj.settings_tab = static_cast<std::uint8_t>(std::min<std::uint64_t>(textutil::parse_u64(rest).value_or(1), 3));
    } else if (control == "#learn") {
      dj.set_learn(true);
      if (!rest.empty()) dj.pick_learn_target(std::string(rest));
    } else if (control == "#query") {
      dj.browser.query = std::string(rest);
    } else if (control == "#sort") {
      // Capped before the cast, so that 256 gives 255 instead of wrapping to 0.
      dj.browser.sort_col = static_cast<std::uint8_t>(std::min<std::uint64_t>(textutil::parse_u64(rest).value_or(255), 255));
    } else if (control == "#source") {
      dj.browser.source = std::string(rest);
    } else if (control.starts_with('=')) {
      view::val_set(dj, control.substr(1), static_cast<float>(textutil::parse_number(rest).value_or(0.0)));
      dj.pickup.insert(std::string(control.substr(1)));
    } else {
      dj.press(control, {}, api);
      // "x" or "x:" is a full click; with text after the colon no release follows here, so the
      // control is left pressed.
      if (c == std::string_view::npos || c + 1 == arg.size()) dj.release(control);
    }
    log_decks(dj);
  }
};

}  // namespace

std::shared_ptr<const app::Console> console() { return std::make_shared<Seam>(); }

}  // namespace dj
