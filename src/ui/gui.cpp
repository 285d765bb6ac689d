/*
 * Puts an immediate-mode interface on top of ImGui, SDL and OpenGL: ImGui supplies windows, hit
 * tests, popups and text fields, while shapes and text are written by Painter into ImGui's draw
 * lists. The shared Inner holds input, animations, textures and per-widget memory; Context owns a
 * share of it, and Ui and Painter point to it. A frame goes from recorded events through the app's
 * drawing code to the atlas upload and the rendering, and ends by clearing the one-frame input.
 * The same frame steps run without a window in headless mode, fed by hand. The native loop sleeps
 * until an event or a requested repaint falls due.
 */
#include "ui/gui.hpp"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <GL/gl.h>
#include <stb_image_write.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "applog.hpp"

namespace ui {

// ---------------------------------------------------------------------------------------------
// Ids

namespace {
// Spreads each input bit over the whole word. Each step can be undone, so two different inputs
// cannot meet in one result here.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}
// FNV-1a over the bytes. The start value is a parameter so that a parent's id can seed the hash of
// its child's name.
std::uint64_t fnv(std::string_view s, std::uint64_t h = 0xcbf29ce484222325ULL) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}
// Folds the 64 bits into ImGui's 32. Zero means "no item" to ImGui, so it is replaced by 1.
ImGuiID im_id(Id id) {
  auto v = static_cast<ImGuiID>(id.value ^ (id.value >> 32));
  return v ? v : 1;
}
ImVec2 iv(Vec2 v) { return {v.x, v.y}; }
Vec2 vv(ImVec2 v) { return {v.x, v.y}; }
ImVec4 v4(Color c) {
  // A transparent colour returns before the divisions by alpha. Otherwise premultiplied channels
  // become straight ones: red 64 at alpha 128 gives 0.5.
  if (!c.a) return ImVec4(0, 0, 0, 0);
  float a = c.a / 255.0f;
  return ImVec4(c.r / 255.0f / a, c.g / 255.0f / a, c.b / 255.0f / a, a);
}

ImTextureID tex_ptr(TextureId t) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t)); }

// The keys ImGui's text fields read, by the scan codes the window shell's back end maps them to.
constexpr std::pair<Key, int> kKeyCodes[] = {
    {Key::Enter, SDL_SCANCODE_RETURN},   {Key::Escape, SDL_SCANCODE_ESCAPE},
    {Key::Tab, SDL_SCANCODE_TAB},        {Key::Backspace, SDL_SCANCODE_BACKSPACE},
    {Key::Delete, SDL_SCANCODE_DELETE},  {Key::Home, SDL_SCANCODE_HOME},
    {Key::End, SDL_SCANCODE_END},        {Key::ArrowLeft, SDL_SCANCODE_LEFT},
    {Key::ArrowRight, SDL_SCANCODE_RIGHT}, {Key::ArrowUp, SDL_SCANCODE_UP},
    {Key::ArrowDown, SDL_SCANCODE_DOWN}, {Key::Space, SDL_SCANCODE_SPACE},
};
// ImGui's key-map slot of a scan code of the table.
int im_key_slot(int code) {
  // Returns -1 for a code outside the table; the caller must test for it before using the result
  // as an index.
  switch (code) {
    case SDL_SCANCODE_RETURN: return ImGuiKey_Enter;
    case SDL_SCANCODE_ESCAPE: return ImGuiKey_Escape;
    case SDL_SCANCODE_TAB: return ImGuiKey_Tab;
    case SDL_SCANCODE_BACKSPACE: return ImGuiKey_Backspace;
    case SDL_SCANCODE_DELETE: return ImGuiKey_Delete;
    case SDL_SCANCODE_HOME: return ImGuiKey_Home;
    case SDL_SCANCODE_END: return ImGuiKey_End;
    case SDL_SCANCODE_LEFT: return ImGuiKey_LeftArrow;
    case SDL_SCANCODE_RIGHT: return ImGuiKey_RightArrow;
    case SDL_SCANCODE_UP: return ImGuiKey_UpArrow;
    case SDL_SCANCODE_DOWN: return ImGuiKey_DownArrow;
    case SDL_SCANCODE_SPACE: return ImGuiKey_Space;
    default: return -1;
  }
}
}  // namespace

Id Id::of(std::string_view salt) { return Id{mix(fnv(salt))}; }
// The parent's value seeds the hash, so one name under two parents gives two ids, and the order of
// a chain of names matters.
Id Id::with(std::string_view salt) const { return Id{mix(fnv(salt, value ^ 0x9e3779b97f4a7c15ULL))}; }
// The number is mixed by itself first, so that neighbouring indices do not lead to related ids.
Id Id::with(std::uint64_t n) const { return Id{mix(value ^ mix(n + 0x632be59bd9b4e019ULL))}; }

// Reads the events without consuming them: all callers in a frame see the same press, and
// automatic repeats count too. The list is emptied by frame_done.
bool InputState::key_pressed(Key k) const {
  for (const auto& e : key_events)
    if (e.key == k && e.pressed) return true;
  return false;
}
bool InputState::key_down(Key k) const {
  return std::find(keys_down.begin(), keys_down.end(), k) != keys_down.end();
}

bool save_png(const std::string& path, const ColorImage& img) {
  // The pixels must be tightly packed RGBA, since the row stride passed below is width * 4.
  if (img.width <= 0 || img.height <= 0) return false;
  return stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

// ---------------------------------------------------------------------------------------------
// The shared state behind a Context

using Clock = std::chrono::steady_clock;

// Serves as the initial value of Inner's light style; the dark one beside it starts from Style's
// own defaults.
Style light_preset() {
  Style s;
  s.visuals = Visuals::light();
  return s;
}

// Held through shared pointers, since Painter and Ui keep only a raw pointer and build a new
// Context from it with shared_from_this. It must therefore be created by make_shared.
struct Inner : std::enable_shared_from_this<Inner> {
  ~Inner() {
    // run_native destroys the ImGui context itself and sets the pointer to null, so this acts only
    // for contexts that did not go through its shutdown.
    if (imgui) ImGui::DestroyContext(imgui);
  }
  ImGuiContext* imgui = nullptr;
  bool headless = false;
  SDL_Window* window = nullptr;
  // Zero means that no event type is registered, and wake then does nothing.
  std::uint32_t wake_event = 0;

  Fonts fonts;
  InputState input;
  ViewportInfo viewport;
  Rect screen;
  float ppp = 1;
  Clock::time_point start = Clock::now();
  Clock::time_point last_frame = Clock::now();

  // Keyed by id and type together, so one id can hold a bool and a Vec2 side by side. The map's
  // nodes do not move, which lets callers keep a reference to a value while other entries are
  // added.
  std::map<std::pair<Id, std::type_index>, std::any> memory;
  // A straight run from one value to another, beginning at t0 on the clock of input.time.
  struct Anim {
    float from = 0, to = 0;
    double t0 = 0;
    float duration = 0;
  };
  std::map<Id, Anim> anims;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  // Headless texture ids count up from here, away from the id 1 given to ImGui's font atlas.
  std::uint64_t fake_tex = 1 << 20;

  // Commands collect during a frame and are carried out in order once it has been shown.
  std::vector<ViewportCommand> commands;
  std::vector<std::function<void(ColorImage)>> screenshots;
  std::mutex style_m;
  Style dark_style, light_style = light_preset();
  bool dark = true;
  CursorIcon cursor = CursorIcon::Default;
  // The last modal shown in this frame and in the previous one (0: none).
  Id modal_top, modal_top_prev;

  // Guards repaint_due, the earliest moment at which another frame is wanted. It is empty when
  // nobody has asked.
  std::mutex repaint_m;
  std::optional<Clock::time_point> repaint_due;
  // True while the loop sleeps in SDL, when a new request has to push an event to be noticed.
  std::atomic<bool> waiting{false};

  TextureId new_texture(const std::uint8_t* rgba, int w, int h, TextureOptions opt) {
    if (headless) return ++fake_tex;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    GLint f = opt.linear ? GL_LINEAR : GL_NEAREST;
    GLint wrap = opt.clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // The unpack settings are global to the GL context, so they are set before each upload rather
    // than assumed: rows are contiguous and have no padding.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
  }
  void delete_texture(TextureId t) {
    // Zero marks a texture that is already freed, and headless ids have no GL object behind them.
    if (headless || !t) return;
    GLuint g = static_cast<GLuint>(t);
    glDeleteTextures(1, &g);
  }

  // Creates the atlas pages' textures and uploads the rows that changed.
  void upload_atlas() {
    for (auto& p : fonts.pages()) {
      // A new page goes up whole. The dirty range is then reset to an empty one, with its start at
      // the bottom and its end at 0, so that later changes can widen it by minimum and maximum.
      if (!p.texture) {
        p.texture = new_texture(p.rgba.data(), AtlasPage::kSize, AtlasPage::kSize, {});
        p.dirty_y0 = AtlasPage::kSize;
        p.dirty_y1 = 0;
        continue;
      }
      if (p.dirty_y0 >= p.dirty_y1) continue;
      if (!headless) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(p.texture));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Sends full-width rows from dirty_y0 up to but not including dirty_y1; the source pointer
        // skips the rows above, at four bytes a pixel.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.dirty_y0, AtlasPage::kSize, p.dirty_y1 - p.dirty_y0,
                        GL_RGBA, GL_UNSIGNED_BYTE, &p.rgba[p.dirty_y0 * AtlasPage::kSize * 4]);
      }
      p.dirty_y0 = AtlasPage::kSize;
      p.dirty_y1 = 0;
    }
  }

  void wake() {
    if (headless || !wake_event) return;
    // The event only ends the wait. record reports it as no reason for a frame, and the loop then
    // finds the due time that was set before the wake.
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
  }

  void begin_root() {
    ImGuiIO& io = ImGui::GetIO();
    // One bare window over the whole display gives ImGui a current window for the items and draw
    // calls of the frame. It must be closed with ImGui::End before rendering, and it does not rise
    // above the floating layers when clicked.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##om-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  }

  // Runs after ImGui::NewFrame and before any drawing. The cursor goes back to the default here,
  // so a widget that wants another shape has to ask for it in each frame.
  void frame_started() {
    auto now = Clock::now();
    input.time = std::chrono::duration<double>(now - start).count();
    input.unstable_dt = std::chrono::duration<float>(now - last_frame).count();
    last_frame = now;
    screen = Rect({0, 0}, vv(ImGui::GetIO().DisplaySize));
    viewport.pixels_per_point = ppp;
    cursor = CursorIcon::Default;
  }

  void frame_done() {
    // Which modal came last is known only when the frame is over, so the answer is kept for the
    // next one. Clearing the current value lets a closed modal drop out after a frame.
    modal_top_prev = modal_top;
    modal_top = Id{};
    fonts.end_frame();
    ++input.frame_nr;
    // What happened during the frame is dropped here, while held keys, held buttons and the
    // pointer stay. Input recorded between two frames therefore reaches exactly the next one.
    input.key_events.clear();
    input.text.clear();
    input.wheel = {};
    input.dropped_files.clear();
    for (int i = 0; i < 5; ++i) input.buttons_pressed[i] = input.buttons_released[i] = false;
  }

  void setup_imgui() {
    IMGUI_CHECKVERSION();
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the shell keeps no state file
    io.LogFilename = nullptr;
    ImGuiStyle& st = ImGui::GetStyle();
    // With no padding, borders or item spacing, the rectangles computed by the callers are the
    // ones ImGui uses.
    st.WindowPadding = ImVec2(0, 0);
    st.WindowBorderSize = 0;
    st.PopupBorderSize = 0;
    st.ChildBorderSize = 0;
    st.WindowRounding = 0;
    st.FramePadding = ImVec2(4, 3);
    st.ItemSpacing = ImVec2(0, 0);
    st.ScrollbarSize = 8;
    st.ScrollbarRounding = 4;
    st.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    // ImGui's own font only draws inside its text fields: DejaVu Sans when present.
    static const ImWchar ranges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0};
    const char* dv = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The file is tried first because ImGui treats a missing font file as a programming error
    // rather than as a normal result.
    FILE* f = std::fopen(dv, "rb");
    if (f) {
      std::fclose(f);
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      // Rasterised at 28 pixels and shown at half scale, so the nominal size is 14. ImGui reads
      // the ranges only when the atlas is built, so the array must outlive this call and is
      // static.
      io.Fonts->AddFontFromFileTTF(dv, 28.0f, &cfg, ranges);
      io.FontGlobalScale = 0.5f;
    } else {
      io.Fonts->AddFontDefault();
    }
  }

  float anim_value(Id id, float target, float duration, bool snap_start) {
    auto it = anims.find(id);
    double now = input.time;
    // A value seen for the first time starts at its target, so a widget that has just appeared
    // does not animate in.
    if (it == anims.end()) {
      anims[id] = Anim{target, target, now, duration};
      (void)snap_start;
      return target;
    }
    Anim& a = it->second;
    // Finds where the running animation stands now, before a new target changes it.
    float cur = a.to;
    if (a.duration > 0 && now < a.t0 + a.duration)
      cur = a.from + (a.to - a.from) * static_cast<float>((now - a.t0) / a.duration);
    // A new target starts from the present value, so reversing never jumps. Going from 0 to 1 over
    // 0.38 s and turning back after 0.19 s starts at 0.5 and takes a full 0.38 s to return.
    if (target != a.to) {
      a.from = cur;
      a.to = target;
      a.t0 = now;
      a.duration = duration;
    }
    if (a.duration > 0 && now < a.t0 + a.duration) {
      std::lock_guard<std::mutex> l(repaint_m);
      // Asks for the next frame at once for as long as the value moves. After the last step
      // nothing is requested and the loop can sleep again.
      repaint_due = Clock::now();
      float t = static_cast<float>((now - a.t0) / a.duration);
      return a.from + (a.to - a.from) * t;
    }
    // Reached when the time is up, or at once for a duration of zero.
    return a.to;
  }
};

