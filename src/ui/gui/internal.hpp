#pragma once
// What the toolkit's files share: the ImGui, SDL and GL headers, the conversions between our
// types and ImGui's, and the state behind every Context.
#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <GL/gl.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <chrono>
#include <map>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <typeindex>
#include <utility>

#include "base/platform.hpp"
#include "ui/gui.hpp"
#include "ui/gui/probe.hpp"

namespace ui {

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}
inline std::uint64_t fnv(std::string_view s, std::uint64_t h = 0xcbf29ce484222325ULL) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}
inline ImGuiID im_id(Id id) {
  auto v = static_cast<ImGuiID>(id.value ^ (id.value >> 32));
  return v ? v : 1;
}
inline ImVec2 iv(Vec2 v) { return {v.x, v.y}; }
inline Vec2 vv(ImVec2 v) { return {v.x, v.y}; }
inline ImVec4 v4(Color c) {
  if (!c.a) return ImVec4(0, 0, 0, 0);
  float a = c.a / 255.0f;
  return ImVec4(c.r / 255.0f / a, c.g / 255.0f / a, c.b / 255.0f / a, a);
}

// GL 3.x names that the plain GL header leaves out.
inline constexpr GLint kGlR8 = 0x8229;
inline constexpr GLenum kGlSwizzleRgba = 0x8E46;

inline ImTextureID tex_ptr(TextureId t) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t)); }

// The keys ImGui's text fields read, by the scan codes the window shell's back end maps them to.
inline constexpr std::pair<Key, int> kKeyCodes[] = {
    {Key::Enter, SDL_SCANCODE_RETURN},   {Key::Escape, SDL_SCANCODE_ESCAPE},
    {Key::Tab, SDL_SCANCODE_TAB},        {Key::Backspace, SDL_SCANCODE_BACKSPACE},
    {Key::Delete, SDL_SCANCODE_DELETE},  {Key::Home, SDL_SCANCODE_HOME},
    {Key::End, SDL_SCANCODE_END},        {Key::ArrowLeft, SDL_SCANCODE_LEFT},
    {Key::ArrowRight, SDL_SCANCODE_RIGHT}, {Key::ArrowUp, SDL_SCANCODE_UP},
    {Key::ArrowDown, SDL_SCANCODE_DOWN}, {Key::Space, SDL_SCANCODE_SPACE},
};
// ImGui's key-map slot of a scan code of the table.
inline int im_key_slot(int code) {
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

using Clock = std::chrono::steady_clock;

// The window a draw list paints, for the probe; none for the lists no window owns.
inline ImGuiWindow* window_of(const ImDrawList* list) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->DrawList == list) return w;
  return nullptr;
}
// Its layer: the root window (a scroll area belongs to its page; a popup, a modal are their own).
inline std::uint32_t layer_of(const ImGuiWindow* w) {
  return !w ? 0 : w->RootWindow ? w->RootWindow->ID : w->ID;
}

// Puts the popup just begun above every window so far. The window that opens it may be an area
// or a modal that rises to the front in each frame it begins: once the popup has appeared it
// would otherwise draw, and take the pointer, beneath the very window it opened from.
inline void raise_popup() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

// Paints a frame beneath what is drawn before it: the content goes first, to learn its size,
// and the frame is then slipped under it in the same draw list. Its own splitter, so one
// nests inside another (a card in a modal).
class Beneath {
 public:
  explicit Beneath(ImDrawList* dl) : dl_(dl) {
    split_.Split(dl_, 2);
    split_.SetCurrentChannel(dl_, 1);
  }
  Beneath(const Beneath&) = delete;
  Beneath& operator=(const Beneath&) = delete;
  // From here on, what is painted goes under the content.
  void under() { split_.SetCurrentChannel(dl_, 0); }
  ~Beneath() { split_.Merge(dl_); }

 private:
  ImDrawList* dl_;
  ImDrawListSplitter split_;
};

// The light theme's style, the starting point of every light frame.
Style light_preset();

struct Inner : std::enable_shared_from_this<Inner> {
  ~Inner() {
    if (imgui) ImGui::DestroyContext(imgui);
  }
  ImGuiContext* imgui = nullptr;
  bool headless = false;
  SDL_Window* window = nullptr;
  std::uint32_t wake_event = 0;

