#pragma once
// The GUI toolkit every view draws through: the window shell (SDL2 window, OpenGL 3 context,
// Dear ImGui for ids, windows, popups, scroll areas and text input), the context shared with
// background threads for repaints, per-id memory and animations, input state, textures by
// name, the painter and the UI regions. Only this layer touches ImGui, SDL and GL.
//
// Sections:
//   Ids and input         Id, Sense, Response, keys, modifiers, pointer buttons, InputState
//   Textures, viewport    Texture, TextureHandle, ColorImage, viewport info and commands
//   Shapes                Margin, Layer, Stroke, CornerRadius, Shadow, Vertex, Mesh
//   Callables, frames     FnRef and UiFn; ModalFrame, PopupFrame, PopupPlace
//   Painter               shapes, meshes, images and text blocks in one clipped layer
//   Ui                    a region: its painter, rectangle, layout, scroll and text editing
//   Style                 widget visuals, spacing, text styles (the "--- Style" mark)
//   Context               the shared toolkit context: memory, animations, textures, fonts
//   The window shell      WindowApp, native options, the run loop (the "--- The window
//                         shell" mark)
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/imaging.hpp"
#include "base/result.hpp"
#include "ui/color.hpp"
#include "ui/geom.hpp"
#include "ui/text.hpp"

struct ImDrawList;

namespace ui {

// A widget id: a hash of the enclosing id and a short salt.
struct Id {
  std::uint64_t value = 0;
  static Id of(std::string_view salt);
  Id with(std::string_view salt) const;
  Id with(std::uint64_t n) const;
  auto operator<=>(const Id&) const = default;
};

enum class Sense { Hover, Click, Drag, ClickAndDrag };

// A spinner on screen asks for its next frame this long after drawing (about 16 frames a
// second), never at once: a reply that trickles in for minutes must not keep the window
// drawing as fast as it can.
inline constexpr double kSpinnerFrameSeconds = 0.06;

struct Response {
  Id id;
  Rect rect;
  bool hovered = false;           // pointer over it and nothing above it
  bool contains_pointer = false;  // pointer over it, whatever lies above
  bool clicked = false;           // primary button released on it this frame
  bool secondary_clicked = false;
  bool double_clicked = false;
  bool is_pointer_button_down_on = false;
  bool drag_started = false, dragged = false, drag_stopped = false;
  Vec2 drag_delta;
  bool changed = false;  // text edits: the text changed this frame
  bool has_focus = false, gained_focus = false, lost_focus = false;
  bool submitted = false;  // text edits: Enter pressed while focused
};

enum class Key {
  Unknown, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Space, Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Plus, Minus, Equals, Comma, Period, Slash,
  Semicolon, Quote, OpenBracket, CloseBracket, Backslash, Backtick,
  MediaPlayPause, MediaNext, MediaPrevious, MediaStop,
};

struct Modifiers {
  bool ctrl = false, shift = false, alt = false;
  bool command() const { return ctrl; }  // the desktop's command key on Linux
  bool any() const { return ctrl || shift || alt; }
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  Key key = Key::Unknown;
  bool pressed = true;
  bool repeat = false;
  Modifiers modifiers;
};

// Extra1 and Extra2: the mouse's back and forward side buttons.
enum class PointerButton { Primary, Secondary, Middle, Extra1, Extra2 };

struct InputState {
  double time = 0;          // seconds since the shell started
  float unstable_dt = 0;    // seconds since the previous frame
  // What a motion seen in this frame took: the interval since the previous frame, however
  // slowly frames draw, but no more than the pace of frames drawn back to back when the window
  // waited for events in between (a wait may hold an idle spell).
  float stable_dt = 1.0f / 60;
  std::uint64_t frame_nr = 0;
  Modifiers modifiers;
  std::vector<KeyEvent> key_events;  // this frame
  std::vector<Key> keys_down;
  std::vector<std::string> text;  // typed text this frame
  Vec2 wheel;                     // scroll this frame, in points (down is negative y)
  std::optional<Vec2> pointer;    // latest pointer position, absent when outside
  bool buttons_down[5] = {false, false, false, false, false};
  bool buttons_pressed[5] = {false, false, false, false, false};
  bool buttons_released[5] = {false, false, false, false, false};
  std::vector<std::string> dropped_files;
  bool focused = true;