// ---------------------------------------------------------------------------------------------
// Context

// ---------------------------------------------------------------------------------------------
// Style presets

namespace {
WidgetVisuals wv(Color bg, Stroke border, Stroke fg, float expansion = 0) {
  // The one background colour fills both of the style's fill fields.
  return WidgetVisuals{bg, bg, border, CornerRadius(2), fg, expansion};
}
}  // namespace

// Sets the same fields as the light preset. A field added to one belongs in the other too, or
// switching the theme leaves it at its default.
Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  v.hyperlink_color = Color::rgb(90, 170, 255);
  v.selection = {Color::rgb(0, 92, 128), Stroke{1, Color::rgb(192, 222, 255)}};
  v.faint_bg_color = Color::rgb(10, 10, 10);
  v.extreme_bg_color = Color::rgb(10, 10, 10);
  v.window_fill = Color::rgb(27, 27, 27);
  v.panel_fill = Color::rgb(27, 27, 27);
  v.window_stroke = Stroke{1, Color::rgb(60, 60, 60)};
  v.window_corner_radius = CornerRadius(6);
  v.menu_corner_radius = CornerRadius(6);
  v.popup_shadow = Shadow{{6, 10}, 8, 0, Color{0, 0, 0, 96}};
  v.warn_fg_color = Color::rgb(255, 143, 0);
  v.error_fg_color = Color::rgb(255, 0, 0);
  v.text_cursor_color = Color::rgb(192, 222, 255);
  v.widgets.noninteractive = wv(Color::rgb(27, 27, 27), Stroke{1, Color::rgb(60, 60, 60)},
                                Stroke{1, Color::rgb(140, 140, 140)});
  v.widgets.inactive = wv(Color::rgb(60, 60, 60), Stroke{0, {}}, Stroke{1, Color::rgb(180, 180, 180)});
  // Hovered and active widgets are the two states with an expansion of 1; the others keep 0.
  v.widgets.hovered = wv(Color::rgb(70, 70, 70), Stroke{1, Color::rgb(150, 150, 150)},
                         Stroke{1.5f, Color::rgb(240, 240, 240)}, 1);
  v.widgets.active = wv(Color::rgb(55, 55, 55), Stroke{1, Color::rgb(255, 255, 255)},
                        Stroke{2, Color::rgb(255, 255, 255)}, 1);
  v.widgets.open = wv(Color::rgb(45, 45, 45), Stroke{1, Color::rgb(60, 60, 60)},
                      Stroke{1, Color::rgb(210, 210, 210)});
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.hyperlink_color = Color::rgb(0, 155, 255);
  v.selection = {Color::rgb(144, 209, 255), Stroke{1, Color::rgb(0, 83, 125)}};
  v.faint_bg_color = Color::rgb(252, 252, 252);
  v.extreme_bg_color = Color::rgb(255, 255, 255);
  v.window_fill = Color::rgb(248, 248, 248);
  v.panel_fill = Color::rgb(248, 248, 248);
  v.window_stroke = Stroke{1, Color::rgb(190, 190, 190)};
  v.window_corner_radius = CornerRadius(6);
  v.menu_corner_radius = CornerRadius(6);
  // The same geometry as the dark shadow with about a quarter of its opacity, 25 against 96.
  v.popup_shadow = Shadow{{6, 10}, 8, 0, Color{0, 0, 0, 25}};
  v.warn_fg_color = Color::rgb(255, 100, 0);
  v.error_fg_color = Color::rgb(255, 0, 0);
  v.text_cursor_color = Color::rgb(0, 83, 125);
  v.widgets.noninteractive = wv(Color::rgb(248, 248, 248), Stroke{1, Color::rgb(190, 190, 190)},
                                Stroke{1, Color::rgb(80, 80, 80)});
  v.widgets.inactive = wv(Color::rgb(230, 230, 230), Stroke{0, {}}, Stroke{1, Color::rgb(60, 60, 60)});
  v.widgets.hovered = wv(Color::rgb(220, 220, 220), Stroke{1, Color::rgb(105, 105, 105)},
                         Stroke{1.5f, Color::rgb(0, 0, 0)}, 1);
  v.widgets.active = wv(Color::rgb(165, 165, 165), Stroke{1, Color::rgb(0, 0, 0)},
                        Stroke{2, Color::rgb(0, 0, 0)}, 1);
  v.widgets.open = wv(Color::rgb(220, 220, 220), Stroke{1, Color::rgb(160, 160, 160)},
                      Stroke{1, Color::rgb(0, 0, 0)});
  return v;
}

// ---------------------------------------------------------------------------------------------
// Context

Context Context::headless(Vec2 screen_size, float ppp) {
  // Runs the same drawing code without a window or GL: textures become mere numbers, and input
  // comes from the feed functions.
  auto p = std::make_shared<Inner>();
  p->headless = true;
  p->ppp = ppp;
  p->setup_imgui();
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* px;
  int w, h;
  // Asking for the pixels builds the font atlas, which ImGui requires before its first frame when
  // no renderer back end does it.
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  io.Fonts->SetTexID(tex_ptr(1));
  io.DisplaySize = iv(screen_size);
  io.DisplayFramebufferScale = ImVec2(ppp, ppp);
  // ImGui wants a positive time step for each frame after the first; with no window back end to
  // measure it, a fixed sixtieth of a second is given.
  io.DeltaTime = 1.0f / 60;
  // The window shell's key map, so that fed keys reach the text fields as typed ones do.
  for (const auto& [key, code] : kKeyCodes) {
    (void)key;
    if (int slot = im_key_slot(code); slot >= 0) io.KeyMap[slot] = code;
  }
  Context c(p);
  // The first frame is already open on return, so a caller can draw straight away and goes on with
  // end_frame.
  c.begin_frame();
  return c;
}

void Context::begin_frame() const {
  // ImGui's current context is global, so it is selected again here in case another Context was
  // used in between.
  ImGui::SetCurrentContext(p_->imgui);
  ImGui::NewFrame();
  p_->frame_started();
  p_->begin_root();
}

void Context::end_frame() const {
  ImGui::SetCurrentContext(p_->imgui);
  // Closes the root window opened by begin_frame. The atlas upload comes after all the text has
  // been drawn, because drawing is what adds glyphs to it.
  ImGui::End();
  ImGui::Render();
  p_->upload_atlas();
  p_->frame_done();
}

void Context::request_repaint() const { request_repaint_after(0); }

void Context::request_repaint_after(double seconds) const {
  // Negative delays count as zero.
  auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(std::max(0.0, seconds)));
  bool earlier;
  {
    std::lock_guard<std::mutex> l(p_->repaint_m);
    // Only the earliest request is kept: a repaint due in 1/60 s replaces one due in 0.5 s, while
    // the reverse changes nothing. The sleeping loop needs a wake only when its deadline moves
    // forward.
    earlier = !p_->repaint_due || due < *p_->repaint_due;
    if (earlier) p_->repaint_due = due;
  }
  if (earlier && p_->waiting.load()) p_->wake();
}

std::function<void()> Context::repaint_callback() const {
  // The callback holds its own Context, so the shared state lives at least as long as the callback
  // does.
  Context c = *this;
  return [c] { c.request_repaint(); };
}

