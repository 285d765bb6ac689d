#pragma once
// The left column of the normal frame: logo and name with the collapse button, five
// navigation entries, and the library box with its creation buttons, filter chips and list;
// in the wide form a handle on its right edge resizes it.
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/frame.hpp"
#include "ui/gui.hpp"

namespace ui {

// The library list's row subtitle of a playlist.
std::string playlist_subtitle(const models::Playlist& p);
// Where the filter chips of these widths start, flowing from `x0` and wrapping before `r`.
std::vector<Vec2> chip_positions(const std::vector<Vec2>& sizes, float x0, float y0, float r);
// The dragged width: round(pointer x − x0) clamped into the limits.
float resized_width(float pointer_x, float x0);

void sidebar(Ui& root, app::App& app, const FrameLayout& layout);

}  // namespace ui