  bool key_pressed(Key k) const;
  bool key_down(Key k) const;
  bool pointer_down(PointerButton b) const { return buttons_down[static_cast<int>(b)]; }
  bool pointer_pressed(PointerButton b) const { return buttons_pressed[static_cast<int>(b)]; }
  bool pointer_released(PointerButton b) const { return buttons_released[static_cast<int>(b)]; }
};

enum class CursorIcon { Default, PointingHand, Text, ResizeHorizontal, ResizeVertical, ResizeAll,
                        Grab, Grabbing, NotAllowed, Move, Crosshair };

// A finger held still this long on a touch screen is a secondary click on the widget under it
// (the touch screen has no second button); moving it further than the slop, or a second
// finger, makes it no long touch.
inline constexpr double kLongTouchSeconds = 0.5;
inline constexpr float kLongTouchSlop = 8;
enum class FingerPhase { Down, Motion, Up };

using TextureId = std::uint64_t;  // 0 is the white pixel (untextured)

struct TextureOptions {
  bool linear = true;         // linear magnification and minification filters
  bool clamp = true;          // clamped edges, else repeat
};

struct Texture {
  std::string name;
  TextureId id = 0;
  int width = 0, height = 0;
  Vec2 size() const { return {static_cast<float>(width), static_cast<float>(height)}; }
};
using TextureHandle = std::shared_ptr<const Texture>;

// Pictures handed to and from the toolkit: 8-bit RGBA, straight alpha, rows top to bottom.
using ColorImage = imaging::Image;
// Writes an image as PNG; false when the file could not be written.
bool save_png(const std::string& path, const ColorImage& img);

struct ViewportInfo {
  Rect inner_rect;  // in points, desktop coordinates
  Rect outer_rect;
  bool maximized = false, minimized = false, focused = false, fullscreen = false;
  float pixels_per_point = 1;
  bool close_requested = false;  // the window is closing after this frame
};

struct ViewportCommand {
  enum class Kind { Close, Maximized, Minimized, Fullscreen, InnerSize, MinInnerSize, AlwaysOnTop,
                    Focus, Visible, Title };
  Kind kind = Kind::Close;
  bool flag = false;
  Vec2 size;
  std::string text;
  static ViewportCommand make(Kind k, bool f = false, Vec2 s = {}, std::string t = {}) {
    ViewportCommand c;
    c.kind = k;
    c.flag = f;
    c.size = s;
    c.text = std::move(t);
    return c;
  }
  static ViewportCommand close() { return make(Kind::Close); }
  static ViewportCommand maximized(bool on) { return make(Kind::Maximized, on); }
  static ViewportCommand minimized(bool on) { return make(Kind::Minimized, on); }
  static ViewportCommand fullscreen(bool on) { return make(Kind::Fullscreen, on); }
  static ViewportCommand inner_size(Vec2 s) { return make(Kind::InnerSize, false, s); }
  static ViewportCommand min_inner_size(Vec2 s) { return make(Kind::MinInnerSize, false, s); }
  static ViewportCommand always_on_top(bool on) { return make(Kind::AlwaysOnTop, on); }
  static ViewportCommand focus() { return make(Kind::Focus); }
  static ViewportCommand visible(bool on) { return make(Kind::Visible, on); }
  static ViewportCommand title(std::string t) { return make(Kind::Title, false, {}, std::move(t)); }
};

struct Margin {
  float left = 0, right = 0, top = 0, bottom = 0;
  constexpr Margin() = default;
  constexpr Margin(float all) : left(all), right(all), top(all), bottom(all) {}
};

enum class Layer { Background, Middle, Foreground };

struct Stroke {
  float width = 0;
  Color color;
  bool visible() const { return width > 0 && color.a > 0; }
};
enum class StrokeKind { Inside, Middle, Outside };

struct CornerRadius {
  float nw = 0, ne = 0, sw = 0, se = 0;
  constexpr CornerRadius() = default;
  constexpr CornerRadius(float all) : nw(all), ne(all), sw(all), se(all) {}
  constexpr CornerRadius(float nw_, float ne_, float sw_, float se_)
      : nw(nw_), ne(ne_), sw(sw_), se(se_) {}
  bool operator==(const CornerRadius&) const = default;
};

struct Shadow {
  Vec2 offset;
  float blur = 0;    // width of the soft edge
  float spread = 0;  // growth of the solid shape before the soft edge
  Color color;
};

struct Vertex {
  Vec2 pos;
  Vec2 uv;
  Color color;
};
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  TextureId texture = 0;
};