const InputState& Context::input() const { return p_->input; }
InputState& Context::input_mut() { return p_->input; }
float Context::pixels_per_point() const { return p_->ppp; }
Rect Context::screen_rect() const { return p_->screen; }
const ViewportInfo& Context::viewport() const { return p_->viewport; }
// Only queued here; the native loop applies it after the current frame.
void Context::send_viewport_cmd(ViewportCommand cmd) const { p_->commands.push_back(std::move(cmd)); }
void Context::set_cursor_icon(CursorIcon c) const { p_->cursor = c; }
bool Context::wants_keyboard_input() const { return ImGui::GetIO().WantTextInput; }
bool Context::wants_pointer_input() const { return ImGui::GetIO().WantCaptureMouse; }
std::uint64_t Context::frame_nr() const { return p_->input.frame_nr; }

Ui Context::screen_ui() const {
  // Takes the draw list of ImGui's current window, so it must be called while a frame is open.
  ImGui::SetCurrentContext(p_->imgui);
  Painter painter(p_.get(), ImGui::GetWindowDrawList(), p_->screen);
  Context self = *this;
  return Ui(self, Id::of("root"), p_->screen, painter);
}

Painter Context::layer_painter(Layer layer) const {
  // The background list lies behind all windows and the foreground list in front of them; any
  // other layer draws into the current window.
  ImDrawList* dl = layer == Layer::Background   ? ImGui::GetBackgroundDrawList()
                   : layer == Layer::Foreground ? ImGui::GetForegroundDrawList()
                                                : ImGui::GetWindowDrawList();
  return Painter(p_.get(), dl, p_->screen);
}

void Context::copy_text(const std::string& text) const { ImGui::SetClipboardText(text.c_str()); }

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
}

void Context::feed_key(Key key, bool down) const {
  ImGui::SetCurrentContext(p_->imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Only the keys of the table reach ImGui's text fields; any other key is visible through the
  // input state alone.
  for (const auto& [k, code] : kKeyCodes)
    if (k == key) io.KeysDown[code] = down;
  InputState& s = p_->input;
  // Fed between end_frame and begin_frame, an event is seen by the next frame. Fed inside a frame,
  // it is cleared when that frame ends.
  s.key_events.push_back(KeyEvent{key, down, false, s.modifiers});
  auto it = std::find(s.keys_down.begin(), s.keys_down.end(), key);
  if (down && it == s.keys_down.end()) s.keys_down.push_back(key);
  if (!down && it != s.keys_down.end()) s.keys_down.erase(it);
}

void Context::feed_text(const std::string& text) const {
  ImGui::SetCurrentContext(p_->imgui);
  // Text goes both to ImGui, for its fields, and to the input state, for code that reads typing
  // directly.
  ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
  p_->input.text.push_back(text);
}

// The Ex form takes the finished id without hashing it into the current window's id stack, so a
// popup can be opened, queried and drawn from different windows under the same id.
void Context::open_popup(Id id) const { ImGui::OpenPopupEx(im_id(id)); }
void Context::close_popup() const { ImGui::CloseCurrentPopup(); }
bool Context::is_popup_open(Id id) const {
  return ImGui::IsPopupOpen(im_id(id), ImGuiPopupFlags_AnyPopupLevel);
}

bool Context::popup(Id id, Vec2 pos, float width,
                    const std::function<void(Ui&)>& content) const {
  ImGui::SetNextWindowPos(iv(pos));
  // Sets the least width and leaves the height free; the window fits itself to the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (!ImGui::BeginPopupEx(im_id(id), ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings))
    return false;
  // The layout area has no lower limit; the height is learnt from where the cursor ends.
  Rect r(pos, {pos.x + width, INFINITY});
  Context self = *this;
  Ui ui(self, id, r, Painter(p_.get(), ImGui::GetWindowDrawList(), p_->screen));
  content(ui);
  ImGui::SetCursorScreenPos(iv(pos));
  // The painter's shapes are unknown to ImGui's layout. An invisible item of the content's size
  // makes the automatic sizing fit, and its height is at least 1.
  ImGui::Dummy(ImVec2(width, std::max(1.0f, ui.cursor().y - pos.y)));
  ImGui::EndPopup();
  return true;
}

namespace {
// Opens the frameless window of a floating layer fixed over the rectangle; one that takes no
// input lets every click and hover through.
void begin_layer(const char* kind, Id id, Rect r, bool front, bool inputs) {
  // The "##" hides the name from display, and the 16 hex digits of the id make it unique. With the
  // kinds used here the longest name takes 23 characters and fits the buffer.
  char name[40];
  std::snprintf(name, sizeof name, "##%s%016llx", kind, static_cast<unsigned long long>(id.value));
  ImGui::SetNextWindowPos(iv(r.min));
  ImGui::SetNextWindowSize(iv(r.size()));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollWithMouse;
  if (!inputs) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(name, nullptr, flags);
  // Raised in each frame in which it is drawn, so among several such layers the one drawn last is
  // on top.
  if (front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}
}  // namespace

void Context::area(Id id, Rect r, const std::function<void(Ui&)>& content, AreaStyle style) const {
  begin_layer("area", id, r, style.foreground, style.interactable);
  Context self = *this;
  // The painter pushes its own clip rectangle, so it may paint past the window's edge.
  Ui ui(self, id, r, Painter(p_.get(), ImGui::GetWindowDrawList(), r.expand(style.margin)));
  // The content runs between Begin and End, so its widgets belong to the layer's window and not to
  // the root.
  content(ui);
  ImGui::End();
}

ModalResponse Context::modal(const ModalFrame& f, const std::function<void(Ui&)>& content) const {
  ModalResponse out;
  const Rect screen = p_->screen;
  const float ppp = p_->ppp;
  const Margin& m = f.inner_margin;
  // Unknown before the first frame: the content is then laid out unseen to learn it.
  const bool measured = data_get<Vec2>(f.id.with("modal-size")).has_value();
  // A reference into the memory map: the comparison at the end writes the new size through it. For
  // a fixed width only the height is unknown at first.
  Vec2& size = data<Vec2>(f.id.with("modal-size"), Vec2{f.width, 0});
  const Vec2 outer_size{size.x + m.left + m.right, size.y + m.top + m.bottom};
  Vec2 at = screen.center() - outer_size / 2;
  // Rounded to whole physical pixels so that the thin border stays sharp. At a scale of 2, 100.3
  // becomes 201 / 2 = 100.5.
  at = {std::round(at.x * ppp) / ppp, std::round(at.y * ppp) / ppp};
  const Rect frame_r = Rect::from_min_size(at, outer_size);
  out.rect = frame_r;
  // Another modal may still be drawn after this one in the same frame, so the question is answered
  // from the previous frame. A new modal is therefore not topmost in its first frame.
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
  // The frame lies over the backdrop, and a click counts as outside only when the pointer is not
  // over the frame.
  out.backdrop_clicked = br.clicked && !fr.contains_pointer;

  // The content goes into the upper channel first and the frame into the lower one afterwards,
  // since the frame's fill would otherwise cover the content. The merge puts them in order.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const Vec2 origin{frame_r.min.x + m.left, frame_r.min.y + m.top};
  const float w = f.width > 0 ? f.width : std::max(size.x, 1.0f);
  // A clip of one point outside the screen. The first layout runs in full but shows nothing, and
  // its widgets get no input because their visible part is empty.
  const Rect unseen = Rect::from_min_size(screen.min - Vec2(10, 10), {1, 1});
  Ui ui(self, f.id.with("content"), Rect(origin, {origin.x + w, INFINITY}),
        Painter(p_.get(), dl, measured ? screen : unseen));
  content(ui);
  const Vec2 drawn{f.width > 0 ? f.width : std::max(ui.used_width(), 1.0f),
                   std::max(ui.cursor().y - origin.y, 0.0f)};
  dl->ChannelsSetCurrent(0);
  // The first frame shows the backdrop alone; the frame and its content appear together in the
  // next one.
  if (measured) {
    Painter bg(p_.get(), dl, screen);
    bg.shadow(frame_r, f.corner_radius, f.shadow);
    bg.rect(frame_r, f.corner_radius, f.fill, f.stroke);
  }
  dl->ChannelsMerge();
  ImGui::End();
  // A changed size is stored and asks for another frame, which centres the modal anew. The
  // tolerance keeps rounding noise from requesting frames without end.
  if (std::abs(drawn.x - size.x) > 0.01f || std::abs(drawn.y - size.y) > 0.01f) {
    size = drawn;
    request_repaint();
  }
  return out;
}

std::optional<Rect> Context::modal_rect(Id id) const { return data_get<Rect>(id.with("modal-rect")); }

bool Context::any_popup_open() const {
  return ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Creates an empty slot when there is none; memory_find below returns null instead and adds
// nothing.
std::any& Context::memory_slot(Id id, std::type_index t) const { return p_->memory[{id, t}]; }
std::any* Context::memory_find(Id id, std::type_index t) const {
  auto it = p_->memory.find({id, t});
  return it == p_->memory.end() ? nullptr : &it->second;
}
void Context::memory_erase(Id id, std::type_index t) const { p_->memory.erase({id, t}); }

float Context::animate_bool(Id id, bool value, float duration) const {
  // The bool becomes a target of 0 or 1, so the result can be used directly as an opacity or a
  // blend factor.
  return p_->anim_value(id, value ? 1.0f : 0.0f, duration, true);
}
float Context::animate_value(Id id, float target, float duration) const {
  return p_->anim_value(id, target, duration, false);
}

TextureHandle Context::load_texture(const std::string& name, const std::uint8_t* rgba, int w,
                                    int h, TextureOptions opt) const {
  // A name stands for one texture at a time: loading it again frees the old one first.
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
  // Handles still held elsewhere share this object. With the id at zero, Painter::image and
  // image_rounded draw nothing for them instead of using a deleted texture.
  it->second->id = 0;
  p_->textures.erase(it);
}

const Style& Context::style() const { return p_->dark ? p_->dark_style : p_->light_style; }
bool Context::dark_mode() const { return p_->dark; }
void Context::set_dark_mode(bool dark) const { p_->dark = dark; }
void Context::edit_styles(const std::function<void(Style&)>& edit) const {
  // The edit is applied to both themes, so a change survives a switch between dark and light. The
  // function must not take for granted which one it gets.
  std::lock_guard<std::mutex> l(p_->style_m);
  edit(p_->dark_style);
  edit(p_->light_style);
}

void Context::set_fonts(const FontDefinitions& defs) const { p_->fonts.set_definitions(defs); }
const FontDefinitions& Context::fonts_definitions() const { return p_->fonts.definitions(); }
Fonts& Context::fonts() const { return p_->fonts; }
GalleyPtr Context::layout(LayoutJob job) const { return p_->fonts.layout(job); }
GalleyPtr Context::layout_no_wrap(std::string text, const FontId& font, Color color) const {
  LayoutJob j;
  j.text = std::move(text);
  j.font = font;
  j.color = color;
  return p_->fonts.layout(j);
}

void Context::request_screenshot(std::function<void(ColorImage)> done) const {
  // The callback runs once the next frame has been rendered, which is why a repaint is requested
  // at once.
  p_->screenshots.push_back(std::move(done));
  request_repaint();
}

// ---------------------------------------------------------------------------------------------
// Painter

namespace {

// Points around a rounded rectangle, clockwise from the top-left corner. A square corner is one
// point, unless `uniform` asks for the same number of points at every corner (two outlines of
// one shape stitched into a ring).
void rounded_path(std::vector<ImVec2>& out, Rect r, CornerRadius cr, int seg, bool uniform = false) {
  // No radius may exceed half the shorter side: for a box of 100 by 20 a radius of 18 becomes 10,
  // and the ends turn into half circles.
  float maxr = std::max(0.0f, std::min(r.width(), r.height()) / 2);
  auto clampr = [&](float v) { return std::clamp(v, 0.0f, maxr); };
  struct C {
    float cx, cy, rad, a0;
  } corners[4] = {
      {r.min.x + clampr(cr.nw), r.min.y + clampr(cr.nw), clampr(cr.nw), IM_PI},
      {r.max.x - clampr(cr.ne), r.min.y + clampr(cr.ne), clampr(cr.ne), IM_PI * 1.5f},
      {r.max.x - clampr(cr.se), r.max.y - clampr(cr.se), clampr(cr.se), 0},
      {r.min.x + clampr(cr.sw), r.max.y - clampr(cr.sw), clampr(cr.sw), IM_PI * 0.5f},
  };
  out.clear();
  // Each arc covers a quarter turn in seg steps and so adds seg + 1 points. With y pointing down,
  // growing angles run clockwise on the screen.
  for (const auto& c : corners) {
    if (c.rad <= 0 && !uniform) {
      out.push_back(ImVec2(c.cx, c.cy));
      continue;
    }
    for (int i = 0; i <= seg; ++i) {
      float a = c.a0 + (IM_PI / 2) * static_cast<float>(i) / seg;
      out.push_back(ImVec2(c.cx + std::cos(a) * c.rad, c.cy + std::sin(a) * c.rad));
    }
  }
  // The ring stitching pairs points by their index, so repeated points must stay in place there.
  if (uniform) return;
  // Corners that meet (a pill) repeat a point; a zero-length edge draws a seam across the
  // anti-aliased fill.
  auto same = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
  // Compacts the list in place: n counts the points kept so far and never passes the reading
  // position.
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (n == 0 || !same(out[n - 1], out[i])) out[n++] = out[i];
  while (n > 1 && same(out[n - 1], out[0])) --n;
  out.resize(n);
}

int segments_for(CornerRadius cr) {
  float m = std::max({cr.nw, cr.ne, cr.sw, cr.se});
  // Zero means square corners and selects the plain rectangle calls. A radius of 18 gives 7 + 2 =
  // 9 steps, and 40 reaches the limit of 16.
  return m <= 0 ? 0 : std::clamp(static_cast<int>(m / 2.5f) + 2, 2, 16);
}

CornerRadius grow(CornerRadius c, float d) {
  // A square corner stays square however far the outline grows, and a round one stops at zero: 6
  // reduced by 8 gives 0.
  auto g = [d](float v) { return v > 0 ? std::max(0.0f, v + d) : 0.0f; };
  return {g(c.nw), g(c.ne), g(c.sw), g(c.se)};
}

}  // namespace

std::uint32_t Painter::col(Color c) const {
  float a = c.a * opacity_;
  // Returns before the division by alpha below. The opacity scales only the alpha, because the
  // colour channels are divided back to full strength: 64 at alpha 128 becomes 127.
  if (c.a == 0) return 0;
  // Premultiplied to straight alpha: ImGui blends straight colours.
  auto un = [&](std::uint8_t v) { return static_cast<int>(std::min(255, v * 255 / c.a)); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), static_cast<int>(std::lround(std::clamp(a, 0.0f, 255.0f))));
}

Painter Painter::with_clip_rect(Rect r) const {
  Painter p = *this;
  // The clip can only get narrower, so a nested painter cannot draw outside its parent's area.
  p.clip_ = clip_.intersect(r);
  return p;
}

Painter Painter::multiply_opacity(float f) const {
  Painter p = *this;
  // Opacities multiply through nested painters: 0.5 inside 0.5 gives 0.25.
  p.opacity_ *= std::clamp(f, 0.0f, 1.0f);
  return p;
}

void Painter::push_clip() const {
  Rect c = clip_;
  // Areas of unlimited height have infinite edges. They are replaced by values far outside any
  // screen, to keep infinity out of ImGui's clip arithmetic.
  if (!std::isfinite(c.min.x)) c.min.x = -1e6f;
  if (!std::isfinite(c.min.y)) c.min.y = -1e6f;
  if (!std::isfinite(c.max.x)) c.max.x = 1e6f;
  if (!std::isfinite(c.max.y)) c.max.y = 1e6f;
  // The last argument replaces ImGui's clip rather than intersecting with it, so the painter's own
  // rectangle decides, even beyond the window. Each push needs its pop_clip before the method
  // returns.
  list_->PushClipRect(iv(c.min), iv(c.max), false);
}
void Painter::pop_clip() const { list_->PopClipRect(); }

void Painter::rect_filled(Rect r, CornerRadius cr, Color fill) const {
  std::uint32_t c = col(fill);
  // The top byte is the alpha; a fully transparent fill adds no geometry.
  if (!list_ || !(c >> 24) || !r.is_positive()) return;
  push_clip();
  int seg = segments_for(cr);
  if (!seg) {
    list_->AddRectFilled(iv(r.min), iv(r.max), c);
  } else {
    std::vector<ImVec2> pts;
    rounded_path(pts, r, cr, seg);
    list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), c);
  }
  pop_clip();
}

