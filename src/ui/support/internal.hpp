#pragma once
// What the support page's screens share besides their header.
#include <string>
#include <string_view>

#include "app/admin.hpp"
#include "app/app.hpp"
#include "service/models.hpp"
#include "ui/css.hpp"

namespace ui::support {

// A ticket's id, read like every other service record's.
using app::admin::id_of;

inline const api::Json& field(const api::Json& t, std::string_view key) { return models::member(t, key); }
inline std::string text(const api::Json& t, std::string_view key) { return models::text_member(t, key); }

// The page's pill buttons: with an icon, 14 × 6 and 12-point text; without, 24 × 10 and 14.
css::Btn pill_btn(std::string_view icon, std::string_view label, bool primary);
// Painted in a rectangle, or at the layout's cursor.
Response pill_at(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool primary, Rect r);
Response pill_here(Ui& ui, const app::App& app, std::string_view icon, std::string_view label, bool primary);

}  // namespace ui::support