class Context;
struct Inner;

// A text painted in a frame, as a headless context records it for tests.
struct DrawnText {
  std::string text;
  Rect shown;  // the part of its layout rectangle inside the clip
};
class Ui;

// A callable handed down for the length of one call: it refers to the caller's lambda and
// never allocates, where a std::function would for a lambda holding more than two pointers
// (every popup body and scroll area of every row, every frame).
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  FnRef(F&& f)  // NOLINT: converts from any callable, as std::function does
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};
using UiFn = FnRef<void(Ui&)>;

// A modal window: a backdrop over the whole window that swallows the pointer, and a framed
// window anchored at the window's centre holding the content.
struct ModalFrame {
  Id id;
  Color fill;
  Stroke stroke;
  CornerRadius corner_radius;
  Margin inner_margin{24};
  Shadow shadow;
  Color backdrop;
  float width = 0;  // the content's width
};

struct ModalResponse {
  Rect rect;                      // the frame
  bool backdrop_clicked = false;  // a click outside the frame
  bool topmost = false;           // it was the last modal shown in the previous frame
};

// The frame a popup draws around its content.
struct PopupFrame {
  Color fill;
  Stroke stroke;
  CornerRadius corner_radius;
  Margin inner_margin{4};
  Shadow shadow;
};

// Where a menu popup opens under its response, and what closes it besides its response.
struct PopupPlace {
  bool right = false;           // right edges aligned; otherwise left edges
  float gap = 0;                // points between the response's bottom and the popup's top
  bool close_on_click = false;  // any click, inside or outside, closes it once handled
};

// Paints shapes, meshes, images and text blocks into one layer, clipped to a rectangle and
// faded by an opacity factor. Cheap to copy: child painters share the layer.
class Painter {
 public:
  Painter() = default;
  Painter(Inner* in, ImDrawList* list, Rect clip) : in_(in), list_(list), clip_(clip) {}

  Context ctx() const;
  Rect clip_rect() const { return clip_; }
  float opacity() const { return opacity_; }
  Painter with_clip_rect(Rect r) const;
  Painter multiply_opacity(float f) const;
  // Text leaning right by this much per point above its baseline: italics for faces that have
  // no italic of their own.
  Painter slanted(float slant = 0.2f) const;
  void set_opacity(float f) { opacity_ = f; }

  void rect_filled(Rect r, CornerRadius cr, Color fill) const;
  void rect_stroke(Rect r, CornerRadius cr, Stroke s, StrokeKind kind = StrokeKind::Inside) const;
  void rect(Rect r, CornerRadius cr, Color fill, Stroke s, StrokeKind kind = StrokeKind::Inside) const;
  void circle_filled(Vec2 c, float radius, Color fill) const;
  void circle_stroke(Vec2 c, float radius, Stroke s) const;
  void line_segment(Vec2 a, Vec2 b, Stroke s) const;
  void line(const std::vector<Vec2>& points, Stroke s, bool closed = false) const;
  void dashed_line(const std::vector<Vec2>& points, Stroke s, float dash, float gap,
                   float offset = 0) const;
  void convex_polygon(const std::vector<Vec2>& points, Color fill, Stroke s = {}) const;
  void shadow(Rect r, CornerRadius cr, const Shadow& sh) const;
  void mesh(const Mesh& m) const;
  void image(TextureId tex, Rect r, Rect uv = Rect({0, 0}, {1, 1}),
             Color tint = Color{255, 255, 255, 255}) const;
  void image_rounded(TextureId tex, Rect r, CornerRadius cr, Rect uv = Rect({0, 0}, {1, 1}),
                     Color tint = Color{255, 255, 255, 255}) const;
  // Paints a text block with its top-left at pos; the fallback colour replaces a transparent
  // block colour.
  void galley(Vec2 pos, const GalleyPtr& g, Color fallback = Color{255, 255, 255, 255}) const;
  // Lays the text out on one line and paints it; returns its rectangle.
  Rect text(Vec2 pos, std::string_view text, const FontId& font, Color color) const;
  // Vertices in the painter's layer so far (tells painting from measuring).
  std::size_t vertex_count() const;