void Painter::rect_stroke(Rect r, CornerRadius cr, Stroke s, StrokeKind kind) const {
  std::uint32_t c = col(s.color);
  if (!list_ || !(c >> 24) || s.width <= 0) return;
  // ImGui centres a line on its path, so the path moves by half the width: a border of 2 points
  // drawn inside runs 1 point within the edge. The radii change by the same amount to stay
  // parallel.
  float d = kind == StrokeKind::Inside ? -s.width / 2 : kind == StrokeKind::Outside ? s.width / 2 : 0;
  Rect rr = r.expand(d);
  CornerRadius cc = grow(cr, d);
  push_clip();
  int seg = segments_for(cc);
  if (!seg) {
    ImVec2 pts[4] = {iv(rr.min), ImVec2(rr.max.x, rr.min.y), iv(rr.max), ImVec2(rr.min.x, rr.max.y)};
    list_->AddPolyline(pts, 4, c, ImDrawFlags_Closed, s.width);
  } else {
    std::vector<ImVec2> pts;
    rounded_path(pts, rr, cc, seg);
    list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), c, ImDrawFlags_Closed, s.width);
  }
  pop_clip();
}

void Painter::rect(Rect r, CornerRadius cr, Color fill, Stroke s, StrokeKind kind) const {
  rect_filled(r, cr, fill);
  rect_stroke(r, cr, s, kind);
}

void Painter::circle_filled(Vec2 c, float radius, Color fill) const {
  std::uint32_t k = col(fill);
  if (!list_ || !(k >> 24) || radius <= 0) return;
  push_clip();
  // A segment count of zero lets ImGui choose one from the radius.
  list_->AddCircleFilled(iv(c), radius, k, 0);
  pop_clip();
}

void Painter::circle_stroke(Vec2 c, float radius, Stroke s) const {
  std::uint32_t k = col(s.color);
  if (!list_ || !(k >> 24) || radius <= 0 || s.width <= 0) return;
  push_clip();
  list_->AddCircle(iv(c), radius, k, 0, s.width);
  pop_clip();
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke s) const { line({a, b}, s); }

void Painter::line(const std::vector<Vec2>& points, Stroke s, bool closed) const {
  std::uint32_t k = col(s.color);
  // A line needs two points; anything less is dropped without drawing.
  if (!list_ || !(k >> 24) || s.width <= 0 || points.size() < 2) return;
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (auto p : points) pts.push_back(iv(p));
  push_clip();
  list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), k,
                     closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
  pop_clip();
}

void Painter::dashed_line(const std::vector<Vec2>& points, Stroke s, float dash, float gap,
                          float offset) const {
  // These conditions make the period positive, which the remainder below and the progress of the
  // loop depend on.
  if (points.size() < 2 || dash <= 0 || gap < 0) return;
  float period = dash + gap;
  // The position in the pattern carries on from one segment to the next, so dashes bend around
  // corners. With dash 4 and gap 2, a first segment of 5 draws 0 to 4 and leaves the last unit of
  // gap to the second segment.
  float pos = std::fmod(std::max(0.0f, offset), period);  // where in the pattern we start
  for (std::size_t i = 1; i < points.size(); ++i) {
    Vec2 a = points[i - 1], b = points[i];
    float len = (b - a).length();
    if (len <= 0) continue;
    Vec2 dir = (b - a) / len;
    float t = 0;
    while (t < len) {
      // Each pass moves to the nearest of three ends: that of the dash, of the gap or of the
      // segment. Only the dash is drawn.
      float in_dash = pos < dash ? dash - pos : 0;
      if (in_dash > 0) {
        float e = std::min(len, t + in_dash);
        line({a + dir * t, a + dir * e}, s);
        pos += e - t;
        t = e;
      } else {
        float left = period - pos;
        float e = std::min(len, t + left);
        pos += e - t;
        t = e;
      }
      if (pos >= period) pos -= period;
    }
  }
}

void Painter::convex_polygon(const std::vector<Vec2>& points, Color fill, Stroke s) const {
  if (!list_ || points.size() < 3) return;
  std::vector<ImVec2> pts;
  for (auto p : points) pts.push_back(iv(p));
  push_clip();
  // The fill comes first so that the outline lies over its edge.
  if (std::uint32_t k = col(fill); k >> 24)
    list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), k);
  if (std::uint32_t k = col(s.color); (k >> 24) && s.width > 0)
    list_->AddPolyline(pts.data(), static_cast<int>(pts.size()), k, ImDrawFlags_Closed, s.width);
  pop_clip();
}

