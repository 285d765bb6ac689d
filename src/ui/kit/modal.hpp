#pragma once
// The kit's modal: one frame for every dialog. It owns the dimming behind, the centring, the
// title, the row of buttons at its foot and the closing keys; a dialog gives its id, width,
// title and body, and the buttons it names.
#include <optional>
#include <span>
#include <string_view>

#include "theme/palette.hpp"
#include "ui/gui.hpp"

namespace ui::kit {

inline constexpr float kModalPad = 24;        // inside the frame, every side
inline constexpr float kModalTitleGap = 12;   // below the title
inline constexpr float kModalFootGap = 20;    // above the button row
inline constexpr float kModalButtonGap = 12;  // between two buttons of the row

// The frame and backdrop every dialog is shown in.
ModalFrame modal_frame(std::string_view id, const theme::Palette& pal, float width);

// The dialog's title: bold 20 points wrapped to the width, at most 3 lines, then `gap`; an icon,
// when given, goes before it on its first line, a space apart.
void modal_title(Ui& ui, Color color, std::string_view text, float gap = kModalTitleGap,
                 std::string_view icon = {});
// The title on one line with a ✕ at its right end, then `gap`; true when the ✕ was clicked.
bool modal_title_with_close(Ui& ui, const theme::Palette& pal, std::string_view text, float gap = kModalTitleGap);

enum class ButtonRole { Primary, Secondary, Danger };
struct FootButton {
  std::string_view label;
  ButtonRole role = ButtonRole::Primary;
  std::string_view icon = {};
  bool enabled = true;  // a disabled button is drawn faded and takes no click
};
// The dialog's "Annuler".
inline constexpr FootButton kCancel{"Annuler", ButtonRole::Secondary};

// A primary or secondary button is the kit's button (32 or 24 by 10 points of room, 14-point
// text); a danger one is red, #e04848 under the pointer.
Vec2 foot_button_size(const Ui& ui, const FootButton& b);
Response foot_button(Ui& ui, const theme::Palette& pal, const FootButton& b, Rect r);

// The row of buttons at a dialog's foot, `gap` below what is above it: the first against the
// right edge, each next one 12 points left of the one before, all centred on one row as tall
// as the tallest. Buttons that do not fit beside those before them start a row 12 points above
// (the first named stays at the bottom right). The index of the button clicked this frame.
struct FootRow {
  std::optional<std::size_t> clicked;
  Rect free;  // the row left of the last button, less the gap (a summary goes there)
};
FootRow foot_row(Ui& ui, const theme::Palette& pal, std::span<const FootButton> buttons, float gap = kModalFootGap);
std::optional<std::size_t> foot(Ui& ui, const theme::Palette& pal, std::span<const FootButton> buttons,
                                float gap = kModalFootGap);
std::optional<std::size_t> foot(Ui& ui, const theme::Palette& pal, std::initializer_list<FootButton> buttons,
                                float gap = kModalFootGap);

struct ModalSpec {
  std::string_view id;
  float width = 352;             // of the content
  std::string_view title = {};   // empty: none
  float title_gap = kModalTitleGap;
  std::string_view title_icon = {};
  bool escape_closes = true;     // Escape while it is the top-most modal and no menu is open
  bool backdrop_closes = false;  // a click beside it, on the same terms
  bool close_button = false;     // a ✕ at the title's right end
};
struct ModalReply {
  bool close = false;  // Escape, the backdrop or the ✕ asked it to close
  ModalResponse response;
};
// Shows the dialog for this frame: the title, then the body. The body draws with no automatic
// spacing and ends with its `foot` row.
ModalReply modal(Context& ctx, const theme::Palette& pal, const ModalSpec& spec, UiFn body);

}  // namespace ui::kit