 private:
  void push_clip() const;
  void pop_clip() const;
  std::uint32_t col(Color c) const;
  friend class Ui;  // Ui::beneath splits the painter's list
  Inner* in_ = nullptr;
  ImDrawList* list_ = nullptr;
  Rect clip_ = Rect::everything();
  float opacity_ = 1;
  float slant_ = 0;
};

enum class Align { Min, Center, Max };

// How the scroll areas of a region draw their bars (set on a region, inherited by its children).
struct ScrollStyle {
  bool floating = true;  // over the content, or beside it
  float width = 8;
  float inner_margin = 0;
  Color handle{120, 120, 120, 255};
  Color handle_hovered{160, 160, 160, 255};
  float corner_radius = 4;
  Color background{0, 0, 0, 0};
};

struct TextEditOptions {
  std::string hint;
  bool password = false;
  bool multiline = false;
  bool frame = false;        // draw ImGui's own frame
  Color text_color{255, 255, 255, 255};
  Color hint_color{150, 150, 150, 255};
  Color selection_color{80, 120, 220, 120};
  float font_size = 14;
  FontFamily family = FontFamily::proportional();  // with font_size: the face of the text
  std::size_t max_len = 0;   // bytes, 0: unlimited
  bool request_focus = false;
};

// A region of the window being drawn into: its painter, its rectangle and a top-down layout.
class Ui {
 public:
  Ui(Context& ctx, Id id, Rect max_rect, Painter painter);

  Context ctx() const;
  const Painter& painter() const { return painter_; }
  Painter& painter_mut() { return painter_; }
  Id id() const { return id_; }
  Id make_id(std::string_view salt) const { return id_.with(salt); }
  Rect max_rect() const { return max_rect_; }
  Rect clip_rect() const { return painter_.clip_rect(); }
  Vec2 cursor() const { return cursor_; }
  void set_cursor(Vec2 c) { cursor_ = c; }
  float available_width() const { return std::max(0.0f, max_rect_.max.x - cursor_.x); }
  // The widest extent the layout has allocated so far, from the left edge.
  float used_width() const { return used_w_; }
  Vec2 available_size() const {
    return {available_width(), std::max(0.0f, max_rect_.max.y - cursor_.y)};
  }
  Align align() const { return align_; }
  void set_align(Align a) { align_ = a; }
  float spacing() const { return spacing_; }
  void set_spacing(float s) { spacing_ = s; }
  const ScrollStyle& scroll_style() const { return scroll_style_; }
  void set_scroll_style(const ScrollStyle& s) { scroll_style_ = s; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool e) { enabled_ = e; }

  // Takes a full-width row of this height from the layout and places the size inside it by
  // the layout's alignment.
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
  Rect allocate_space(Vec2 size);
  void add_space(float h) { cursor_.y += h; }
  // Pointer interaction with a rectangle, under an id.
  Response interact(Rect r, Id id, Sense sense);
  // A region inside this one, with its own clip.
  Ui child(Rect r, std::string_view salt) const;
  // A scrolling region: content draws into the inner Ui; the offset is kept under the id.
  // Returns the scroll offset after this frame.
  Vec2 scroll_area(Rect r, std::string_view salt, UiFn content,
                   bool vertical = true, bool horizontal = false,
                   std::optional<float> set_offset_y = std::nullopt);
  // Runs `content` in this region, then `under` with this region's painter, whose shapes go
  // beneath everything the content painted: a card as tall as its content, known only once
  // the content is laid out.
  void beneath(UiFn content, FnRef<void(const Painter&)> under);
  // Shows a tooltip near the pointer while the response is hovered (nothing for an empty text).
  void tooltip(const Response& r, std::string_view text);
  // The context menu of a response: opened by a secondary click on it at the pointer, closed
  // by a primary click on it, a click elsewhere or Context::close_popup() from the body. The
  // body runs in the popup's UI (item spacing as the caller sets it) inside the frame.
  // Returns whether it is open this frame.
  bool context_menu(const Response& r, const PopupFrame& frame, UiFn body);
  // A popup toggled by primary clicks on the response, below its rectangle; a click elsewhere
  // closes it.
  bool menu_popup(const Response& r, const PopupFrame& frame, UiFn body,
                  const PopupPlace& place = {});
  // A single- or multi-line text field over the rectangle.
  Response text_edit(Rect r, std::string_view salt, std::string& text,
                     const TextEditOptions& opt = {});
  // The toolkit's colour picker (opaque: no alpha control) at the cursor, `width` wide; the
  // layout advances below it. True when the colour changed this frame (it comes out opaque).
  bool color_picker(std::string_view salt, Color& color, float width);

