#pragma once
// The login screen, drawn alone in the window while nobody is signed in: the card with the
// logo and, from the sign-in state, a spinner, the browser wait or the sign-in form.
#include <string_view>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::login {

// Fills the window and lays out the card; each frame while `user` is absent.
void show(Ui& ui, app::App& app);
// The card's body from the sign-in state.
void content(Ui& ui, app::App& app);
// A full-width button, 42 px tall, its label in bold at 15 px; primary ones take the accent.
Response wide_button(Ui& ui, app::App& app, std::string_view label, bool primary);

// Space above the card: half the height less 300, at least 24, on a 1/32 px grid.
float top_space(float available_height);
// Black on light accents (299·R + 587·G + 114·B of 151000 or more), else white.
Color label_colour(Color accent);

}  // namespace ui::login
