#pragma once
// The profile page: the header band with the banner, the avatar and its frame, the name in its
// style with its badge, the biography and the facts; the buttons that change the viewer's
// relation to the user; the sounds the user created; for the own profile and for friends the
// trophies and the playlists; and on the own profile the editor of emoji, accent colour,
// biography and avatar image.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::profile {

// The profile's cosmetic or text under the key of its `profile` object when it is a non-empty
// text.
std::optional<std::string> cosmetic(const models::UserProfile& p, std::string_view key);
// The profile is the viewer's own: the signed-in id, or the service says "self".
bool is_own(const app::App& app, const models::UserProfile& p);
// The accent colour, #1DB954 when it is missing or does not read.
Color accent(const models::UserProfile& p);

// The relation buttons for a friend status (empty for the own profile).
enum class Relation : std::uint8_t { Add, Remove, Accept };
struct RelationButton {
  const char* glyph;
  const char* label;
  bool primary;
  Relation action;
};
std::vector<RelationButton> relation_buttons(bool own, const std::optional<std::string>& status);

// The facts under the biography.
struct Fact {
  const char* glyph;
  std::string text;
  std::optional<Color> highlight;
};
std::vector<Fact> facts(const models::UserProfile& p);
// "mars 2024" of a membership date, empty when it does not read.
std::string member_since(std::string_view created_at);

// The trophy's icon-font glyph (the trophy for an unknown name).
std::string trophy_glyph(std::string_view icon);
// The columns of the trophy grid at a width.
int trophy_columns(float width);

// The page of a user id: its loading or failure state, or the body.
void page(Ui& ui, app::App& app, const std::string& id);
void body(Ui& ui, app::App& app, const models::UserProfile& p);
void big_avatar(Ui& ui, const app::App& app, const models::UserProfile& p, Rect r, Color accent);
void h3(Ui& ui, Color title, Color subtitle, std::string_view glyph, std::string_view text,
        std::string_view subtitle_text = {});
float trophy(Ui& ui, const theme::Palette& pal, const models::Trophy& t, Rect r, bool paint);
void trophies(Ui& ui, app::App& app, const models::UserProfile& p, bool own, float width);
void playlists(Ui& ui, app::App& app, const models::UserProfile& p, bool own);
void editor(Ui& ui, app::App& app, const models::UserProfile& p);

// The editor's fixed choices.
extern const std::vector<std::string> EMOJIS;
extern const std::vector<Color> SWATCHES;

}  // namespace ui::profile