 private:
  Inner* in_;
  Id id_;
  Rect max_rect_;
  Painter painter_;
  Vec2 cursor_;
  Align align_ = Align::Min;
  float spacing_ = 0;
  bool enabled_ = true;
  float used_w_ = 0;
  ScrollStyle scroll_style_;
};

// --- Style ---------------------------------------------------------------------------------
// The look of the toolkit's own widgets (text fields, scroll bars, popups) and the defaults the
// drawing kit reads. The context keeps one style for its dark mode and one for its light mode;
// the theme writes both (Context::edit_styles), so which one is current rarely matters.

// One state of an interactive widget.
struct WidgetVisuals {
  Color bg_fill;       // strong background
  Color weak_bg_fill;  // background of buttons and frames
  Stroke bg_stroke;    // border
  CornerRadius corner_radius;
  Stroke fg_stroke;    // text and icons
  float expansion = 0; // how far the frame grows past the widget's rectangle
};

struct WidgetStates {
  WidgetVisuals noninteractive, inactive, hovered, active, open;
};

struct Selection {
  Color bg_fill;
  Stroke stroke;
};

struct Visuals {
  bool dark_mode = true;
  std::optional<Color> override_text_color;  // all text unless a view sets a colour
  Color hyperlink_color;
  Selection selection;
  Color faint_bg_color;    // striped rows
  Color extreme_bg_color;  // text fields, sunken areas
  Color window_fill, panel_fill;
  Stroke window_stroke;
  CornerRadius window_corner_radius, menu_corner_radius;
  Shadow popup_shadow;
  Color warn_fg_color, error_fg_color;
  Color text_cursor_color;
  WidgetStates widgets;
  // The toolkit's two presets.
  static Visuals dark();
  static Visuals light();
  // Text colour of widgets in the inactive state unless overridden.
  Color text_color() const { return override_text_color.value_or(widgets.inactive.fg_stroke.color); }
};

struct Spacing {
  Vec2 item_spacing{8, 3};
  Vec2 button_padding{4, 1};
  Vec2 interact_size{40, 18};  // minimum size of interactive widgets
  Margin menu_margin{6};
  float scroll_bar_width = 8;
  float indent = 18;
};

enum class TextStyle { Small, Body, Button, Heading, Monospace };

struct Style {
  Visuals visuals = Visuals::dark();
  Spacing spacing;
  std::map<TextStyle, FontId> text_styles = {
      {TextStyle::Small, FontId::proportional(9)},   {TextStyle::Body, FontId::proportional(12.5f)},
      {TextStyle::Button, FontId::proportional(12.5f)}, {TextStyle::Heading, FontId::proportional(18)},
      {TextStyle::Monospace, FontId::monospace(12)}};
  bool selectable_labels = true;
  FontId text_style(TextStyle s) const {
    auto it = text_styles.find(s);
    return it == text_styles.end() ? FontId::proportional(14) : it->second;
  }
};


// The toolkit's context: cheap to copy, shared with background threads for repaint requests.
// Everything but the repaint requests is UI-thread only.
class Context {
 public:
  Context() = default;
  explicit Context(std::shared_ptr<Inner> p) : p_(std::move(p)) {}
  // A context without a window (tests, benchmarks): a frame is begun at once, at this scale.
  static Context headless(Vec2 screen_size, float pixels_per_point);
  bool valid() const { return p_ != nullptr; }

  // Thread-safe.
  void request_repaint() const;
  void request_repaint_after(double seconds) const;
  std::function<void()> repaint_callback() const;
  // The repaint asked for so far, in seconds from now (0: at once), which it forgets; absent
  // when none was. Headless contexts use it to see what the window would do.
  std::optional<double> take_repaint_request() const;

