// The toolkit's context: ids, the input state, frames, floating layers and modals, memory,
// animations, textures and screenshots.
#include "ui/gui.hpp"
#include "ui/gui/internal.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <utility>

namespace ui {

// The id depends on the salt alone, so the same salt gives the same id in every frame. State kept
// under an id is found again because of this.
Id Id::of(std::string_view salt) { return Id{mix(fnv(salt))}; }
// The parent's value goes into the hash along with the salt, so "ok" under two different parents
// gives two different ids.
Id Id::with(std::string_view salt) const { return Id{mix(fnv(salt, value ^ 0x9e3779b97f4a7c15ULL))}; }
// n is mixed on its own before it meets the parent's value, and the result is mixed again. With a
// bare xor, with(3).with(3) would cancel out and return the parent's id.
Id Id::with(std::uint64_t n) const { return Id{mix(value ^ mix(n + 0x632be59bd9b4e019ULL))}; }

// Looks at events, not at held keys: a key pressed and released within one frame counts here
// although key_down no longer finds it.
bool InputState::key_pressed(Key k) const {
  for (const auto& e : key_events)
    if (e.key == k && e.pressed) return true;
  return false;
}
bool InputState::key_down(Key k) const {
  return std::find(keys_down.begin(), keys_down.end(), k) != keys_down.end();
}

// Expects tightly packed RGBA rows of width * 4 bytes, which is the stride passed on. An empty
// image or a failed write returns false.
bool save_png(const std::string& path, const ColorImage& img) {
  if (img.width <= 0 || img.height <= 0) return false;
  return stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

// ---------------------------------------------------------------------------------------------
// Context

Context Context::headless(Vec2 screen_size, float ppp) {
  auto p = std::make_shared<Inner>();
  p->headless = true;
  p->ppp = ppp;
  // Has to come before GetIO, which needs a current ImGui context.
  p->setup_imgui();
  p->share_atlas();
  ImGuiIO& io = ImGui::GetIO();
  // The display size is in points and the scale turns it into pixels: 800 x 600 at a ppp of 2 is a
  // 1600 x 1200 framebuffer.
  io.DisplaySize = iv(screen_size);
  io.DisplayFramebufferScale = ImVec2(ppp, ppp);
  io.DeltaTime = 1.0f / 60;
  // As the window's renderer does: a draw list may pass 65,536 vertices (a busy DJ console).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // The window shell's key map, so that fed keys reach the text fields as typed ones do.
  for (const auto& [key, code] : kKeyCodes) {
    (void)key;
    // KeyMap holds, for each ImGui key slot, the index to look up in KeysDown. feed_key writes
    // KeysDown at these same codes. A negative slot means ImGui has no such key.
    if (int slot = im_key_slot(code); slot >= 0) io.KeyMap[slot] = code;
  }
  Context c(p);
  // The context is returned with a frame already open, so the caller draws first, then calls
  // end_frame, and begin_frame after that.
  c.begin_frame();
  return c;
}

// Must alternate with end_frame. The exchange empties wheel_fed, so a fed turn counts in one frame
// only, and begin_root comes last because its window can only open inside a started frame.
void Context::begin_frame() const {
  ImGui::SetCurrentContext(p_->imgui);
  // The frame before has cleared the wheel: the turn fed since is this frame's.
  ImGui::GetIO().MouseWheel += std::exchange(p_->wheel_fed, 0.0f);
  ImGui::NewFrame();
  p_->frame_started();
  p_->input.wheel.y += ImGui::GetIO().MouseWheel * 50.0f;  // as the window counts a notch
  p_->begin_root();
}

// End closes the root window that begin_frame left open, so each layer or popup opened since must
// already be closed. Render has to follow it, as it finishes the draw lists.
void Context::end_frame() const {
  ImGui::SetCurrentContext(p_->imgui);
  ImGui::End();
  ImGui::Render();
  p_->upload_atlas();
  p_->frame_done();
}

void Context::request_repaint() const { request_repaint_after(0); }

std::optional<double> Context::take_repaint_request() const {
  std::optional<Clock::time_point> due;
  {
    std::lock_guard<std::mutex> l(p_->repaint_m);
    due.swap(p_->repaint_due);
  }
  if (!due) return std::nullopt;
  return std::max(0.0, std::chrono::duration<double>(*due - Clock::now()).count());
}

// Keeps the earliest due time: after a request for 0.5 s, one for 2 s changes nothing, while one
// for 0.1 s replaces it. Negative seconds count as 0.
void Context::request_repaint_after(double seconds) const {
  auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(std::max(0.0, seconds)));
  bool earlier;
  {
    std::lock_guard<std::mutex> l(p_->repaint_m);
    earlier = !p_->repaint_due || due < *p_->repaint_due;
    if (earlier) p_->repaint_due = due;
  }
  // Wakes the loop only if it is waiting and the due time moved forward. This is done after the
  // lock is released, so the woken thread need not wait for it in take_repaint_request.
  if (earlier && p_->waiting.load()) p_->wake();
}

std::function<void()> Context::repaint_callback() const {
  // The callback owns a copy of the context, which shares the inner state and keeps it alive for
  // as long as the callback exists.
  Context c = *this;
  return [c] { c.request_repaint(); };
}

const InputState& Context::input() const { return p_->input; }
InputState& Context::input_mut() { return p_->input; }
float Context::pixels_per_point() const { return p_->ppp; }
Rect Context::screen_rect() const { return p_->screen; }
const ViewportInfo& Context::viewport() const { return p_->viewport; }
void Context::send_viewport_cmd(ViewportCommand cmd) const { p_->commands.push_back(std::move(cmd)); }
void Context::set_cursor_icon(CursorIcon c) const { p_->cursor = c; }
CursorIcon Context::cursor_icon() const { return p_->cursor; }
// Our fields, or one of ImGui's own (the colour picker's hex entry).
bool Context::wants_keyboard_input() const { return p_->text_focus.has_value() || ImGui::GetIO().WantTextInput; }
bool Context::wants_pointer_input() const { return ImGui::GetIO().WantCaptureMouse; }
std::uint64_t Context::frame_nr() const { return p_->input.frame_nr; }

Ui Context::screen_ui() const {
  ImGui::SetCurrentContext(p_->imgui);
  Painter painter(p_.get(), ImGui::GetWindowDrawList(), p_->screen);
  Context self = *this;
  return Ui(self, Id::of("root"), p_->screen, painter);
}

Painter Context::layer_painter(Layer layer) const {
  // Background lies behind all windows and Foreground above them. Any other layer paints into the
  // window being built at the time of the call, so the result depends on where it is called.
  ImDrawList* dl = layer == Layer::Background   ? ImGui::GetBackgroundDrawList()
                   : layer == Layer::Foreground ? ImGui::GetForegroundDrawList()
                                                : ImGui::GetWindowDrawList();
  return Painter(p_.get(), dl, p_->screen);
}

void Context::copy_text(const std::string& text) const { ImGui::SetClipboardText(text.c_str()); }
std::string Context::clipboard_text() const {
  const char* t = ImGui::GetClipboardText();
  // ImGui returns null when the clipboard holds no text, and a std::string must not be built from
  // null.
  return t ? t : "";
}

void Context::feed_pointer(std::optional<Vec2> pos, bool primary_down, bool secondary_down) const {
  ImGui::SetCurrentContext(p_->imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Seen by the next frame (the current one has read its input already).
  io.MousePos = pos ? iv(*pos) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = primary_down;
  io.MouseDown[1] = secondary_down;
  p_->input.pointer = pos;
  p_->input.buttons_down[0] = primary_down;
  p_->input.buttons_down[1] = secondary_down;
  if (!p_->headless) p_->fed_pointer = Inner::FedPointer{pos, primary_down, secondary_down};
}

// Every call adds an event, but keys_down holds a key at most once: a second press adds no second
// entry, and releasing a key that is not held leaves the list alone.
void Context::feed_key(Key key, bool down) const {
  ImGui::SetCurrentContext(p_->imgui);
  ImGuiIO& io = ImGui::GetIO();
  for (const auto& [k, code] : kKeyCodes)
    if (k == key) io.KeysDown[code] = down;
  InputState& s = p_->input;
  s.key_events.push_back(KeyEvent{key, down, false, s.modifiers});
  auto it = std::find(s.keys_down.begin(), s.keys_down.end(), key);
  if (down && it == s.keys_down.end()) s.keys_down.push_back(key);
  if (!down && it != s.keys_down.end()) s.keys_down.erase(it);
}

// Adds up until the next begin_frame: two calls with 1 give 2 notches, which the input state then
// shows as 100.
void Context::feed_wheel(float notches) const { p_->wheel_fed += notches; }

void Context::feed_finger(FingerPhase phase, std::int64_t finger, Vec2 at) const { p_->finger(phase, finger, at); }

// Moves the reference times back instead of the clock forward. After pass_time(2), a last frame
// 0.016 s ago counts as 2.016 s ago.
void Context::pass_time(double seconds) const {
  const auto d = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  p_->start -= d;
  p_->last_frame -= d;  // the next frame's interval holds it too
}

void Context::pass_idle_time(double seconds) const {
  pass_time(seconds);
  p_->waited = true;
}

// Both times take the same instant, so the interval since the last frame starts at zero. A later
// pass_time moves last_frame back and so gives it a length again.
void Context::stop_clock() const {
  p_->stopped_clock = Clock::now();
  p_->last_frame = *p_->stopped_clock;
}

// The text goes two ways: into ImGui's queue for its own fields, and into the input state for the
// toolkit's.
void Context::feed_text(const std::string& text) const {
  ImGui::SetCurrentContext(p_->imgui);
  ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
  p_->input.text.push_back(text);
}

void Context::open_popup(Id id) const { ImGui::OpenPopupEx(im_id(id)); }
// Closes the popup being built, so it has to be called from within that popup's content.
void Context::close_popup() const { ImGui::CloseCurrentPopup(); }
bool Context::is_popup_open(Id id) const {
  // Without the any-level flag, ImGui would check only the current nesting depth and miss a popup
  // opened further out or in.
  return ImGui::IsPopupOpen(im_id(id), ImGuiPopupFlags_AnyPopupLevel);
}

// Returns false without calling the content while the popup is closed. EndPopup belongs only to
// the path where BeginPopupEx returned true.
bool Context::popup(Id id, Vec2 pos, float width,
                    UiFn content) const {
  ImGui::SetNextWindowPos(iv(pos));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (!ImGui::BeginPopupEx(im_id(id), ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings))
    return false;
  raise_popup();
  // Hidden in the frame it appears in (ImGui sizes it there): the next frame shows it.
  if (ImGui::IsWindowAppearing()) request_repaint();
  Rect r(pos, {pos.x + width, INFINITY});
  Context self = *this;
  Ui ui(self, id, r, Painter(p_.get(), ImGui::GetWindowDrawList(), p_->screen));
  content(ui);
  ImGui::SetCursorScreenPos(iv(pos));
  // One dummy item tells the auto-resizing window how large the content is: from pos.y 100 to a
  // cursor at 340 it reserves 240. The minimum of 1 keeps an empty popup from having no height.
  ImGui::Dummy(ImVec2(width, std::max(1.0f, ui.cursor().y - pos.y)));
  ImGui::EndPopup();
  return true;
}

namespace {
// Opens the frameless window of a floating layer fixed over the rectangle; one that takes no
// input lets every click and hover through.
void begin_layer(const char* kind, Id id, Rect r, bool front, bool inputs) {
  char name[40];
  // The name is the window's identity in ImGui, so the id in it keeps the same window from frame
  // to frame. With "modal" it takes 24 of the 40 bytes, the terminator included.
  std::snprintf(name, sizeof name, "##%s%016llx", kind, static_cast<unsigned long long>(id.value));
  ImGui::SetNextWindowPos(iv(r.min));
  ImGui::SetNextWindowSize(iv(r.size()));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollWithMouse;
  if (!inputs) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(name, nullptr, flags);
  // Done on every call, so among front layers the one begun last in a frame lies on top.
  if (front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}
}  // namespace

// Has no open or closed state, unlike popup: the layer shows in the frames in which this is
// called.
void Context::area(Id id, Rect r, UiFn content, AreaStyle style) const {
  begin_layer("area", id, r, style.foreground, style.interactable);
  Context self = *this;
  // The painter pushes its own clip rectangle, so it may paint past the window's edge.
  Ui ui(self, id, r, Painter(p_.get(), ImGui::GetWindowDrawList(), r.expand(style.margin)));
  content(ui);
  ImGui::End();
}

// The size comes from the content as laid out in the frame before. Each call places the frame by
// the remembered size, runs the content, measures it, and asks for another frame if the size has
// changed.
ModalResponse Context::modal(const ModalFrame& f, UiFn content) const {
  ModalResponse out;
  const Rect screen = p_->screen;
  const float ppp = p_->ppp;
  const Margin& m = f.inner_margin;
  // Unknown before the first frame: the content is then laid out unseen to learn it.
  const bool measured = data_get<Vec2>(f.id.with("modal-size")).has_value();
  // A reference into the context's memory: assigning to it at the end is what hands the new size
  // to the next frame.
  Vec2& size = data<Vec2>(f.id.with("modal-size"), Vec2{f.width, 0});
  const Vec2 outer_size{size.x + m.left + m.right, size.y + m.top + m.bottom};
  Vec2 at = screen.center() - outer_size / 2;
  // Snaps the corner to whole pixels: at a ppp of 1.5, 100.4 becomes 150.6 pixels, rounds to 151
  // and gives about 100.67 points.
  at = {std::round(at.x * ppp) / ppp, std::round(at.y * ppp) / ppp};
  const Rect frame_r = Rect::from_min_size(at, outer_size);
  out.rect = frame_r;
  // Judged by the previous record, since a modal shown later in this frame is not known yet. Each
  // modal overwrites modal_top, so the last one called keeps it.
  out.topmost = p_->modal_top_prev == f.id;
  p_->modal_top = f.id;
  data_set<Rect>(f.id.with("modal-rect"), frame_r);

  begin_layer("modal", f.id, screen, true, true);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Context self = *this;
  Ui back(self, f.id, screen, Painter(p_.get(), dl, screen));
  back.painter().rect_filled(screen, 0, f.backdrop);
  // The backdrop and then the frame take every click and drag; the content's widgets,
  // added after them, take the pointer from them.
  const Response br = back.interact(screen, f.id.with("backdrop"), Sense::ClickAndDrag);
  const Response fr = back.interact(frame_r, f.id.with("frame"), Sense::ClickAndDrag);
  // The backdrop's rectangle covers the whole screen, the frame included, so a click over the
  // frame has to be ruled out here.
  out.backdrop_clicked = br.clicked && !fr.contains_pointer;

  // Set up before the content draws, so that the shadow and fill added after it can still go below
  // it. The reset further down ends this before the window closes.
  std::optional<Beneath> beneath(std::in_place, dl);
  const Vec2 origin{frame_r.min.x + m.left, frame_r.min.y + m.top};
  // A fixed width wins; otherwise the content gets the width measured last time, and at least 1.
  const float w = f.width > 0 ? f.width : std::max(size.x, 1.0f);
  // A clip rectangle of 1 x 1 point beyond the screen's corner: the content runs and is measured
  // at its real origin, but nothing of it shows.
  const Rect unseen = Rect::from_min_size(screen.min - Vec2(10, 10), {1, 1});
  Ui ui(self, f.id.with("content"), Rect(origin, {origin.x + w, INFINITY}),
        Painter(p_.get(), dl, measured ? screen : unseen));
  content(ui);
  const Vec2 drawn{f.width > 0 ? f.width : std::max(ui.used_width(), 1.0f),
                   std::max(ui.cursor().y - origin.y, 0.0f)};
  beneath->under();
  if (measured) {
    Painter bg(p_.get(), dl, screen);
    bg.shadow(frame_r, f.corner_radius, f.shadow);
    bg.rect(frame_r, f.corner_radius, f.fill, f.stroke);
  }
  beneath.reset();
  ImGui::End();
  // The tolerance keeps rounding noise from asking for a new frame again and again.
  if (std::abs(drawn.x - size.x) > 0.01f || std::abs(drawn.y - size.y) > 0.01f) {
    size = drawn;
    request_repaint();
  }
  return out;
}

std::optional<Rect> Context::modal_rect(Id id) const { return data_get<Rect>(id.with("modal-rect")); }

std::optional<Rect> Context::widget_rect(Id id) const {
  const auto& w = p_->widgets_prev;
  // Searched from the back, so if an id was recorded twice, the later widget wins.
  for (auto it = w.rbegin(); it != w.rend(); ++it)
    if (it->id == id) return it->rect;
  return std::nullopt;
}

void Context::record_texts(bool on) const { p_->record_texts = on; }
const std::vector<DrawnText>& Context::drawn_texts() const { return p_->texts_prev; }
const std::vector<TextLayout>& drawn_layouts(const Context& ctx) { return ctx.inner().layouts_prev; }
std::vector<DrawnControl> drawn_controls(const Context& ctx) {
  std::vector<DrawnControl> out;
  for (const auto& w : ctx.inner().widgets_prev)
    if (w.input) out.push_back({w.id, w.rect, w.layer, w.drew});
  return out;
}
const std::vector<DrawnPicture>& drawn_pictures(const Context& ctx) { return ctx.inner().pictures_prev; }
void note_split_word(const Context& ctx, bool word_wider_than_line) {
  if (ctx.inner().record_texts) ctx.inner().split_word_next = word_wider_than_line;
}
const std::vector<ViewportCommand>& pending_commands(const Context& ctx) { return ctx.inner().commands; }

bool Context::any_popup_open() const {
  // With the any-id flag the id plays no part, and ImGui expects 0 for it.
  return ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Creates an empty slot if there is none, whereas memory_find leaves the memory as it is and
// returns null. The type is part of the key, so one id can hold a value of each type.
std::any& Context::memory_slot(Id id, std::type_index t) const { return p_->memory[{id, t}]; }
std::any* Context::memory_find(Id id, std::type_index t) const {
  auto it = p_->memory.find({id, t});
  return it == p_->memory.end() ? nullptr : &it->second;
}
void Context::memory_erase(Id id, std::type_index t) const { p_->memory.erase({id, t}); }

float Context::animate_bool(Id id, bool value, float duration) const {
  return p_->anim_value(id, value ? 1.0f : 0.0f, duration, true);
}
float Context::animate_value(Id id, float target, float duration) const {
  return p_->anim_value(id, target, duration, false);
}

TextureHandle Context::load_texture(const std::string& name, const std::uint8_t* rgba, int w,
                                    int h, TextureOptions opt) const {
  // Frees a texture already held under this name first; otherwise replacing the map entry would
  // lose its id without deleting it.
  free_texture(name);
  auto t = std::make_shared<Texture>();
  t->name = name;
  t->width = w;
  t->height = h;
  t->id = p_->new_texture(rgba, w, h, opt);
  p_->textures[name] = t;
  return t;
}

TextureHandle Context::texture(const std::string& name) const {
  auto it = p_->textures.find(name);
  return it == p_->textures.end() ? nullptr : it->second;
}

void Context::free_texture(const std::string& name) const {
  auto it = p_->textures.find(name);
  if (it == p_->textures.end()) return;
  p_->delete_texture(it->second->id);
  // Handles given out earlier still share this object, so the id is zeroed to keep them from
  // naming a deleted texture.
  it->second->id = 0;
  p_->textures.erase(it);
}

const Style& Context::style() const { return p_->dark ? p_->dark_style : p_->light_style; }
bool Context::dark_mode() const { return p_->dark; }
void Context::set_dark_mode(bool dark) const { p_->dark = dark; }
// The edit runs twice, once for each style, so it should set values that suit both. The lock is
// held meanwhile: calling edit_styles from inside the edit would deadlock.
void Context::edit_styles(const std::function<void(Style&)>& edit) const {
  std::lock_guard<std::mutex> l(p_->style_m);
  edit(p_->dark_style);
  edit(p_->light_style);
}

void Context::set_fonts(const FontDefinitions& defs) const { p_->fonts.set_definitions(defs); }
const FontDefinitions& Context::fonts_definitions() const { return p_->fonts.definitions(); }
Fonts& Context::fonts() const { return p_->fonts; }
GalleyPtr Context::layout(LayoutJob job) const { return p_->fonts.layout(job); }
GalleyPtr Context::layout_no_wrap(std::string_view text, const FontId& font, Color color) const {
  return p_->fonts.layout(text, font, color);
}

// Only queues the callback, which does not run within this call. The repaint request makes sure a
// frame follows even when the interface is idle.
void Context::request_screenshot(std::function<void(ColorImage)> done) const {
  p_->screenshots.push_back(std::move(done));
  request_repaint();
}

}  // namespace ui
