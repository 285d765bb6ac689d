// The sampler at the right of the bottom band: eight one-shot pads over the mix (a press
// plays from the start, SHIFT + press stops), a secondary click loads a sound file of one's own
// into a pad, and the sampler's volume knob.
#include <algorithm>
#include <cmath>

#include "dj/console/internal.hpp"

namespace dj::view {

void pick_sample(Dj& dj, int slot) {
  if (!dj.svc.open_file) return;
  // The console waits for the dialog; the chosen file is decoded on a job.
  const integrations::files::Picked picked = dj.svc.open_file(
      {.title = "Charger un son dans le pad " + std::to_string(slot + 1),
       .filters = {{"Audio", {"mp3", "wav", "flac", "ogg", "m4a", "aac"}}, {"Tous", {"*"}}},
       .name = {},
       .folder = {}});
  if (!picked) dj.notify(picked.error());
  else if (!picked->empty()) dj.load_sample_file(slot, picked->front());
}

void sampler_view(ui::Ui& ui, Dj& dj, const Ctx& ctx, Rect r) {
  const ui::Painter& p = ui.painter();
  panel(p, r, kPanelRadius, kPanel, kBorder);
  const float D = ctx.short_screen ? 28 : 32;
  const float head = r.min.y + 7 + D + 11;
  text_at(p, Anchor::Min, Anchor::Centre, "SAMPLER", bold(10), {r.min.x + 7, (r.min.y + 7 + head) / 2}, 0.12f, INFINITY,
          kText2);
  knob(ui, dj, "sampler.vol", "VOL", ctx.colours[0], {r.max.x - 7 - D / 2, r.min.y + 7 + D / 2}, D);

  const float T = head + 6, L = r.min.x + 7;
  const float w = (r.max.x - 7 - L - 12) / 4;
  const float h = std::max(30.0f, (r.max.y - 7 - T - 4) / 2);
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back(dj.sample_name(i));
  const ui::FontId type = pad_type(p, names, w);
  for (int i = 0; i < 8; ++i) {
    const Rect pr = Rect::from_min_size({L + static_cast<float>(i % 4) * (w + 4), T + static_cast<float>(i / 4) * (h + 4)}, {w, h});
    const std::string ctl = "sampler." + std::to_string(i + 1);
    const ui::Response resp = pad(ui, dj, ctx, pr, ctl, i + 1, names[static_cast<std::size_t>(i)], Color::hex(0xff9f1c),
                                    dj.sample_playing(i), type);
    ui.tooltip(resp, "Clic : jouer. Clic droit : charger un son");
    // In learn mode a pad is only a learn target: no dialog either.
    if (resp.secondary_clicked && !dj.learn) pick_sample(dj, i);
  }
}

}  // namespace dj::view
