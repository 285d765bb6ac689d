#pragma once
// What the dialog files share: the dialogs' colours and fonts, taking a state out of its slot,
// and the question and picker frames every dialog is built on.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/textutil.hpp"
#include "theme/palette.hpp"
#include "ui/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/type.hpp"

namespace ui::dialogs {

inline constexpr Color kBlack{0, 0, 0, 255};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kDanger = Color::hex(0xff5555);
inline constexpr Color kDangerHover = Color::hex(0xe04848);


using kit::bold;
using kit::semibold;

// Takes a dialog's state out of its slot for the frame.
template <class T>
std::optional<T> take(std::optional<T>& slot) {
  std::optional<T> v = std::move(slot);
  slot.reset();
  return v;
}

inline bool blank(const std::string& s) { return textutil::trim_white_space(s).empty(); }
inline std::string trimmed(const std::string& s) { return std::string(textutil::trim_white_space(s)); }

inline AskField name_field(std::string hint, std::string& value) { return AskField{{}, std::move(hint), &value}; }

// One question dialog over its state: `describe` builds the dialog on the state's texts,
// `confirm` runs the action with the state once confirmed (the state is dropped); a dialog
// with a name field stays open while that name is blank.
template <class T, class Describe, class Confirm>
void question(Context& ctx, app::App& app, std::optional<T>& slot, std::string_view id,
              Describe describe, Confirm confirm) {
  std::optional<T> state = take(slot);
  if (!state) return;
  AskDialog d = describe(*state);
  const AskOutcome out = ask(ctx, app.appearance.palette, id, d);
  if (out == AskOutcome::Open) {
    slot = std::move(state);
  } else if (out == AskOutcome::Confirm) {
    if (!d.fields.empty() && blank(*d.fields.front().value)) {
      slot = std::move(state);
      return;
    }
    confirm(*state);
  }
}

// A picker over its state in the kit's modal: the body returns false once a choice closes it;
// Escape closes it too; otherwise the state goes back.
template <class T, class Body>
void picker(Context& ctx, app::App& app, std::optional<T>& slot, const kit::ModalSpec& spec, Body body) {
  std::optional<T> state = take(slot);
  if (!state) return;
  const theme::Palette pal = app.appearance.palette;
  bool keep = true;
  const kit::ModalReply reply = kit::modal(ctx, pal, spec, [&](Ui& ui) { keep = body(ui, pal, *state); });
  if (reply.close) keep = false;
  if (keep) slot = std::move(state);
}

// The pickers' bodies; false once a choice closes them.
bool playlist_picker(Context& ctx, app::App& app, Ui& ui, const theme::Palette& pal,
                     const models::Track& track);
bool version_picker(app::App& app, Ui& ui, const theme::Palette& pal, const app::VersionPicker& picker);
// The playlist, folder and queue questions.
void playlist_dialogs(Context& ctx, app::App& app);
// The smart-playlist editor; saved only with a name that is not blank; Enter in a field does
// not save.
void smart_editor(Context& ctx, app::App& app);

}  // namespace ui::dialogs
