#pragma once
// The client's font set: system faces found with fc-match, the icon and monospace fonts
// carried in the program, the named families the views ask for, the terminal-look variant,
// and the icon-name table.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ui/text.hpp"

namespace ui {

class Context;

// The definitions last installed by install_fonts, kept for the terminal switch.
struct BaseFonts {
  std::mutex m;
  std::optional<FontDefinitions> defs;
};
extern BaseFonts BASE_FONTS;
// True while the installed definitions are the terminal variant.
extern bool TERMINAL_FONT;

// Starts looking up the system faces that head the families, once per process; called early,
// the lookups run while the window opens.
void look_up_fonts();
// Builds the font definitions once and installs them in the toolkit.
void install_fonts(const Context& ctx);
// Looks a system face up with fc-match and adds it under its key; false when not found.
bool load_face(FontDefinitions& defs, const std::string& key);
// The families of install_fonts over the toolkit's defaults, with `load` finding system faces
// (load_face in the client; tests pass their own).
FontDefinitions build_fonts(
    const FontDefinitions& toolkit_defaults,
    const std::function<bool(FontDefinitions&, const std::string&)>& load);
// Moves the vertical offset so that the face's line box centres on the others'.
void align_baseline(FontData& data);
// The base definitions, or their terminal variant with monospace faces in front.
FontDefinitions terminal_variant(const FontDefinitions& base, bool term);
void set_terminal_font(const Context& ctx, bool term);

// An icon's code point in the solid icon font, by name without the "fa-" prefix.
std::optional<char32_t> fa(std::string_view name);
// The same as UTF-8 text for the drawing kit; empty when the name is unknown.
std::string fa_glyph(std::string_view name);
// A code point of the icon font (named or not) as UTF-8 text for the drawing kit.
std::string glyph(char32_t cp);
FontFamily bold();

}  // namespace ui
