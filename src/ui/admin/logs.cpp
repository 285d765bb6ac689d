// The console's action log: the staff and account actions the service recorded, newest as the
// service orders them, in a table that scrolls inside its card, and the button that empties it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "service/account.hpp"
#include "base/textutil.hpp"
#include "ui/admin.hpp"
#include "ui/admin/internal.hpp"
#include "ui/css.hpp"
#include "ui/kit/icons.hpp"
#include "ui/kit/type.hpp"

namespace ui::admin {

// Draws the recorded actions as rows of one fixed height and offers a button that asks to empty
// the log. logs_tab lays out the card and works out from the clip rectangle which rows are in
// view. For those rows alone, log_user and log_status reduce a loosely shaped record to a short
// name and a plain integer. Both have a fallback for a record without a usable value, so the table
// code needs no checks of its own.
std::string log_user(const api::Json& entry) {
  std::string name = str(entry, "username");
  if (!name.empty()) return name;
  const std::string id = str(entry, "userId");
  if (id.empty()) return "anonyme";
  const std::u32string chars = textutil::to_u32(id);
  std::string head;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, chars.size()); ++i) textutil::append_utf8(head, chars[i]);
  return head + "…";
}

// Text, a fraction or null gives 0. So does an unsigned value above the signed maximum, which the
// return type could not hold.
std::int64_t log_status(const api::Json& entry) {
  const api::Json s = member(entry, "status");
  if (s.is_number_integer()) {
    if (s.is_number_unsigned() && s.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return 0;
    return s.get<std::int64_t>();
  }
  return 0;
}

void logs_tab(Ui& ui, app::App& app, const api::Json& entries) {
  const theme::Palette& pal = app.appearance.palette;
  card(ui, app, "action-log", [&](Ui& c) {
    const FontId head = kit::bold(16);
    const std::string clear = icon::trash;
    const Vec2 bs = abtn_size(c, clear, "Vider");
    const Rect row = c.allocate_space({c.available_width(), std::max(css::line_h(c, head), bs.y)});
    glyph_text(c, icon::clipboard_list, 16, "Journal des actions", head, pal.text, row.min.x, row.center().y);
    const Rect b({row.max.x - bs.x, row.center().y - bs.y / 2}, {row.max.x, row.center().y + bs.y / 2});
    if (abtn(c, app, clear, "Vider", Color::hex(0xED4245), b).clicked) app.admin_ask(Act{Act::Kind::ClearLog, {}}, "");
    c.add_space(10);
    if (entries.empty()) {
      css::block_text(c, FontId::proportional(14), pal.text_muted, "Aucune action enregistrée");
      return;
    }
    const Color hc = pal.text_secondary;
    table_row(c, {{"Quand", 150, hc}, {"Utilisateur", 140, hc}, {"Action", 520, hc}, {"Statut", 60, hc}});
    c.add_space(4);
    const Rect sep = c.allocate_space({c.available_width(), 1});
    css::hline(c, pal.border, sep.min.x, sep.max.x, sep.min.y);
    c.add_space(4);
    constexpr float kRow = 18;
    // The list is as tall as its rows up to 460: 10 entries take 180, while 26 would need 468 and
    // so scroll.
    const float h = std::min(460.0f, kRow * static_cast<float>(entries.size()));
    const Rect area = c.allocate_space({c.available_width(), h});
    c.scroll_area(area, "admin-log", [&](Ui& s) {
      s.set_spacing(0);
      // Rows of one height: only those in view are laid out.
      const Rect clip = s.clip_rect();
      const float top = s.cursor().y;
      const std::size_t n = entries.size();
      // Rounding down here and up for last keeps rows that an edge cuts. With top at 100 and a
      // clip from 145 to 190, first is 2 and last is 5; of 10 rows, 36 is left blank above and 90
      // below, so the content stays 180 tall.
      const auto first = static_cast<std::size_t>(std::clamp((clip.min.y - top) / kRow, 0.0f, static_cast<float>(n)));
      const auto last = static_cast<std::size_t>(std::clamp(std::ceil((clip.max.y - top) / kRow), 0.0f, static_cast<float>(n)));
      s.add_space(kRow * static_cast<float>(first));
      for (std::size_t i = first; i < last; ++i) {
        const api::Json& e = entries[i];
        const auto ms = ::account::to_ms(member(e, "ts"));
        const std::int64_t status = log_status(e);
        // The 0 of an unreadable status falls outside 200 to 399 and so shows red.
        const Color sc = status >= 200 && status < 400 ? Color::hex(0x1DB954) : Color::hex(0xFF5555);
        table_row(s, {{ms ? ::account::fr_datetime(*ms) : std::string(), 150, pal.text_secondary},
                      {log_user(e), 140, pal.text},
                      {str(e, "method") + " " + str(e, "path"), 520, pal.text},
                      {std::to_string(status), 60, sc}});
      }
      s.add_space(kRow * static_cast<float>(n - std::max(first, last)));
    });
  });
}

}  // namespace ui::admin