  Fonts fonts;
  InputState input;
  ViewportInfo viewport;
  Rect screen;
  float ppp = 1;
  Clock::time_point start = Clock::now();
  Clock::time_point last_frame = Clock::now();
  // Headless tests: the frames' clock, standing still but for pass_time.
  std::optional<Clock::time_point> stopped_clock;
  Clock::time_point frame_clock() const { return stopped_clock.value_or(Clock::now()); }
  // The window waited for events (or for a repaint) since the last frame began.
  bool waited = false;
  // The smoothed interval of frames drawn back to back, however slowly.
  float pace = 1.0f / 60;
  // The interval of the last frame drawn straight after the one before it.
  float last_run = 1.0f / 60;

  // Per-widget memory and animations are looked up by every widget of every frame; nothing
  // walks them in order, so they are hashed (ids are already well-mixed hashes).
  struct IdHash {
    std::size_t operator()(Id id) const noexcept { return static_cast<std::size_t>(id.value); }
    std::size_t operator()(const std::pair<Id, std::type_index>& k) const noexcept {
      return static_cast<std::size_t>(k.first.value ^ (k.second.hash_code() * 0x9e3779b97f4a7c15ULL));
    }
  };
  std::unordered_map<std::pair<Id, std::type_index>, std::any, IdHash> memory;
  struct Anim {
    float from = 0, to = 0;
    double t0 = 0;
    float duration = 0;
  };
  std::unordered_map<Id, Anim, IdHash> anims;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::uint64_t fake_tex = 1 << 20;
  int swizzle = -1;  // whether the context swizzles texture channels (-1: not asked yet)
  bool fixed_pipeline = false;  // drawn without shaders (ui/gui/shell.cpp)

  std::vector<ViewportCommand> commands;
  std::vector<std::function<void(ColorImage)>> screenshots;
  std::mutex style_m;
  Style dark_style, light_style = light_preset();
  bool dark = true;
  CursorIcon cursor = CursorIcon::Default;
  // The last modal shown in this frame and in the previous one (0: none).
  Id modal_top, modal_top_prev;
  // Headless only, where tests look widgets up: the visible rectangle of each widget that
  // took input this frame and in the last finished one.
  // In the order they took it (a later one under the same id wins); kept between frames.
  struct Widget {
    Id id;
    Rect rect;
    bool input = false;  // takes clicks or drags, not only the hover
    std::uint32_t layer = 0;
    std::vector<std::size_t> drew;  // the texts it drew (indices into `texts`)
  };
  std::vector<Widget> widgets, widgets_prev;
  // Per layer, the controls still drawing: a control stays open for the texts painted after it
  // took input until a widget outside it takes input or is laid out (one inside it, a row's own
  // button, keeps it open). Indices into `widgets`. And per layer the texts recorded before the
  // last widget: a control also drew those painted inside it since then (a label put before
  // the control that takes the click on it).
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> drawing;
  std::unordered_map<std::uint32_t, std::size_t> texts_at_widget;
  void widget_added(Widget w) {
    auto inside = [](Rect in, Rect out) {
      in = in.shrink(0.5f);
      return in.min.x >= out.min.x && in.min.y >= out.min.y && in.max.x <= out.max.x && in.max.y <= out.max.y;
    };
    auto& open = drawing[w.layer];
    while (!open.empty() && !inside(w.rect, widgets[open.back()].rect)) open.pop_back();
    std::size_t& since = texts_at_widget[w.layer];
    if (w.input && record_texts)
      for (std::size_t i = since; i < texts.size() && i < layouts.size(); ++i)
        if (layouts[i].layer == w.layer && inside(texts[i].shown, w.rect)) w.drew.push_back(i);
    since = texts.size();
    if (w.input) open.push_back(widgets.size());
    widgets.push_back(std::move(w));
  }
  // A text was recorded at `index` in the layer: it is the open controls' own.
  void text_added(std::uint32_t layer, std::size_t index) {
    if (!headless) return;
    auto it = drawing.find(layer);
    if (it == drawing.end()) return;
    for (std::size_t w : it->second) widgets[w].drew.push_back(index);
  }
  std::vector<DrawnPicture> pictures, pictures_prev;
  // When a test or the screenshot mode asks for it: every text painted, with the part of it
  // that shows.
  bool record_texts = false;
  std::vector<DrawnText> texts, texts_prev;
  std::vector<TextLayout> layouts, layouts_prev;  // beside them (ui/gui/probe.hpp)
  // note_split_word's mark, for the next text recorded; and a text field's own rectangle for
  // the text it scrolls inside it (along x, and y when it has several lines).
  std::optional<bool> split_word_next;
  struct FieldMark {
    Rect view;
    bool multiline = false;
  };
  std::optional<FieldMark> field_next;

