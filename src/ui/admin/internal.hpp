#pragma once
// What the staff console's views share besides their header.
#include <string_view>

#include <string>

#include "service/api.hpp"
#include "app/admin.hpp"
#include "service/models.hpp"
#include "ui/gui.hpp"

namespace ui::admin {

using app::admin::Act;
using app::admin::Prompt;
using app::admin::id_of;

// Between the console's head, its tab bar and the first block of a tab.
inline constexpr float kBlockGap = 16;

inline std::string str(const api::Json& record, std::string_view key) { return models::text_member(record, key); }
inline bool flag(const api::Json& record, std::string_view key) { return models::flag_member(record, key); }
inline const api::Json& member(const api::Json& record, std::string_view key) { return models::member(record, key); }

// An icon glyph, two spaces of the font, then the text, on one line centred on cy from x.
void glyph_text(Ui& ui, std::string_view glyph, float glyph_size, std::string_view text, const FontId& font,
                Color color, float x, float cy);

}  // namespace ui::admin