  // Frame information.
  const InputState& input() const;
  InputState& input_mut();
  float pixels_per_point() const;
  Rect screen_rect() const;
  const ViewportInfo& viewport() const;
  void send_viewport_cmd(ViewportCommand cmd) const;
  void set_cursor_icon(CursorIcon c) const;
  CursorIcon cursor_icon() const;  // what this frame has asked for so far
  bool wants_keyboard_input() const;  // a text field has the keyboard
  bool wants_pointer_input() const;
  std::uint64_t frame_nr() const;

  // Whole-window UI for this frame, and painters of the fixed layers.
  Ui screen_ui() const;
  Painter layer_painter(Layer layer) const;
  // Puts the text on the system clipboard, and reads what it holds.
  void copy_text(const std::string& text) const;
  std::string clipboard_text() const;

  // Popups and floating areas, drawn above the page.
  void open_popup(Id id) const;
  void close_popup() const;
  bool is_popup_open(Id id) const;
  // Draws the popup's content while it is open, at pos, at least `width` wide. Returns false
  // when it is closed. A click outside it closes it.
  bool popup(Id id, Vec2 pos, float width, UiFn content) const;
  // A floating area (no frame) at a fixed position above the page. Only `r` takes the
  // pointer; painting may spill `margin` points past it (shadows). An area that is not
  // interactable lets every click and hover through to what lies beneath.
  struct AreaStyle {
    bool foreground = true;
    float margin = 0;
    bool interactable = true;
  };
  void area(Id id, Rect r, UiFn content, AreaStyle style) const;
  void area(Id id, Rect r, UiFn content) const { area(id, r, content, AreaStyle{}); }
  // Shows a modal above everything drawn before it this frame: nothing under its backdrop
  // receives the pointer. Its size is the content's of the previous frame (a changed size
  // asks for another frame).
  ModalResponse modal(const ModalFrame& frame, UiFn content) const;
  // The frame of the modal last shown under the id.
  std::optional<Rect> modal_rect(Id id) const;
  // Headless contexts only (tests): the visible part of the widget that took input under the
  // id in the last finished frame; absent when none did (or with a window).
  std::optional<Rect> widget_rect(Id id) const;
  // Once switched on (tests, screenshot mode): every text painted in the last finished frame,
  // as laid out (an elided text ends in "…"), with the part of it that shows.
  void record_texts(bool on) const;
  const std::vector<DrawnText>& drawn_texts() const;
  // Whether a popup (menu, list) is open anywhere.
  bool any_popup_open() const;

  // Per-id typed memory.
  template <class T>
  T& data(Id id, T initial = T{}) const {
    auto& slot = memory_slot(id, std::type_index(typeid(T)));
    if (!slot.has_value()) slot = std::move(initial);
    return std::any_cast<T&>(slot);
  }
  template <class T>
  std::optional<T> data_get(Id id) const {
    auto* slot = memory_find(id, std::type_index(typeid(T)));
    if (!slot || !slot->has_value()) return std::nullopt;
    return std::any_cast<T>(*slot);
  }
  template <class T>
  void data_set(Id id, T value) const {
    memory_slot(id, std::type_index(typeid(T))) = std::move(value);
  }
  template <class T>
  void data_remove(Id id) const {
    memory_erase(id, std::type_index(typeid(T)));
  }

  // 0..1 following the boolean over the duration; asks for frames while it moves.
  float animate_bool(Id id, bool value, float duration = 1.0f / 12) const;
  // Moves linearly to the target over the duration from wherever it was.
  float animate_value(Id id, float target, float duration) const;

  // Textures, registered by name (UI thread): the pixels are 8-bit RGBA, straight alpha, rows
  // top to bottom; no mipmaps. Registering a name again replaces it. The handle is shared: once
  // the name is freed (or replaced) the old handle's id is 0 and painting it draws nothing.
  TextureHandle load_texture(const std::string& name, const std::uint8_t* rgba, int width,
                             int height, TextureOptions opt = {}) const;
  TextureHandle texture(const std::string& name) const;
  void free_texture(const std::string& name) const;

  // Style: the current one (dark or light by the mode), and the edit of both at once under the
  // style lock. Changing the mode picks the other style.
  const Style& style() const;
  bool dark_mode() const;
  void set_dark_mode(bool dark) const;
  void edit_styles(const std::function<void(Style&)>& edit) const;