  // The text field that has the keyboard, and whether it was drawn in this frame (one that
  // is no longer drawn lets go of it).
  std::optional<Id> text_focus;
  bool text_focus_drawn = false;

  std::mutex repaint_m;
  std::optional<Clock::time_point> repaint_due;
  // When a face FreeType no longer serves may be let go: the window's loop wakes for it
  // without drawing a frame.
  std::optional<Clock::time_point> fonts_due;
  void let_go_fonts() {
    const auto now = Clock::now();
    const auto wait = fonts.let_go_idle_faces(now);
    fonts_due.reset();
    if (wait) fonts_due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*wait));
  }
  std::atomic<bool> waiting{false};

  // The one finger that may become a long touch, and where one was held long enough in this
  // frame (it is then a secondary click there, once).
  struct Touch {
    std::int64_t finger = 0;
    Vec2 at;
    double since = 0;  // on the input clock
    bool fired = false;
  };
  std::optional<Touch> touch;
  int fingers = 0;
  std::optional<Vec2> long_touch;
  float wheel_fed = 0;  // headless: notches the next frame turns by
  // The system's crosshair, which ImGui's cursors lack (window only).
  SDL_Cursor* crosshair = nullptr;
  // Window only: a pointer fed in this frame, which the next frame sees in place of the
  // system's (whose place and focus belong to whatever else the display shows).
  struct FedPointer {
    std::optional<Vec2> at;
    bool primary = false, secondary = false;
  };
  std::optional<FedPointer> fed_pointer;

  void finger(FingerPhase phase, std::int64_t id, Vec2 at) {
    const Clock::time_point now = Clock::now();
    switch (phase) {
      case FingerPhase::Down:
        ++fingers;
        touch.reset();
        if (fingers == 1) {
          touch = Touch{id, at, std::chrono::duration<double>(frame_clock() - start).count(), false};
          // Nothing else may come while the finger is held: the frame that fires it is asked for.
          auto due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kLongTouchSeconds));
          std::lock_guard<std::mutex> l(repaint_m);
          if (!repaint_due || due < *repaint_due) repaint_due = due;
        }
        break;
      case FingerPhase::Motion:
        if (touch && touch->finger == id && (at - touch->at).length() > kLongTouchSlop) touch.reset();
        break;
      case FingerPhase::Up:
        fingers = std::max(0, fingers - 1);
        if (touch && touch->finger == id) touch.reset();
        break;
    }
  }

  // One-channel textures are read as white with the channel as alpha. The fixed pipeline has
  // alpha textures for that: it keeps the vertex colour and multiplies its alpha. Shaders read
  // them as red with a swizzle in the sampler (GL 3.3); a context without swizzling (or without
  // one-channel textures) gets the texels widened to RGBA instead.
  bool can_swizzle() {
    if (fixed_pipeline) return false;
    if (swizzle < 0) {
      const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      int major = 0, minor = 0;
      if (v) std::sscanf(v, "%d.%d", &major, &minor);
      const char* ext = major < 3 || (major == 3 && minor < 3)
                            ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))
                            : nullptr;
      swizzle = major > 3 || (major == 3 && minor >= 3) ||
                (ext && std::strstr(ext, "_texture_swizzle") && std::strstr(ext, "_texture_rg"));
    }
    return swizzle > 0;
  }
  void upload(bool whole, int y0, int w, int h, int channels, const std::uint8_t* px) {
    GLenum format = GL_RGBA;
    GLint internal = GL_RGBA;
    std::vector<std::uint8_t> wide;
    if (channels == 1 && fixed_pipeline) {
      format = GL_ALPHA;
      internal = GL_ALPHA8;
    } else if (channels == 1 && can_swizzle()) {
      format = GL_RED;
      internal = kGlR8;
    } else if (channels == 1) {
      wide.assign(static_cast<std::size_t>(w) * h * 4, 255);
      for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) wide[i * 4 + 3] = px[i];
      px = wide.data();
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (whole)
      glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, px);
    else
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, w, h, format, GL_UNSIGNED_BYTE, px);
  }
  TextureId new_texture(const std::uint8_t* px, int w, int h, TextureOptions opt, int channels = 4) {
    if (headless) return ++fake_tex;
    GLuint t = 0;
    glGenTextures(1, &t);
    fill_texture(t, px, w, h, opt, channels);
    return t;
  }
  // Gives an existing texture its sampling and its pixels (window only).
  void fill_texture(TextureId id, const std::uint8_t* px, int w, int h, TextureOptions opt, int channels) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    GLint f = opt.linear ? GL_LINEAR : GL_NEAREST;
    GLint wrap = opt.clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (channels == 1 && can_swizzle()) {
      const GLint white_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, kGlSwizzleRgba, white_alpha);
    }
    upload(true, 0, w, h, channels, px);
  }
  void delete_texture(TextureId t) {
    if (headless || !t) return;
    GLuint g = static_cast<GLuint>(t);
    glDeleteTextures(1, &g);
  }

  // Creates the atlas pages' textures and uploads the rows that changed.
  void upload_atlas() {
    for (auto& p : fonts.pages()) {
      if (!p.texture) {
        p.texture = new_texture(p.texels.data(), p.size, p.size, {}, p.channels());
        p.dirty_y0 = p.size;
        p.dirty_y1 = 0;
        continue;
      }
      if (p.dirty_y0 >= p.dirty_y1) continue;
      if (!headless) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(p.texture));
        upload(false, p.dirty_y0, p.size, p.dirty_y1 - p.dirty_y0, p.channels(),
               &p.texels[static_cast<std::size_t>(p.dirty_y0) * p.size * p.channels()]);
      }
      p.dirty_y0 = p.size;
      p.dirty_y1 = 0;
    }
  }

  void wake() {
    if (headless || !wake_event) return;
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
  }

  void begin_root() {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##om-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  }

  void frame_started() {
    const auto now = frame_clock();
    input.time = std::chrono::duration<double>(now - start).count();
    const float dt = std::chrono::duration<float>(now - last_frame).count();
    input.unstable_dt = dt;
    // A frame drawn straight after the one before saw motion made over its whole interval. One
    // that waited may hold an idle spell, the pointer moving only at its end: no longer than a
    // frame of the pace then.
    if (std::exchange(waited, false) || dt <= 0) {
      input.stable_dt = dt > 0 ? std::min(dt, pace) : pace;
    } else {
      input.stable_dt = dt;
      // A frame counts into the pace as no longer than the one drawn before it: a lone stall
      // (a long load on this thread) is no pace, a run of slow frames is.
      pace += (std::min(dt, last_run) - pace) * 0.1f;
      last_run = dt;
    }
    last_frame = now;
    screen = Rect({0, 0}, vv(ImGui::GetIO().DisplaySize));
    viewport.pixels_per_point = ppp;
    cursor = CursorIcon::Default;
    long_touch.reset();
    if (touch && !touch->fired && input.time - touch->since >= kLongTouchSeconds - 1e-6) {
      touch->fired = true;
      long_touch = touch->at;
      // The widget the finger pressed lets go of it without a click: lifting the finger after
      // a long touch is not also a primary click.
      ImGui::ClearActiveID();
    }
    close_menu_on_escape();
  }

  // Escape closes the menu or list on top, and only that: the press is taken from the frame's
  // input, so the dialog or the mode beneath it does not close with it.
  void close_menu_on_escape() {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.Size == 0) return;
    auto it = std::find_if(input.key_events.begin(), input.key_events.end(),
                           [](const KeyEvent& e) { return e.key == Key::Escape && e.pressed; });
    if (it == input.key_events.end()) return;
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    input.key_events.erase(it);
  }

  void frame_done() {
    modal_top_prev = modal_top;
    modal_top = Id{};
    if (headless) {
      widgets_prev.swap(widgets);
      widgets.clear();
      drawing.clear();
      texts_at_widget.clear();
      pictures_prev.swap(pictures);
      pictures.clear();
    }
    if (record_texts) {
      texts_prev.swap(texts);
      texts.clear();
      layouts_prev.swap(layouts);
      layouts.clear();
    }
    if (!text_focus_drawn) text_focus.reset();
    text_focus_drawn = false;
    fonts.end_frame();
    let_go_fonts();
    ++input.frame_nr;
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
    // ImGui's own font only draws inside its one text field, the colour picker's hex entry
    // (which takes hex digits only): DejaVu Sans when present, from the file's mapping that our
    // text engine uses too. ImGui copies the file all the same; share_atlas frees that copy
    // once the atlas is built. Its atlas is as wide as a glyph page and no higher than its
    // contents, without the pictures of a mouse cursor drawn by ImGui (the system draws it).
    static const ImWchar ranges[] = {0x0020, 0x0020, 0x0023, 0x0023, 0x0030, 0x0039,
                                     0x003F, 0x003F, 0x0041, 0x0046, 0};
    io.Fonts->TexDesiredWidth = AtlasPage::kSize;
    io.Fonts->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoPowerOfTwoHeight;
    if (auto dv = platform::map_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      cfg.FontDataOwnedByAtlas = false;  // the mapping lives as long as the process
      io.Fonts->AddFontFromMemoryTTF(const_cast<char*>(dv->data()), static_cast<int>(dv->size()), 28.0f, &cfg,
                                     ranges);
      io.FontGlobalScale = 0.5f;
    } else {
      io.Fonts->AddFontDefault();
    }
  }

  // ImGui's atlas (the white texel every shape is filled from, the images of its lines, the
  // glyphs of its text field) is copied to the top rows of the first glyph page, which then is
  // ImGui's texture too: shapes and texts draw from one texture, where two would alternate all
  // through a frame, and a software driver keeps a copy of its whole sampling state for each
  // change (about 40 KiB a change, some 3 MiB on the home page). `adopt`: a texture the shader
  // back end made for the atlas, which becomes the page's.
  void share_atlas(TextureId adopt = 0) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
    fonts.reserve_top(px, h);
    // Texel edges and centres, exactly, in the page's coordinates.
    const auto v = [h](float y) {
      return std::round(y * static_cast<float>(h) * 2) / 2 / static_cast<float>(AtlasPage::kSize);
    };
    for (ImFont* f : atlas.Fonts)
      for (ImFontGlyph& g : f->Glyphs) g.V0 = v(g.V0), g.V1 = v(g.V1);
    atlas.TexUvWhitePixel.y = v(atlas.TexUvWhitePixel.y);
    for (ImVec4& l : atlas.TexUvLines) l.y = v(l.y), l.w = v(l.w);
    atlas.TexUvScale.y = 1.0f / AtlasPage::kSize;
    AtlasPage& page = fonts.pages().front();
    if (adopt) {
      if (!headless) fill_texture(adopt, page.texels.data(), page.size, page.size, {}, 1);
      page.texture = adopt;
      page.dirty_y0 = page.size;
      page.dirty_y1 = 0;
    } else {
      upload_atlas();
    }
    atlas.SetTexID(tex_ptr(page.texture));
    atlas.ClearTexData();
    atlas.ClearInputData();
  }

  float anim_value(Id id, float target, float duration, bool snap_start) {
    auto it = anims.find(id);
    double now = input.time;
    if (it == anims.end()) {
      anims[id] = Anim{target, target, now, duration};
      (void)snap_start;
      return target;
    }
    Anim& a = it->second;
    float cur = a.to;
    if (a.duration > 0 && now < a.t0 + a.duration)
      cur = a.from + (a.to - a.from) * static_cast<float>((now - a.t0) / a.duration);
    if (target != a.to) {
      a.from = cur;
      a.to = target;
      a.t0 = now;
      a.duration = duration;
    }
    if (a.duration > 0 && now < a.t0 + a.duration) {
      std::lock_guard<std::mutex> l(repaint_m);
      repaint_due = Clock::now();
      float t = static_cast<float>((now - a.t0) / a.duration);
      return a.from + (a.to - a.from) * t;
    }
    return a.to;
  }
};

}  // namespace ui