void Painter::shadow(Rect r, CornerRadius cr, const Shadow& sh) const {
  std::uint32_t c = col(sh.color);
  if (!list_ || !(c >> 24)) return;
  Rect base = r.translate(sh.offset);
  float half = sh.blur / 2;
  // The blur is spread evenly around the shadow's edge: a blur of 80 starts to fade 40 points
  // inside and is gone 40 points outside.
  Rect inner = base.expand(sh.spread - half);
  Rect outer = base.expand(sh.spread + half);
  // With a blur larger than the box the inner outline would turn inside out. A speck in the centre
  // takes its place, and the shadow becomes fade alone.
  if (!inner.is_positive()) inner = Rect::from_center_size(base.center(), {0.01f, 0.01f});
  CornerRadius ci = grow(cr, sh.spread - half);
  CornerRadius co = {cr.nw + sh.spread + half, cr.ne + sh.spread + half, cr.sw + sh.spread + half,
                     cr.se + sh.spread + half};
  // Both outlines use one segment count and the uniform form, so point i of the inner one faces
  // point i of the outer one.
  int seg = std::max(4, std::max(segments_for(ci), segments_for(co)));
  std::vector<ImVec2> pi, po;
  rounded_path(pi, inner, ci, seg, true);
  rounded_path(po, outer, co, seg, true);
  int n = static_cast<int>(pi.size());
  // The same colour with its alpha removed, so the edge fades without changing hue.
  std::uint32_t clear = c & 0x00ffffff;
  push_clip();
  ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The solid centre as a fan, the soft edge as a ring fading to transparent.
  list_->PrimReserve((n - 2) * 3 + n * 6, n * 2);
  // Read after the reservation, because reserving can start a new vertex range and reset this
  // index.
  auto base_idx = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (int i = 0; i < n; ++i) list_->PrimWriteVtx(pi[i], uv, c);
  for (int i = 0; i < n; ++i) list_->PrimWriteVtx(po[i], uv, clear);
  for (int i = 1; i + 1 < n; ++i) {
    list_->PrimWriteIdx(base_idx);
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i));
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i + 1));
  }
  for (int i = 0; i < n; ++i) {
    // The remainder joins the last point to the first and closes the ring.
    int j = (i + 1) % n;
    auto a = static_cast<ImDrawIdx>(base_idx + i), b = static_cast<ImDrawIdx>(base_idx + j);
    auto A = static_cast<ImDrawIdx>(base_idx + n + i), B = static_cast<ImDrawIdx>(base_idx + n + j);
    list_->PrimWriteIdx(a);
    list_->PrimWriteIdx(A);
    list_->PrimWriteIdx(B);
    list_->PrimWriteIdx(a);
    list_->PrimWriteIdx(B);
    list_->PrimWriteIdx(b);
  }
  pop_clip();
}

void Painter::mesh(const Mesh& m) const {
  // An index may be only 16 bits wide, so a mesh of 65,536 vertices or more is dropped whole
  // rather than drawn with wrapped indices.
  if (!list_ || m.vertices.empty() || m.indices.empty() || m.vertices.size() >= 65536) return;
  push_clip();
  if (m.texture) list_->PushTextureID(tex_ptr(m.texture));
  // Untextured vertices point at a white pixel of the font atlas, so the texture leaves their
  // colour as it is.
  ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  list_->PrimReserve(static_cast<int>(m.indices.size()), static_cast<int>(m.vertices.size()));
  auto base_idx = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (const auto& v : m.vertices) list_->PrimWriteVtx(iv(v.pos), m.texture ? iv(v.uv) : white, col(v.color));
  // The mesh counts its vertices from zero; the base shifts them to their place in the shared
  // list.
  for (auto i : m.indices) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base_idx + i));
  if (m.texture) list_->PopTextureID();
  pop_clip();
}

void Painter::image(TextureId tex, Rect r, Rect uv, Color tint) const {
  if (!list_ || !tex || !r.is_positive()) return;
  push_clip();
  list_->AddImage(tex_ptr(tex), iv(r.min), iv(r.max), iv(uv.min), iv(uv.max), col(tint));
  pop_clip();
}

void Painter::image_rounded(TextureId tex, Rect r, CornerRadius cr, Rect uv, Color tint) const {
  if (!list_ || !tex || !r.is_positive()) return;
  int seg = segments_for(cr);
  // Square corners need no polygon, and the plain image call does the same.
  if (!seg) return image(tex, r, uv, tint);
  push_clip();
  std::vector<ImVec2> pts;
  rounded_path(pts, r, cr, seg);
  list_->PushTextureID(tex_ptr(tex));
  // Marks the first vertex of the polygon. The polygon is made without image coordinates, and the
  // call below derives them from each vertex's position in the rectangle; its last argument keeps
  // the soft outer fringe from reaching beyond the image part.
  int v0 = list_->VtxBuffer.Size;
  list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col(tint));
  ImGui::ShadeVertsLinearUV(list_, v0, list_->VtxBuffer.Size, iv(r.min), iv(r.max), iv(uv.min),
                            iv(uv.max), true);
  list_->PopTextureID();
  pop_clip();
}

void Painter::galley(Vec2 pos, const GalleyPtr& g, Color fallback) const {
  if (!list_ || !g) return;
  // A colour set at layout wins. A layout made with zero alpha takes the caller's colour instead,
  // so one galley can be drawn in several colours.
  Color c = g->color.a ? g->color : fallback;
  std::uint32_t tint = col(c);
  if (!(tint >> 24)) return;
  // Glyphs that bring their own colours are tinted white, so that only the transparency applies to
  // them.
  std::uint32_t white = col(Color{255, 255, 255, c.a});
  float ppp = in_->ppp;
  Fonts& fonts = in_->fonts;
  float px = g->font.size * ppp;
  // Glyphs can reach beyond their line box, so the test for skipping invisible text leaves a
  // margin of one font size.
  Rect bounds = g->rect.translate(pos).expand(g->font.size);
  if (!bounds.intersects(clip_)) return;
  push_clip();
  int current_page = -1;
  const float inv = 1.0f / AtlasPage::kSize;
  for (const auto& row : g->rows) {
    for (const auto& gl : row.glyphs) {
      if (gl.face < 0) continue;
      // Asked for at the size in physical pixels, so text stays sharp at any scale. A negative
      // page means there is no picture to draw.
      const AtlasGlyph& a = fonts.glyph_image(gl.face, gl.glyph_index, px);
      if (a.page < 0) continue;
      // The texture is switched only when the page changes, which keeps neighbouring glyphs in one
      // draw call.
      if (a.page != current_page) {
        if (current_page >= 0) list_->PopTextureID();
        auto& pages = fonts.pages();
        // A page added just now has no texture id yet, and the draw command needs one. Glyphs
        // added later in the frame reach the texture through the upload at the end of the frame.
        if (!pages[a.page].texture) in_->upload_atlas();
        list_->PushTextureID(tex_ptr(pages[a.page].texture));
        current_page = a.page;
      }
      FontTweak tw = fonts.tweak(gl.face);
      // Pen and baseline are rounded to whole physical pixels: at a scale of 1.5, x = 10.3 is
      // 15.45 pixels and becomes 15, which is 10.0 points.
      float pen_x = std::round((pos.x + gl.x) * ppp);
      float base_y = std::round((pos.y + row.rect.min.y + gl.ascent +
                                 tw.y_offset_factor * g->font.size + tw.y_offset) * ppp);
      // The glyph's left and top offsets are measured from the pen on the baseline; y grows
      // downwards, so the top is subtracted.
      float x0 = pen_x + a.left * a.scale, y0 = base_y - a.top * a.scale;
      float x1 = x0 + a.w * a.scale, y1 = y0 + a.h * a.scale;
      list_->PrimReserve(6, 4);
      list_->PrimRectUV(ImVec2(x0 / ppp, y0 / ppp), ImVec2(x1 / ppp, y1 / ppp),
                        ImVec2(a.x * inv, a.y * inv), ImVec2((a.x + a.w) * inv, (a.y + a.h) * inv),
                        a.color ? white : tint);
    }
  }
  if (current_page >= 0) list_->PopTextureID();
  pop_clip();
}

Rect Painter::text(Vec2 pos, std::string_view text, const FontId& font, Color color) const {
  LayoutJob j;
  j.text = std::string(text);
  j.font = font;
  j.color = color;
  auto g = in_->fonts.layout(j);
  galley(pos, g, color);
  // Returns the area the text takes up, so a caller can place something next to it.
  return g->rect.translate(pos);
}

std::size_t Painter::vertex_count() const {
  return list_ ? static_cast<std::size_t>(list_->VtxBuffer.Size) : 0;
}

// ---------------------------------------------------------------------------------------------
// Ui

Context Painter::ctx() const { return Context(in_->shared_from_this()); }
Context Ui::ctx() const { return Context(in_->shared_from_this()); }

Ui::Ui(Context& ctx, Id id, Rect max_rect, Painter painter)
    : in_(&ctx.inner()), id_(id), max_rect_(max_rect), painter_(painter), cursor_(max_rect.min) {}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
  float avail = available_width();
  float x = cursor_.x;
  // Alignment only shifts the item sideways in the remaining width; the cursor moves down in all
  // cases.
  if (align_ == Align::Center) x += (avail - size.x) / 2;
  else if (align_ == Align::Max) x += avail - size.x;
  Rect r = Rect::from_min_size({x, cursor_.y}, size);
  cursor_.y += size.y + spacing_;
  used_w_ = std::max(used_w_, r.max.x - max_rect_.min.x);
  // The id comes from the position in sixteenths of a point, so two items at different places
  // differ without being named. An item that moves gets another id, and one that must keep its
  // state while moving has to call interact with an id of its own.
  Id id = id_.with(static_cast<std::uint64_t>(std::llround(r.min.y * 16)) ^
                   (static_cast<std::uint64_t>(std::llround(r.min.x * 16)) << 24));
  return {r, interact(r, id, sense)};
}

Rect Ui::allocate_space(Vec2 size) { return allocate_exact_size(size, Sense::Hover).first; }

