// The window shell: the SDL window and GL context, events turned into input, the viewport's
// commands, the frame loop with its repaint timing, and reading the frame back.
#include "ui/gui.hpp"
#include "ui/gui/errors.hpp"
#include "ui/gui/internal.hpp"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "base/applog.hpp"

namespace ui {

// ---------------------------------------------------------------------------------------------
// The window shell

Vec2 fit_to_display(Vec2 wanted, std::optional<Vec2> minimum, Vec2 display) {
  const Vec2 lo = minimum.value_or(Vec2{1, 1});
  auto one = [](float want, float low, float high) {
    if (std::isnan(want)) return low;
    return std::max(std::min(want, high), low);
  };
  return {one(wanted.x, lo.x, display.x), one(wanted.y, lo.y, display.y)};
}

const char* renderer_name() { return "OpenGL"; }

namespace {

Key map_key(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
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
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button == SDL_BUTTON_X1 ? 3
              : e.button.button == SDL_BUTTON_X2 ? 4 : -1;
      if (b >= 0) {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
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
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives the place as a fraction of the window; the window also turns the touch into
      // the primary button, so only the long touch is ours.
      int w = 0, h = 0;
      SDL_GetWindowSize(in.window, &w, &h);
      const FingerPhase phase = e.type == SDL_FINGERDOWN   ? FingerPhase::Down
                                : e.type == SDL_FINGERUP ? FingerPhase::Up
                                                         : FingerPhase::Motion;
      in.finger(phase, static_cast<std::int64_t>(e.tfinger.fingerId),
                Vec2(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)));
      return true;
    }
    case SDL_DROPFILE:
      if (e.drop.file) {
        s.dropped_files.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) s.pointer.reset();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) s.focused = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.focused = false;
      return true;
    default:
      return e.type != in.wake_event;
  }
}

void update_viewport(Inner& in) {
  int x, y, w, h, dw, dh;
  SDL_GetWindowPosition(in.window, &x, &y);
  SDL_GetWindowSize(in.window, &w, &h);
  SDL_GL_GetDrawableSize(in.window, &dw, &dh);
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
  in.ppp = w > 0 ? static_cast<float>(dw) / w : 1.0f;
  if (!(in.ppp > 0)) in.ppp = 1;
  v.pixels_per_point = in.ppp;
}

// Applies queued viewport commands; true when one asks to close.
bool apply_commands(Inner& in) {
  bool close = false;
  for (const auto& c : in.commands) {
    switch (c.kind) {
      case ViewportCommand::Kind::Close: close = true; break;
      case ViewportCommand::Kind::Maximized:
        c.flag ? SDL_MaximizeWindow(in.window) : SDL_RestoreWindow(in.window);
        break;
      case ViewportCommand::Kind::Minimized:
        c.flag ? SDL_MinimizeWindow(in.window) : SDL_RestoreWindow(in.window);
        break;
      case ViewportCommand::Kind::Fullscreen:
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

// Draws ImGui's lists with the fixed pipeline: client-side arrays, the vertex colour times the
// texel (an alpha texture keeps the colour), each list's clip rectangles as scissors. Every
// command starts from its own first vertex, so a list past 65,536 vertices draws whole.
void draw_fixed(const ImDrawData* d) {
  const ImVec2 scale = d->FramebufferScale;
  const int fb_w = static_cast<int>(d->DisplaySize.x * scale.x);
  const int fb_h = static_cast<int>(d->DisplaySize.y * scale.y);
  if (fb_w <= 0 || fb_h <= 0) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glViewport(0, 0, fb_w, fb_h);
  const ImVec2 at = d->DisplayPos;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(at.x, at.x + d->DisplaySize.x, at.y + d->DisplaySize.y, at.y, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* list = d->CmdLists[n];
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback) {
        if (c.UserCallback != ImDrawCallback_ResetRenderState) c.UserCallback(list, &c);
        continue;
      }
      const float x0 = (c.ClipRect.x - at.x) * scale.x, y0 = (c.ClipRect.y - at.y) * scale.y;
      const float x1 = (c.ClipRect.z - at.x) * scale.x, y1 = (c.ClipRect.w - at.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      glScissor(static_cast<int>(x0), static_cast<int>(fb_h - y1), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0));
      const ImDrawVert* v = list->VtxBuffer.Data + c.VtxOffset;
      glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), &v->pos);
      glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), &v->uv);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), &v->col);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(c.GetTexID())));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     list->IdxBuffer.Data + c.IdxOffset);
    }
  }
  glDisable(GL_SCISSOR_TEST);  // the next frame's clear is whole
}

