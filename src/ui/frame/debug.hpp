#pragma once
// The shell's debugging variables: environment switches read on every frame that log the
// window geometry, write periodic screenshots, open a page, a dialog or a panel once the user
// is known, and flip between two pages on a timer. None is needed for normal use; unset, each
// costs one environment lookup.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui {

// The variable's value as valid UTF-8 text; absent when unset or not valid text.
std::optional<std::string> env_text(const char* name);
// Whether the variable is set at all, whatever its value.
bool env_set(const char* name);

// Step 1 of the shell's logic: OM_DEBUG_LOG, then OM_DEBUG_SHOT unless OM_DEBUG_FLIP is set.
void debug_frame_start(Context& ctx);
// The one-shot callback of a screenshot: writes the picture to the path, the format chosen
// by the extension; every failure is silent. With a context that records its texts, the
// texts the frame drew go first to the path with ".txt" for ".png", a line each:
// "x0 y0 x1 y1 text" (the part that shows, in points), so that a test reads what it shows.
std::function<void(ColorImage)> debug_screenshot(std::string path, Context texts_of = {});
// Holds OM_DEBUG_SHOT's next picture back for a frame: something on screen is still on its
// way to what the picture is meant to show (OM_DEBUG_SCROLL seeking its text).
void hold_debug_shot(const Context& ctx);
// Step 5 of the shell's logic: OM_DEBUG_PAGE and the variables that ride on it.
void debug_page(app::App& app, Context& ctx);
// OM_DEBUG_PANEL: "queue", "now", "devices" or "social"; any other text closes both panels.
void debug_panel(app::App& app);

// The page of a plain OM_DEBUG_PAGE name (case-sensitive), Home for any other name.
app::Page debug_page_named(std::string_view name, std::string_view user_id);
// The flip period of OM_DEBUG_FLIP: a positive, finite decimal number of seconds.
std::optional<double> flip_period(std::string_view text);
// Whether flip mode shows Settings at input time t (odd periods) rather than Home.
bool flip_shows_settings(double t, double period);
// The "[vp]" line of OM_DEBUG_LOG.
std::string viewport_line(const ViewportInfo& vp, float ppp);

}  // namespace ui
