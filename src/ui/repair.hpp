#pragma once
// The library repair dialog: the scan's progress, the findings to review with the user's
// choices, the footer that applies them, and the replacement picker of an unavailable track.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::repair {

// Draws the dialog (and the picker) while app.repair.current is present and acts on its requests.
void show(Context& ctx, app::App& app);

// The dialog's body width for a window content width: 0.94 × w − 48, at most 632.
float body_width(float content_w);
// The review list's greatest height: 0.88 × h − 160, at least 160.
float body_max_height(float content_h);
// The second line of an unavailable entry: artist and place, the empty ones left out.
std::string unavailable_subtitle(const ::repair::Ref& r);
// The second line of a missing cover: "{artist} · {place}" always.
std::string cover_subtitle(const ::repair::Ref& r);
// A candidate's second line: artist, duration and kind, the empty ones left out.
std::string candidate_subtitle(const ::repair::Candidate& c);
// "Remplacé par « title » (artist, duration)".
std::string replaced_by(const ::repair::Candidate& c);

// The drawing pieces.
void group(Ui& ui, const app::App& app, std::string_view title);
void text(Ui& ui, const app::App& app, std::string_view title, std::string_view subtitle);
void checkbox_row(Ui& ui, const app::App& app, bool& flag, bool enabled, std::string_view title,
                  std::string_view subtitle, std::optional<std::string_view> hint);
bool choice(Ui& ui, const app::App& app, std::string_view label, bool selected);

}  // namespace ui::repair