// How the frames are drawn on the context made. A compatibility context draws with the fixed
// pipeline, which needs no shader compiler: under a software driver the GLSL compiler and its
// library of built-in functions hold about 6 MiB for the rest of the run, for two small
// shaders that compute what the fixed pipeline computes. ImGui's shader back end serves the
// core contexts, when a driver offers no other.
struct Backend {
  const char* glsl = nullptr;  // none: the fixed pipeline
  void init() const {
    if (glsl) ImGui_ImplOpenGL3_Init(glsl);
    else ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  }
  void new_frame() const {
    if (glsl) ImGui_ImplOpenGL3_NewFrame();
  }
  void render(ImDrawData* d) const { glsl ? ImGui_ImplOpenGL3_RenderDrawData(d) : draw_fixed(d); }
  void shutdown() const {
    if (glsl) ImGui_ImplOpenGL3_Shutdown();
  }
};

ColorImage read_back(int w, int h) {
  ColorImage img;
  img.width = w;
  img.height = h;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.rgba.resize(raw.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.rgba[static_cast<std::size_t>(y) * w * 4],
                &raw[static_cast<std::size_t>(h - 1 - y) * w * 4], static_cast<std::size_t>(w) * 4);
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

}  // namespace

void name_window_class(const std::string& app_id) {
  // A name set before stays, and then the environment is not touched again.
  setenv("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 0);
}

om::Result<om::Unit, std::string> run_native(const std::string& title, const NativeOptions& opt,
                                             AppCreator creator) {
  if (!opt.app_id.empty()) {
    name_window_class(opt.app_id);
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, opt.active ? "0" : "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Only a real display will do: SDL would otherwise fall back to its off-screen driver and
  // run a window nobody can see.
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return om::err(std::string(kNoDisplayError) + " X11 ou Wayland (" + SDL_GetError() + ")");

  struct Attempt {
    int major, minor, profile;
    const char* glsl;
  } attempts[] = {{2, 1, 0, nullptr},
                  {3, 3, SDL_GL_CONTEXT_PROFILE_CORE, "#version 330 core"},
                  {3, 0, 0, "#version 130"}};
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 SDL_WINDOW_HIDDEN;
  if (opt.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  if (!opt.decorations) flags |= SDL_WINDOW_BORDERLESS;
  // A window placed by the caller (off screen for screenshots) keeps its size; any other opens
  // within the display, whatever size was stored.
  Vec2 size = opt.inner_size;
  SDL_Rect usable{};
  if (!opt.position && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    size = fit_to_display(size, opt.min_inner_size, {static_cast<float>(usable.w), static_cast<float>(usable.h)});
  int px = opt.position ? static_cast<int>(opt.position->x) : SDL_WINDOWPOS_UNDEFINED;
  int py = opt.position ? static_cast<int>(opt.position->y) : SDL_WINDOWPOS_UNDEFINED;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  Backend backend;
  std::string error;
  for (const auto& a : attempts) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    if (a.profile) SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    window = SDL_CreateWindow(title.c_str(), px, py, static_cast<int>(std::clamp(size.x, 1.0f, 16384.0f)),
                              static_cast<int>(std::clamp(size.y, 1.0f, 16384.0f)), flags);
    if (!window) {
      error = SDL_GetError();
      continue;
    }
    gl = SDL_GL_CreateContext(window);
    if (gl) {
      backend.glsl = a.glsl;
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
  if (std::optional<WindowIcon> icon = opt.icon ? opt.icon() : std::nullopt; icon && icon->width > 0) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                        icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
      SDL_SetWindowIcon(window, s);
      SDL_FreeSurface(s);
    }
  }

  auto inner = std::make_shared<Inner>();
  inner->window = window;
  inner->wake_event = SDL_RegisterEvents(1);
  inner->fixed_pipeline = backend.glsl == nullptr;
  inner->setup_imgui();
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  backend.init();
  // ImGui's font atlas goes into our first glyph page. The shader back end makes an RGBA
  // texture of it with its program: that texture becomes the page's, one channel (a quarter of
  // the memory). Neither the atlas's pixels nor the font file it was built from are needed
  // again (nothing rebuilds it).
  if (backend.glsl) {
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    inner->share_atlas(static_cast<TextureId>(reinterpret_cast<intptr_t>(ImGui::GetIO().Fonts->TexID)));
  } else {
    inner->share_atlas();
  }
  Context ctx(inner);
  SDL_ShowWindow(window);
  if (opt.position) SDL_SetWindowPosition(window, px, py);
  update_viewport(*inner);

  CreationContext cc{ctx, reinterpret_cast<const char*>(glGetString(GL_RENDERER))};
  std::unique_ptr<WindowApp> app = creator(cc);

  bool need = true;
  int extra = 0;
  bool quit = false;
  while (!quit && app) {
    SDL_Event e;
    if (!need) {
      std::optional<Clock::time_point> due;
      {
        std::lock_guard<std::mutex> l(inner->repaint_m);
        due = inner->repaint_due;
      }
      if (inner->fonts_due && (!due || *inner->fonts_due < *due)) due = inner->fonts_due;
      int timeout = -1;
      if (due)
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count()));
      inner->waiting = true;
      // What came while the last frame drew is no wait.
      bool got = SDL_PollEvent(&e) != 0;
      if (!got && timeout != 0) {
        inner->waited = true;
        got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
      }
      inner->waiting = false;
      if (got) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
          inner->viewport.close_requested = true;
        if (record(*inner, e)) need = true, extra = 1;
      }
    }
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        inner->viewport.close_requested = true;
      if (record(*inner, e)) need = true, extra = 1;
    }
    {
      std::lock_guard<std::mutex> l(inner->repaint_m);
      if (inner->repaint_due && *inner->repaint_due <= Clock::now()) {
        inner->repaint_due.reset();
        need = true;
      }
    }
    if (inner->viewport.close_requested) need = true;
    if (!need) {
      if (inner->fonts_due && *inner->fonts_due <= Clock::now()) inner->let_go_fonts();
      continue;
    }
    need = false;

    update_viewport(*inner);
    backend.new_frame();
    // ImGui has no crosshair: while the last frame asked for one, the back end leaves the
    // cursor alone and SDL's own is shown.
    const bool crosshair = inner->cursor == CursorIcon::Crosshair;
    if (crosshair) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    else ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplSDL2_NewFrame();
    // The back end has just put the system's pointer in: a fed one stands in for it.
    if (const auto fed = std::exchange(inner->fed_pointer, std::nullopt)) {
      ImGuiIO& io = ImGui::GetIO();
      io.MousePos = fed->at ? iv(*fed->at) : ImVec2(-FLT_MAX, -FLT_MAX);
      io.MouseDown[0] = fed->primary;
      io.MouseDown[1] = fed->secondary;
    }
    if (crosshair) {
      if (!inner->crosshair) inner->crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
      if (inner->crosshair) SDL_SetCursor(inner->crosshair);
      SDL_ShowCursor(SDL_TRUE);
    }
    ImGui::NewFrame();
    inner->frame_started();
    app->raw_input_hook(ctx, inner->input);
    inner->begin_root();
    app->logic(ctx);
    app->ui(ctx);
    ImGui::End();
    ImGui::SetMouseCursor(im_cursor(inner->cursor));
    ImGui::Render();
    inner->upload_atlas();
    int fw, fh;
    SDL_GL_GetDrawableSize(window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    Color cc2 = app->clear_color();
    float ca = cc2.a / 255.0f;
    glClearColor(ca ? cc2.r / 255.0f / ca : 0, ca ? cc2.g / 255.0f / ca : 0,
                 ca ? cc2.b / 255.0f / ca : 0, ca);
    glClear(GL_COLOR_BUFFER_BIT);
    backend.render(ImGui::GetDrawData());
    std::optional<ColorImage> shot;
    if (!inner->screenshots.empty()) shot = read_back(fw, fh);
    SDL_GL_SwapWindow(window);
    inner->frame_done();
    // Once the frame is done, so that what it drew (its texts) is the last finished frame's.
    if (shot) {
      auto shots = std::move(inner->screenshots);
      inner->screenshots.clear();
      for (auto& s : shots) s(*shot);
    }
    if (apply_commands(*inner)) inner->viewport.close_requested = true;
    if (inner->viewport.close_requested && extra == 0) quit = true;
    // ImGui settles hover and focus one frame after the input that changed them.
    if (extra > 0) --extra, need = true;
    if (inner->viewport.close_requested) need = true;
  }
  if (app) app->on_exit();
  app.reset();
  for (auto& [name, t] : inner->textures) inner->delete_texture(t->id);
  inner->textures.clear();
  backend.shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(inner->imgui);
  inner->imgui = nullptr;
  inner->window = nullptr;
  if (inner->crosshair) SDL_FreeCursor(inner->crosshair);
  inner->crosshair = nullptr;
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return om::Unit{};
}

}  // namespace ui