  // Fonts: the definitions (families of faces) every text is laid out with. Setting them
  // again starts the glyph atlas afresh.
  void set_fonts(const FontDefinitions& defs) const;
  const FontDefinitions& fonts_definitions() const;
  Fonts& fonts() const;
  GalleyPtr layout(LayoutJob job) const;
  GalleyPtr layout_no_wrap(std::string_view text, const FontId& font, Color color) const;

  // A picture of the next rendered frame.
  void request_screenshot(std::function<void(ColorImage)> done) const;

  // The pointer and its primary and secondary buttons as the next frame sees them (tests drive
  // widgets with it); in a window, in place of the system's pointer for that frame.
  void feed_pointer(std::optional<Vec2> pos, bool primary_down, bool secondary_down = false) const;
  // Headless contexts: a key going down or up, and typed text, as the next frame sees them.
  void feed_key(Key key, bool down) const;
  void feed_text(const std::string& text) const;
  // Headless contexts: a finger on a touch screen, in points, as the window's touch events give
  // it (the window also turns a touch into the primary button, which feed_pointer stands for);
  // and the clock moved on, as time passing between frames would.
  void feed_finger(FingerPhase phase, std::int64_t finger, Vec2 at) const;
  // Headless contexts: a turn of the wheel in notches (towards the user is negative), as the
  // next frame sees it.
  void feed_wheel(float notches) const;
  void pass_time(double seconds) const;
  // Headless contexts: time passing while the window waits for events, so that the next frame
  // follows an idle spell; and the frames' clock stopped, so that only these two move it and
  // the intervals between frames are exactly what a test passes.
  void pass_idle_time(double seconds) const;
  void stop_clock() const;
  // Headless contexts: finish the frame and start the next one.
  void end_frame() const;
  void begin_frame() const;

  Inner& inner() const { return *p_; }

 private:
  std::any& memory_slot(Id id, std::type_index t) const;
  std::any* memory_find(Id id, std::type_index t) const;
  void memory_erase(Id id, std::type_index t) const;
  std::shared_ptr<Inner> p_;
};

// --- The window shell ---------------------------------------------------------------------

struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
};

struct NativeOptions {
  std::string app_id;  // the window class
  Vec2 inner_size{1200, 800};
  std::optional<Vec2> min_inner_size;
  bool maximized = false;
  // Called once the window exists, so that making the icon overlaps the display's opening.
  std::function<std::optional<WindowIcon>()> icon;
  std::optional<Vec2> position;  // outer position
  bool decorations = true;
  bool active = true;  // focused at creation
  bool vsync = true;
};

// What the shell drives: `logic` then `ui` every frame, then `on_exit` after the last one.
class WindowApp {
 public:
  virtual ~WindowApp() = default;
  virtual void logic(Context&) {}
  virtual void ui(Context& ctx) = 0;
  virtual void save() {}
  virtual void on_exit() {}
  virtual double auto_save_interval() const { return 30.0; }
  virtual Color clear_color() const { return Color{12, 12, 12, 180}; }
  virtual bool persist_memory() const { return true; }
  virtual void raw_input_hook(Context&, InputState&) {}
};

struct CreationContext {
  Context ctx;
  std::string renderer;  // the GL renderer string
};
using AppCreator = std::function<std::unique_ptr<WindowApp>(CreationContext&)>;

// The renderer the shell draws with.
const char* renderer_name();

// The inner size a window opens at on a display whose usable area is `display`: what was asked
// for, no larger than the display and no smaller than the minimum (a size that is not a number
// takes the minimum).
Vec2 fit_to_display(Vec2 wanted, std::optional<Vec2> minimum, Vec2 display);

// Opens the window, runs frames until it closes, and returns; an error text when the window or
// its GL context could not be made (the creator has not run then) or the creator failed.
// Names the window class (SDL reads it from the environment) unless it is named already.
// Call it before starting threads that spawn programs: changing the environment while
// another thread spawns is not safe. run_native calls it too.
void name_window_class(const std::string& app_id);
om::Result<om::Unit, std::string> run_native(const std::string& title, const NativeOptions& opt,
                                             AppCreator creator);

}  // namespace ui