Response Ui::interact(Rect r, Id id, Sense sense) {
  Response resp;
  resp.id = id;
  resp.rect = r;
  ImGuiIO& io = ImGui::GetIO();
  // Only the visible part of the rectangle reacts, so a row half scrolled out of view cannot be
  // clicked where it is hidden.
  Rect clip = painter_.clip_rect().intersect(r);
  resp.contains_pointer = clip.is_positive() && clip.contains(vv(io.MousePos));
  // A disabled or fully clipped widget still gets its rectangle and id back, and all its actions
  // stay false.
  if (!clip.is_positive() || !enabled_) return resp;
  ImGuiID iid = im_id(id);
  ImRect bb(iv(clip.min), iv(clip.max));
  ImGui::PushClipRect(iv(clip.min), iv(clip.max), true);
  if (ImGui::ItemAdd(bb, iid)) {
    if (sense == Sense::Hover) {
      resp.hovered = ImGui::ItemHoverable(bb, iid);
    } else {
      bool hovered = false, held = false;
      // A press counts when the button goes down and comes up over the same item; both mouse
      // buttons are watched in one call.
      bool pressed = ImGui::ButtonBehavior(
          bb, iid, &hovered, &held,
          ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
              ImGuiButtonFlags_PressedOnClickRelease);
      resp.hovered = hovered;
      resp.is_pointer_button_down_on = held;
      if (pressed) {
        // The press itself does not name its button, so the one released in this frame decides.
        if (io.MouseReleased[1]) resp.secondary_clicked = true;
        else resp.clicked = true;
      }
      // The second press of a double click may land while the popup the first click opened
      // still blocks hovering: it counts all the same.
      resp.double_clicked = io.MouseDoubleClicked[0] &&
                            (hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup));
      if (sense == Sense::Drag || sense == Sense::ClickAndDrag) {
        // The last frame's drag state is kept in memory, since start and stop are the changes
        // between two frames. A drag begins once the pointer has moved 2 points with the button
        // held.
        bool& was = ctx().data<bool>(id.with("drag"), false);
        bool now = held && ImGui::IsMouseDragging(0, 2.0f);
        resp.dragged = now;
        resp.drag_started = now && !was;
        resp.drag_stopped = was && !now;
        resp.drag_delta = now ? vv(io.MouseDelta) : Vec2{};
        if (resp.dragged && sense == Sense::Drag) resp.clicked = false;
        was = now;
      }
    }
    // Widgets drawn later over this one (a button in a row) take the pointer from it.
    ImGui::SetItemAllowOverlap();
  }
  ImGui::PopClipRect();
  return resp;
}

Ui Ui::child(Rect r, std::string_view salt) const {
  Context cx = ctx();
  // The child is clipped to its rectangle within the parent's clip. Only the enabled state and the
  // scroll style are passed on; its cursor and alignment start afresh.
  Ui c(cx, id_.with(salt), r, painter_.with_clip_rect(r));
  c.enabled_ = enabled_;
  c.scroll_style_ = scroll_style_;
  return c;
}

Vec2 Ui::scroll_area(Rect r, std::string_view salt, const std::function<void(Ui&)>& content,
                     bool vertical, bool horizontal, std::optional<float> set_offset_y) {
  Id id = id_.with(salt);
  ImGui::SetCursorScreenPos(iv(r.min));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoNav;
  if (horizontal) flags |= ImGuiWindowFlags_HorizontalScrollbar;
  if (!vertical && !horizontal) flags |= ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoScrollbar;
  const ScrollStyle& ss = scroll_style_;
  // A bar of no width: the area still scrolls by the wheel, with no bar drawn.
  if (ss.width + 2 * ss.inner_margin <= 0) flags |= ImGuiWindowFlags_NoScrollbar;
  // Two variables and four colours are pushed here, and the pops at the end must match these
  // counts.
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, ss.width + 2 * ss.inner_margin);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, ss.corner_radius);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, v4(ss.background));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, v4(ss.handle));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, v4(ss.handle_hovered));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, v4(ss.handle_hovered));
  ImGui::BeginChild(im_id(id), iv(r.size()), false, flags);
  // ImGui applies the new position when the window next begins, so the offset read below is still
  // the current one.
  if (set_offset_y) ImGui::SetScrollY(*set_offset_y);
  Vec2 off{ImGui::GetScrollX(), ImGui::GetScrollY()};
  // The content is laid out in screen coordinates, moved by the scroll: at an offset of 120 it
  // begins 120 points above the visible top. The bar's width is taken off on the right.
  Rect inner(r.min - off, {r.max.x - off.x - (vertical ? ImGui::GetStyle().ScrollbarSize : 0),
                           INFINITY});
  Context cx = ctx();
  Ui ui(cx, id, inner, Painter(in_, ImGui::GetWindowDrawList(), painter_.clip_rect().intersect(r)));
  ui.scroll_style_ = scroll_style_;
  content(ui);
  ImGui::SetCursorScreenPos(iv(inner.min));
  // Tells ImGui how large the content is. The range of the scrolling depends on this item, as
  // painted shapes do not count.
  ImGui::Dummy(ImVec2(std::max({1.0f, inner.width(), ui.used_width()}),
                      std::max(1.0f, ui.cursor().y - inner.min.y)));
  off = {ImGui::GetScrollX(), ImGui::GetScrollY()};
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  return off;
}

namespace {
// Draws the body of a popup window inside its frame: the frame goes below the content, which
// is drawn first to learn its size. Returns the framed size, known even in the first frame.
Vec2 framed_popup(Context& cx, Inner* in, Id id, Vec2 pos, const PopupFrame& frame,
                  const std::function<void(Ui&)>& body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The same two channels as in a modal: the content on top, then the frame beneath it once its
  // size is known.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const Margin& m = frame.inner_margin;
  Vec2 origin(pos.x + m.left, pos.y + m.top);
  Rect screen(Vec2(0, 0), vv(ImGui::GetIO().DisplaySize));
  Ui ui(cx, id, Rect(origin, {INFINITY, INFINITY}), Painter(in, dl, screen));
  // The width found in the last frame, kept by reference and renewed below. The content needs it
  // to align to the right edge, so a popup has settled after its first frame.
  float& width = cx.data<float>(id.with("popup-w"), 0.0f);
  ui = Ui(cx, id, Rect(origin, {origin.x + std::max(width, 1.0f), INFINITY}), Painter(in, dl, screen));
  body(ui);
  float content_w = std::max(ui.used_width(), 1.0f);
  float content_h = std::max(ui.cursor().y - origin.y, 1.0f);
  width = content_w;
  Rect outer(pos, {origin.x + content_w + m.right, origin.y + content_h + m.bottom});
  dl->ChannelsSetCurrent(0);
  Painter bg(in, dl, screen);
  bg.shadow(outer, frame.corner_radius, frame.shadow);
  bg.rect(outer, frame.corner_radius, frame.fill, frame.stroke);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(iv(pos));
  // Gives the framed size to ImGui, which fits the popup window to it and counts clicks within it
  // as inside.
  ImGui::Dummy(iv(outer.size()));
  return outer.size();
}

ImGuiWindowFlags popup_flags() {
  return ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
         ImGuiWindowFlags_NoMove;
}

// Keeps a popup of this size inside the screen.
Vec2 fit(Vec2 pos, Vec2 size, Rect screen) {
  // Sideways the popup slides left just far enough to fit.
  if (pos.x + size.x > screen.max.x) pos.x = std::max(screen.min.x, screen.max.x - size.x);
  // Downwards it flips above its starting point instead: on a screen 1,080 high, a popup of 200 at
  // 1,000 moves to 800. It does not go above the top edge.
  if (pos.y + size.y > screen.max.y) pos.y = std::max(screen.min.y, pos.y - size.y);
  return pos;
}
}  // namespace

