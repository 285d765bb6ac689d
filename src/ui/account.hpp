#pragma once
// The account modals: the generic account dialog, the upload form of a local track, the legal
// page and the application downloads. One dispatcher draws every open one each frame, in that
// stacking order, and acts on what their bodies asked for once they are drawn.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.hpp"
#include "ui/gui.hpp"

namespace ui::account {

// What a body asked for in this frame; the dispatcher acts on it after drawing.
struct Requests {
  bool close = false;
  bool confirm = false;
  std::optional<std::pair<std::string, std::string>> chosen;  // a download: address, file name
  std::optional<::account::LocalFile> pick;                      // a file of the upload form to choose
};

// Every open account modal, first of the dialog dispatcher's surfaces.
void modals(Context& ctx, app::App& app);

// The bodies, drawn inside the common modal frame.
void dialog(Ui& ui, app::App& app, ::account::Dialog& d, Requests& req);
void local_form(Ui& ui, app::App& app, ::account::LocalForm& form, Requests& req);
void legal(Ui& ui, app::App& app, Vec2 area, const std::string& title, const app::Loadable<std::string>& text);
void downloads(Ui& ui, app::App& app, const app::Loadable<std::vector<::account::AppDownload>>& list, Requests& req);

// The legal page's width for a content area: 160 less, within 320..760.
float legal_width(float area_w);
// The most its text area may take of a content area's height: 220 less, never below 200.
float legal_text_h(float area_h);
// The platform glyph of a download group.
const char* group_glyph(std::string_view group);

}  // namespace ui::account
