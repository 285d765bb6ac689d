#pragma once
// The client's small modal dialogs, drawn in the kit's modal: a text link, a labelled text field
// and the question dialog built from them,
// the playlist, folder and queue dialogs, the playlist picker, the versions picker, and the
// per-frame dispatcher of every modal surface. A dialog is open exactly while its state is
// present in app::App: it is taken out for the frame and put back while it stays open.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::dialogs {

// One text field of a question dialog; the value is the dialog state's text, edited in place.
struct AskField {
  std::string label;  // empty: none
  std::string hint;   // empty: none
  std::string* value = nullptr;
};

// A question dialog, described anew every frame.
struct AskDialog {
  std::vector<AskField> fields;
  std::string title;
  std::string message;  // empty: none
  std::string confirm;
  bool danger = false;  // the confirming button in the red danger style
};

// What a dialog's frame decided.
enum class AskOutcome : std::uint8_t { Open = 0, Cancel = 1, Confirm = 2 };

// The foot row of a question: the confirming button (red when `danger`) and "Annuler".
AskOutcome foot(Ui& ui, const theme::Palette& pal, std::string_view confirm, bool danger);
// An underlined text link from x, its line centred on centre_y.
Response text_button(Ui& ui, const theme::Palette& pal, std::string_view text, float x,
                     float centre_y);
// A text field filling the rectangle; a click anywhere in it starts editing. `focus` asks for
// the keyboard this frame.
Response input(Ui& ui, const theme::Palette& pal, Rect rect, std::string_view id,
               std::string_view hint, std::string& value, bool focus = false);
// The height of one input row.
float input_h(const Ui& ui);
// Shows the question dialog for this frame. Its first field takes the keyboard once per
// opening; Enter in a field confirms.
AskOutcome ask(Context& ctx, const theme::Palette& pal, std::string_view id, AskDialog& dialog);

// A vertical scroll area (solid bars) as tall as its content was in the previous frame, at
// most max_h; the body draws without automatic spacing.
void scroll(Ui& ui, const theme::Palette& pal, std::string_view salt, float max_h,
            const std::function<void(Ui&)>& body);
// A 60-point row of a picker: cover, title (and subtitle), a check mark when selected. True
// when clicked this frame.
bool picker_row(Ui& ui, const app::App& app, const theme::Palette& pal,
                const std::optional<std::string>& cover, const std::vector<std::string>& thumbs,
                std::string_view title, std::string_view subtitle, bool selected);
// The playlists a track may be added to: no role, or a role that may change the playlist.
std::vector<models::Playlist> offered_playlists(const std::vector<models::Playlist>& all);

// A number field of the smart-playlist editor: the first four digits of its text read as a
// number, at most `max`; absent without a digit or for 0.
std::optional<std::int64_t> smart_number(std::string_view text, std::int64_t max);
// The smart-playlist editor's content for one frame; it edits the editor in place.
AskOutcome smart_editor_body(Ui& ui, const theme::Palette& pal, app::SmartEditor& editor);

// Every open playlist, folder and queue dialog, then the playlist and versions pickers and the
// smart-playlist editor.
void show(Context& ctx, app::App& app);
// The per-frame dispatcher of the modal surfaces, in their order.
void dispatch(Context& ctx, app::App& app);

}  // namespace ui::dialogs