void Ui::tooltip(const Response& r, std::string_view text) {
  if (!r.hovered || text.empty()) return;
  Context cx = ctx();
  const Style& st = cx.style();
  FontId font = st.text_style(TextStyle::Body);
  Color fg = st.visuals.text_color();
  auto g = cx.layout_no_wrap(std::string(text), font, fg);
  // Placed below and to the right of the pointer; without a pointer, the widget's lower right
  // corner is used.
  Vec2 at = cx.input().pointer.value_or(r.rect.max) + Vec2(12, 16);
  Rect box = Rect::from_min_size(at, g->size() + Vec2(12, 8));
  box = Rect::from_min_size(fit(box.min, box.size(), cx.screen_rect()), box.size());
  // Drawn in the foreground layer without a window of its own, so it covers popups and cannot take
  // the pointer from the widget below.
  Painter p = cx.layer_painter(Layer::Foreground);
  p.rect(box, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
  p.galley(box.min + Vec2(6, 4), g, fg);
}

bool Ui::context_menu(const Response& r, const PopupFrame& frame, const std::function<void(Ui&)>& body) {
  Context cx = ctx();
  Id pid = r.id.with("ctx-menu");
  ImGuiID iid = im_id(pid);
  Vec2& anchor = cx.data<Vec2>(pid.with("at"), Vec2{});
  if (r.secondary_clicked) {
    // The place is stored when the menu opens, so the menu stays there while the pointer moves
    // through it.
    anchor = cx.input().pointer.value_or(r.rect.min);
    ImGui::OpenPopupEx(iid);
  } else if (r.clicked && ImGui::IsPopupOpen(iid, 0)) {
    // The stack's size is the number of popups being drawn around this call, so this closes the
    // menu and whatever it opened, but not a popup that contains the widget.
    ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
  }
  if (!ImGui::IsPopupOpen(iid, 0)) return false;
  // Last frame's size is used to keep the menu on the screen. On first opening it is zero, and the
  // correction comes with the next frame.
  Vec2 size = cx.data<Vec2>(pid.with("size"), Vec2{});
  ImGui::SetNextWindowPos(iv(fit(anchor, size, cx.screen_rect())));
  if (!ImGui::BeginPopupEx(iid, popup_flags())) return false;
  // The frame is drawn at the window's actual position, which may differ from the stored point
  // after fitting.
  framed_popup(cx, in_, pid, vv(ImGui::GetWindowPos()), frame, body);
  cx.data_set<Vec2>(pid.with("size"), vv(ImGui::GetWindowSize()));
  ImGui::EndPopup();
  return true;
}

bool Ui::menu_popup(const Response& r, const PopupFrame& frame, const std::function<void(Ui&)>& body,
                    const PopupPlace& place) {
  Context cx = ctx();
  Id pid = r.id.with("menu-popup");
  ImGuiID iid = im_id(pid);
  bool open = ImGui::IsPopupOpen(iid, 0);
  if (r.clicked) {
    // The same button opens and closes the menu, depending on whether it was open before this
    // click.
    if (open) ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
    else ImGui::OpenPopupEx(iid);
  }
  if (!ImGui::IsPopupOpen(iid, 0)) return false;
  // The size drawn last frame; a right-aligned popup needs it to find its left edge.
  Vec2 size = cx.data<Vec2>(pid.with("size"), Vec2{});
  Vec2 at{place.right ? r.rect.max.x - size.x : r.rect.min.x, r.rect.max.y + place.gap};
  ImGui::SetNextWindowPos(iv(fit(at, size, cx.screen_rect())));
  if (!ImGui::BeginPopupEx(iid, popup_flags())) return false;
  // Stores the size that was drawn, not the window's own, which is not yet right in the first
  // frame.
  cx.data_set<Vec2>(pid.with("size"), framed_popup(cx, in_, pid, vv(ImGui::GetWindowPos()), frame, body));
  // A click outside closes every popup on its press; one inside closes this one once the body
  // has seen it. The click that opened it is not one of them.
  if (place.close_on_click && !r.clicked && (ImGui::IsMouseReleased(0) || ImGui::IsMouseReleased(1)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return true;
}

void Ui::spinner(Rect r, Color color) {
  Context cx = ctx();
  float radius = std::min(r.width(), r.height()) / 2;
  if (radius <= 0) return;
  float t = static_cast<float>(cx.input().time);
  // The arc turns at 5 radians a second, a full turn in about 1.26 s, while its length swings
  // between a quarter and five quarters of pi.
  float start = t * 5.0f;
  float sweep = IM_PI * (0.75f + 0.5f * std::sin(t * 2.0f));
  std::vector<Vec2> pts;
  const int n = 32;
  Vec2 c = r.center();
  // Half of the 3-point stroke is taken off so that it stays inside the rectangle.
  float rr = radius - 1.5f;
  for (int i = 0; i <= n; ++i) {
    float a = start + sweep * static_cast<float>(i) / n;
    pts.push_back(c + Vec2(std::cos(a), std::sin(a)) * rr);
  }
  painter_.line(pts, Stroke{3, color});
  // Keeps the frames coming for as long as the spinner is shown.
  cx.request_repaint();
}

namespace {
}  // namespace

Response Ui::text_edit(Rect r, std::string_view salt, std::string& text, const TextEditOptions& o) {
  Response resp;
  resp.id = id_.with(salt);
  resp.rect = r;
  ImGui::SetCursorScreenPos(iv(r.min));
  // The field below has the fixed label "##t"; this scope tells several fields in one window
  // apart.
  ImGui::PushID(static_cast<int>(im_id(resp.id)));
  ImGui::PushStyleColor(ImGuiCol_Text, v4(o.text_color));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, v4(o.hint_color));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, v4(o.selection_color));
  if (!o.frame) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
  }
  // The font's size without the window scale. A wanted size of 21 over a base of 14 gives a scale
  // of 1.5.
  float base = ImGui::GetFontSize() / ImGui::GetCurrentWindow()->FontWindowScale;
  ImGui::SetWindowFontScale(o.font_size / std::max(1.0f, base));
  float fh = ImGui::GetFontSize();
  // Centres a single line vertically: in a field 40 high, a 14-point font gets 13 points above and
  // below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(0, o.multiline ? 0 : std::max(0.0f, (r.height() - fh) / 2)));
  ImGui::SetNextItemWidth(r.width());
  // Refers to the next item, so it must come before the field itself.
  if (o.request_focus) ImGui::SetKeyboardFocusHere();
  ImGuiInputTextFlags flags = o.password ? ImGuiInputTextFlags_Password : 0;
  // ImGui edits its own copy while the field is active; a text the caller changed since the
  // last frame (a filter, a clamp) replaces that copy, so the field always shows the caller's.
  ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetID("##t"));
  if (st && ImGui::GetActiveID() == st->ID) {
    // A UTF-8 character takes at most four bytes, which bounds the buffer; it is then cut to the
    // length actually written.
    std::string shown(static_cast<std::size_t>(st->CurLenW) * 4 + 1, '\0');
    shown.resize(static_cast<std::size_t>(ImTextStrToUtf8(shown.data(), static_cast<int>(shown.size()),
                                                          st->TextW.Data, st->TextW.Data + st->CurLenW)));
    if (shown != text) {
      // Text in UTF-8 has no fewer bytes than characters, so its byte count plus the terminator is
      // room enough for the wide copy.
      st->TextW.resize(static_cast<int>(text.size()) + 1);
      st->CurLenW = ImTextStrFromUtf8(st->TextW.Data, st->TextW.Size, text.data(), text.data() + text.size());
      st->TextA.resize(static_cast<int>(text.size()) + 1);
      std::memcpy(st->TextA.Data, text.c_str(), text.size() + 1);
      st->CurLenA = static_cast<int>(text.size());
      // The new text may be shorter than the old one, so the caret is brought back inside it.
      st->CursorClamp();
    }
  }
  std::string before = text;
  if (o.multiline) {
    ImGui::InputTextMultiline("##t", &text, iv(r.size()), flags);
  } else {
    ImGui::InputTextWithHint("##t", o.hint.c_str(), &text, flags);
  }
  // The limit counts bytes and applies before the comparison below: a character typed into a full
  // field is cut off again and is not reported as a change.
  if (o.max_len && text.size() > o.max_len) text.resize(o.max_len);
  resp.changed = text != before;
  resp.has_focus = ImGui::IsItemActive();
  resp.gained_focus = ImGui::IsItemActivated();
  resp.lost_focus = ImGui::IsItemDeactivated();
  resp.hovered = ImGui::IsItemHovered();
  // Losing the focus by a click elsewhere is not a submission; Enter must be pressed in the same
  // frame.
  resp.submitted = resp.lost_focus && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  ImGui::PopStyleVar();
  // The scale belongs to the window, so leaving it would resize the fields that follow.
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopStyleColor(o.frame ? 3 : 6);
  ImGui::PopID();
  if (resp.has_focus) ctx().request_repaint_after(0.5);  // the caret blinks
  return resp;
}

// ---------------------------------------------------------------------------------------------
// The window shell

const char* renderer_name() { return "OpenGL"; }

namespace {

Key map_key(SDL_Keycode k) {
  // Relies on letters, digits and function keys being consecutive in Key as they are in SDL:
  // SDLK_c becomes Key::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    // SDL places the keypad zero after the nine, so it cannot be part of the range above.
    case SDLK_KP_0: return Key::Num0;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: case SDLK_KP_DIVIDE: return Key::Slash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_QUOTE: return Key::Quote;
    case SDLK_LEFTBRACKET: return Key::OpenBracket;
    case SDLK_RIGHTBRACKET: return Key::CloseBracket;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_BACKQUOTE: return Key::Backtick;
    case SDLK_AUDIOPLAY: return Key::MediaPlayPause;
    case SDLK_AUDIONEXT: return Key::MediaNext;
    case SDLK_AUDIOPREV: return Key::MediaPrevious;
    case SDLK_AUDIOSTOP: return Key::MediaStop;
    default: return Key::Unknown;
  }
}

Modifiers mods_of(Uint16 m) {
  return Modifiers{(m & KMOD_CTRL) != 0, (m & KMOD_SHIFT) != 0, (m & KMOD_ALT) != 0};
}

ImGuiMouseCursor im_cursor(CursorIcon c) {
  switch (c) {
    // ImGui has no grabbing shapes, so the hand stands in for them.
    case CursorIcon::PointingHand: case CursorIcon::Grab: case CursorIcon::Grabbing:
      return ImGuiMouseCursor_Hand;
    case CursorIcon::Text: return ImGuiMouseCursor_TextInput;
    case CursorIcon::ResizeHorizontal: return ImGuiMouseCursor_ResizeEW;
    case CursorIcon::ResizeVertical: return ImGuiMouseCursor_ResizeNS;
    case CursorIcon::ResizeAll: case CursorIcon::Move: return ImGuiMouseCursor_ResizeAll;
    case CursorIcon::NotAllowed: return ImGuiMouseCursor_NotAllowed;
    default: return ImGuiMouseCursor_Arrow;
  }
}

// Records one SDL event in the input state; true when it should cause a frame.
bool record(Inner& in, const SDL_Event& e) {
  InputState& s = in.input;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyEvent k{map_key(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0,
                 mods_of(e.key.keysym.mod)};
      s.modifiers = k.modifiers;
      s.key_events.push_back(k);
      auto it = std::find(s.keys_down.begin(), s.keys_down.end(), k.key);
      // Automatic repeats send further key-down events, and the test keeps each key in the list
      // once.
      if (k.pressed && it == s.keys_down.end()) s.keys_down.push_back(k.key);
      if (!k.pressed && it != s.keys_down.end()) s.keys_down.erase(it);
      return true;
    }
    case SDL_TEXTINPUT:
      s.text.emplace_back(e.text.text);
      return true;
    case SDL_MOUSEMOTION:
      s.pointer = Vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Buttons beyond the five known ones give -1 and change no button state, but they still
      // update the pointer.
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button == SDL_BUTTON_X1 ? 3
              : e.button.button == SDL_BUTTON_X2 ? 4 : -1;
      if (b >= 0) {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Both the held state and the edge are stored, so a press and release between two frames
        // is still seen, although the button is up again.
        s.buttons_down[b] = down;
        (down ? s.buttons_pressed : s.buttons_released)[b] = true;
      }
      s.pointer = Vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      return true;
    }
    case SDL_MOUSEWHEEL:
      // One notch of the wheel scrolls 50 points.
      s.wheel += Vec2(e.wheel.preciseX * 50.0f, e.wheel.preciseY * 50.0f);
      return true;
    case SDL_DROPFILE:
      if (e.drop.file) {
        s.dropped_files.emplace_back(e.drop.file);
        // SDL hands the ownership of the path to the receiver, so it is freed once copied.
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_WINDOWEVENT:
      // A pointer outside the window is absent, not left at its last place, so nothing stays
      // hovered.
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) s.pointer.reset();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) s.focused = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.focused = false;
      return true;
    default:
      // An event that is not handled above still causes a frame; the loop's own wake event does
      // not.
      return e.type != in.wake_event;
  }
}

void update_viewport(Inner& in) {
  int x, y, w, h, dw, dh;
  SDL_GetWindowPosition(in.window, &x, &y);
  SDL_GetWindowSize(in.window, &w, &h);
  SDL_GL_GetDrawableSize(in.window, &dw, &dh);
  // These stay zero if the system cannot tell the border sizes, and the outer rectangle then
  // equals the inner one.
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(in.window, &top, &left, &bottom, &right);
  Uint32 f = SDL_GetWindowFlags(in.window);
  ViewportInfo& v = in.viewport;
  v.inner_rect = Rect::from_min_size({static_cast<float>(x), static_cast<float>(y)},
                                     {static_cast<float>(w), static_cast<float>(h)});
  v.outer_rect = Rect({v.inner_rect.min.x - left, v.inner_rect.min.y - top},
                      {v.inner_rect.max.x + right, v.inner_rect.max.y + bottom});
  v.maximized = f & SDL_WINDOW_MAXIMIZED;
  v.minimized = f & SDL_WINDOW_MINIMIZED;
  v.focused = f & SDL_WINDOW_INPUT_FOCUS;
  v.fullscreen = f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Physical pixels per logical point: a drawable of 3,840 over a window of 1,920 gives 2. A
  // result that is zero or not a number falls back to 1 below, since other code divides by it.
  in.ppp = w > 0 ? static_cast<float>(dw) / w : 1.0f;
  if (!(in.ppp > 0)) in.ppp = 1;
  v.pixels_per_point = in.ppp;
}

// Applies queued viewport commands; true when one asks to close.
bool apply_commands(Inner& in) {
  bool close = false;
  for (const auto& c : in.commands) {
    switch (c.kind) {
      // Closing is only reported to the loop, and the remaining commands of the queue are still
      // carried out.
      case ViewportCommand::Kind::Close: close = true; break;
      case ViewportCommand::Kind::Maximized:
        c.flag ? SDL_MaximizeWindow(in.window) : SDL_RestoreWindow(in.window);
        break;
      case ViewportCommand::Kind::Minimized:
        c.flag ? SDL_MinimizeWindow(in.window) : SDL_RestoreWindow(in.window);
        break;
      case ViewportCommand::Kind::Fullscreen:
        // The desktop variant covers the screen without changing its video mode.
        SDL_SetWindowFullscreen(in.window, c.flag ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        break;
      case ViewportCommand::Kind::InnerSize:
        SDL_SetWindowSize(in.window, static_cast<int>(c.size.x), static_cast<int>(c.size.y));
        break;
      case ViewportCommand::Kind::MinInnerSize:
        SDL_SetWindowMinimumSize(in.window, static_cast<int>(c.size.x), static_cast<int>(c.size.y));
        break;
      case ViewportCommand::Kind::AlwaysOnTop:
        SDL_SetWindowAlwaysOnTop(in.window, c.flag ? SDL_TRUE : SDL_FALSE);
        break;
      case ViewportCommand::Kind::Focus:
        SDL_ShowWindow(in.window);
        SDL_RaiseWindow(in.window);
        break;
      case ViewportCommand::Kind::Visible:
        c.flag ? SDL_ShowWindow(in.window) : SDL_HideWindow(in.window);
        break;
      case ViewportCommand::Kind::Title:
        SDL_SetWindowTitle(in.window, c.text.c_str());
        break;
    }
  }
  in.commands.clear();
  return close;
}

ColorImage read_back(int w, int h) {
  ColorImage img;
  img.width = w;
  img.height = h;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reads the frame just drawn, so it must run before the buffers are swapped.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.rgba.resize(raw.size());
  // OpenGL delivers the bottom row first, so the rows are copied in reverse order.
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.rgba[static_cast<std::size_t>(y) * w * 4],
                &raw[static_cast<std::size_t>(h - 1 - y) * w * 4], static_cast<std::size_t>(w) * 4);
  // The window's alpha is of no use in a picture, so each pixel is made opaque.
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

}  // namespace

om::Result<om::Unit, std::string> run_native(const std::string& title, const NativeOptions& opt,
                                             AppCreator creator) {
  if (!opt.app_id.empty()) {
    // The last argument keeps a value the user has already set. The variables and hints must be in
    // place before SDL_Init, which reads them when it opens the display.
    setenv("SDL_VIDEO_X11_WMCLASS", opt.app_id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", opt.app_id.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, opt.active ? "0" : "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Only a real display will do: SDL would otherwise fall back to its off-screen driver and
  // run a window nobody can see.
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return om::err(std::string("aucun affichage X11 ou Wayland (") + SDL_GetError() + ")");

  // One OpenGL version to try, with the shader version line that goes with it; the newer one comes
  // first.
  struct Attempt {
    int major, minor, profile;
    const char* glsl;
  } attempts[] = {{3, 3, SDL_GL_CONTEXT_PROFILE_CORE, "#version 330 core"},
                  {3, 0, 0, "#version 130"}};
  // Created hidden, so the window appears only after the context, icon and interface are ready.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 SDL_WINDOW_HIDDEN;
  if (opt.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  if (!opt.decorations) flags |= SDL_WINDOW_BORDERLESS;
  int px = opt.position ? static_cast<int>(opt.position->x) : SDL_WINDOWPOS_UNDEFINED;
  int py = opt.position ? static_cast<int>(opt.position->y) : SDL_WINDOWPOS_UNDEFINED;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  const char* glsl = nullptr;
  std::string error;
  for (const auto& a : attempts) {
    // GL attributes take effect when the window is created, so each attempt starts from clean
    // attributes and makes a new window. Otherwise the core profile of the first would carry over
    // to the second.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    if (a.profile) SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    window = SDL_CreateWindow(title.c_str(), px, py, std::max(1, static_cast<int>(opt.inner_size.x)),
                              std::max(1, static_cast<int>(opt.inner_size.y)), flags);
    if (!window) {
      error = SDL_GetError();
      continue;
    }
    gl = SDL_GL_CreateContext(window);
    if (gl) {
      glsl = a.glsl;
      break;
    }
    error = SDL_GetError();
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (!window || !gl) {
    SDL_Quit();
    return om::err(error.empty() ? std::string("aucun contexte OpenGL") : error);
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(opt.vsync ? 1 : 0);
  if (opt.min_inner_size)
    SDL_SetWindowMinimumSize(window, static_cast<int>(opt.min_inner_size->x),
                             static_cast<int>(opt.min_inner_size->y));
  if (opt.icon && opt.icon->width > 0) {
    // The surface borrows the icon's pixels without copying them. SDL_SetWindowIcon takes its own
    // copy, so the surface can be freed straight after.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(opt.icon->rgba.data()), opt.icon->width, opt.icon->height, 32,
        opt.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
      SDL_SetWindowIcon(window, s);
      SDL_FreeSurface(s);
    }
  }

  auto inner = std::make_shared<Inner>();
  inner->window = window;
  inner->wake_event = SDL_RegisterEvents(1);
  // The back ends attach themselves to the current ImGui context, so it must exist before they are
  // started.
  inner->setup_imgui();
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init(glsl);
  Context ctx(inner);
  SDL_ShowWindow(window);
  if (opt.position) SDL_SetWindowPosition(window, px, py);
  // Done before the app is created, so that its constructor already sees the real scale and window
  // size.
  update_viewport(*inner);

  CreationContext cc{ctx, reinterpret_cast<const char*>(glGetString(GL_RENDERER))};
  std::unique_ptr<WindowApp> app = creator(cc);

  // The first frame is drawn without waiting for an event.
  bool need = true;
  // One more frame is owed after input; see the end of the loop.
  int extra = 0;
  bool quit = false;
  while (!quit && app) {
    SDL_Event e;
    // The loop sleeps only when no frame is owed.
    if (!need) {
      std::optional<Clock::time_point> due;
      {
        std::lock_guard<std::mutex> l(inner->repaint_m);
        due = inner->repaint_due;
      }
      // -1 waits without limit. A due time already past gives 0, and a fraction of a millisecond
      // is cut off, in which case the loop simply comes round again.
      int timeout = -1;
      if (due)
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count()));
      inner->waiting = true;
      bool got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
      inner->waiting = false;
      if (got) {
        // The wait has taken this event out of the queue, so it must be handled here; the loop
        // below gets only those after it.
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
          inner->viewport.close_requested = true;
        if (record(*inner, e)) need = true, extra = 1;
      }
    }
    // Empties the queue, so many pointer moves lead to one frame.
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        inner->viewport.close_requested = true;
      if (record(*inner, e)) need = true, extra = 1;
    }
    {
      std::lock_guard<std::mutex> l(inner->repaint_m);
      if (inner->repaint_due && *inner->repaint_due <= Clock::now()) {
        // Cleared before the frame is drawn, so a request made while drawing counts for the next
        // one.
        inner->repaint_due.reset();
        need = true;
      }
    }
    if (inner->viewport.close_requested) need = true;
    if (!need) continue;
    need = false;

    update_viewport(*inner);
    // Both back ends must prepare before ImGui::NewFrame, which reads the display size, time and
    // input they provide.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    inner->frame_started();
    // The app may look at the input or change it before any widget of this frame does.
    app->raw_input_hook(ctx, inner->input);
    inner->begin_root();
    app->logic(ctx);
    app->ui(ctx);
    ImGui::End();
    ImGui::SetMouseCursor(im_cursor(inner->cursor));
    ImGui::Render();
    // Must come before the draw data is rendered, or glyphs used for the first time would be
    // missing from the texture.
    inner->upload_atlas();
    int fw, fh;
    SDL_GL_GetDrawableSize(window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    Color cc2 = app->clear_color();
    // The app's colour is premultiplied while glClearColor is given straight channels; zero alpha
    // clears to nothing without dividing.
    float ca = cc2.a / 255.0f;
    glClearColor(ca ? cc2.r / 255.0f / ca : 0, ca ? cc2.g / 255.0f / ca : 0,
                 ca ? cc2.b / 255.0f / ca : 0, ca);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!inner->screenshots.empty()) {
      ColorImage img = read_back(fw, fh);
      // Moved out first, so that a callback asking for another picture puts it in the queue for
      // the next frame.
      auto shots = std::move(inner->screenshots);
      inner->screenshots.clear();
      for (auto& s : shots) s(img);
    }
    SDL_GL_SwapWindow(window);
    inner->frame_done();
    // A close command sent by the app takes the same way as the window's close button.
    if (apply_commands(*inner)) inner->viewport.close_requested = true;
    // A close event sets extra to 1, so the app gets one frame with close_requested visible and a
    // second one before the loop ends. A close command with no input pending ends it right here.
    if (inner->viewport.close_requested && extra == 0) quit = true;
    // ImGui settles hover and focus one frame after the input that changed them.
    if (extra > 0) --extra, need = true;
    if (inner->viewport.close_requested) need = true;
  }
  if (app) app->on_exit();
  // The app goes first, while the GL context and the shared state still exist for its destructors.
  app.reset();
  for (auto& [name, t] : inner->textures) inner->delete_texture(t->id);
  inner->textures.clear();
  // The back ends release their GL objects and leave the ImGui context, so both contexts must
  // still be alive here.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(inner->imgui);
  // A Context kept elsewhere may still hold this object; with null here, its destructor does not
  // destroy the ImGui context a second time.
  inner->imgui = nullptr;
  inner->window = nullptr;
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return om::Unit{};
}

}  // namespace ui
