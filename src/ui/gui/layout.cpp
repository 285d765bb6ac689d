// The Ui: allocating space, interactions, child regions, tooltips, context menus and text
// fields.
#include "ui/gui.hpp"
#include "ui/gui/internal.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

namespace ui {

// ---------------------------------------------------------------------------------------------
// Ui

Context Painter::ctx() const { return Context(in_->shared_from_this()); }
Context Ui::ctx() const { return Context(in_->shared_from_this()); }

Ui::Ui(Context& ctx, Id id, Rect max_rect, Painter painter)
    : in_(&ctx.inner()), id_(id), max_rect_(max_rect), painter_(painter), cursor_(max_rect.min) {}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
  float avail = available_width();
  float x = cursor_.x;
  if (align_ == Align::Center) x += (avail - size.x) / 2;
  else if (align_ == Align::Max) x += avail - size.x;
  Rect r = Rect::from_min_size({x, cursor_.y}, size);
  cursor_.y += size.y + spacing_;
  used_w_ = std::max(used_w_, r.max.x - max_rect_.min.x);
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
  Rect clip = painter_.clip_rect().intersect(r);
  resp.contains_pointer = clip.is_positive() && clip.contains(vv(io.MousePos));
  if (!clip.is_positive() || !enabled_) return resp;
  if (in_->headless) {
    in_->widget_added({id, clip, sense != Sense::Hover, layer_of(ImGui::GetCurrentWindowRead()), {}});
  }
  ImGuiID iid = im_id(id);
  ImRect bb(iv(clip.min), iv(clip.max));
  ImGui::PushClipRect(iv(clip.min), iv(clip.max), true);
  // Kept alive every frame it is drawn: the toolkit otherwise drops an item held since an
  // earlier frame, ending a drag on its second frame.
  ImGui::KeepAliveID(iid);
  if (ImGui::ItemAdd(bb, iid)) {
    if (sense == Sense::Hover) {
      resp.hovered = ImGui::ItemHoverable(bb, iid);
    } else {
      bool hovered = false, held = false;
      bool pressed = ImGui::ButtonBehavior(
          bb, iid, &hovered, &held,
          ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
              ImGuiButtonFlags_PressedOnClickRelease);
      resp.hovered = hovered;
      resp.is_pointer_button_down_on = held;
      if (pressed) {
        if (io.MouseReleased[1]) resp.secondary_clicked = true;
        else resp.clicked = true;
      }
      if (in_->long_touch && hovered && clip.contains(*in_->long_touch)) resp.secondary_clicked = true;
      // The second press of a double click may land while the popup the first click opened
      // still blocks hovering: it counts all the same.
      resp.double_clicked = io.MouseDoubleClicked[0] &&
                            (hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup));
      if (sense == Sense::Drag || sense == Sense::ClickAndDrag) {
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

void Ui::beneath(UiFn content, FnRef<void(const Painter&)> under) {
  Beneath split(painter_.list_);
  content(*this);
  split.under();
  under(painter_);
}

Ui Ui::child(Rect r, std::string_view salt) const {
  Context cx = ctx();
  Ui c(cx, id_.with(salt), r, painter_.with_clip_rect(r));
  c.enabled_ = enabled_;
  c.scroll_style_ = scroll_style_;
  return c;
}

namespace {
// A region that scrolls neither way still takes the pointer, and with it the wheel, which
// ImGui then hands up to the root, where nothing scrolls: a turn over a grab handle laid over
// a page would be lost. It goes on to the window beneath the pointer instead, climbing to
// the first one that scrolls by the wheel, by ImGui's own step. True when one was scrolled.
bool pass_wheel_on(ImGuiWindow* self) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  const ImGuiWindow* target = g.WheelingWindow ? g.WheelingWindow : g.HoveredWindow;
  if (target != self || io.MouseWheel == 0 || io.KeyCtrl || io.KeyShift) return false;
  // Windows are kept in display order, the front last: those before this one lie beneath it.
  int i = g.Windows.index_from_ptr(g.Windows.find(self));
  for (--i; i >= 0; --i) {
    ImGuiWindow* w = g.Windows[i];
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (!w->OuterRectClipped.Contains(io.MousePos)) continue;
    while ((w->Flags & ImGuiWindowFlags_ChildWindow) &&
           (w->ScrollMax.y == 0.0f || (w->Flags & ImGuiWindowFlags_NoScrollWithMouse)))
      w = w->ParentWindow;
    if (w->Flags & ImGuiWindowFlags_NoScrollWithMouse) return false;
    const float step = std::floor(std::min(5 * w->CalcFontSize(), w->InnerRect.GetHeight() * 0.67f));
    ImGui::SetScrollY(w, w->Scroll.y - io.MouseWheel * step);
    return true;
  }
  return false;
}
}  // namespace

Vec2 Ui::scroll_area(Rect r, std::string_view salt, UiFn content,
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
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, ss.width + 2 * ss.inner_margin);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, ss.corner_radius);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, v4(ss.background));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, v4(ss.handle));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, v4(ss.handle_hovered));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, v4(ss.handle_hovered));
  ImGui::BeginChild(im_id(id), iv(r.size()), false, flags);
  ImGuiWindow* const self = ImGui::GetCurrentWindow();
  if (set_offset_y) ImGui::SetScrollY(*set_offset_y);
  Vec2 off{ImGui::GetScrollX(), ImGui::GetScrollY()};
  Rect inner(r.min - off, {r.max.x - off.x - (vertical ? ImGui::GetStyle().ScrollbarSize : 0),
                           INFINITY});
  Context cx = ctx();
  Ui ui(cx, id, inner, Painter(in_, ImGui::GetWindowDrawList(), painter_.clip_rect().intersect(r)));
  ui.scroll_style_ = scroll_style_;
  content(ui);
  ImGui::SetCursorScreenPos(iv(inner.min));
  ImGui::Dummy(ImVec2(std::max({1.0f, inner.width(), ui.used_width()}),
                      std::max(1.0f, ui.cursor().y - inner.min.y)));
  off = {ImGui::GetScrollX(), ImGui::GetScrollY()};
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  if (!vertical && !horizontal && pass_wheel_on(self)) cx.request_repaint();
  return off;
}

namespace {
// Draws the body of a popup window inside its frame: the frame goes below the content, which
// is drawn first to learn its size. Returns the framed size, known even in the first frame.
Vec2 framed_popup(Context& cx, Inner* in, Id id, Vec2 pos, const PopupFrame& frame,
                  UiFn body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Beneath beneath(dl);
  const Margin& m = frame.inner_margin;
  Vec2 origin(pos.x + m.left, pos.y + m.top);
  Rect screen(Vec2(0, 0), vv(ImGui::GetIO().DisplaySize));
  Ui ui(cx, id, Rect(origin, {INFINITY, INFINITY}), Painter(in, dl, screen));
  float& width = cx.data<float>(id.with("popup-w"), 0.0f);
  ui = Ui(cx, id, Rect(origin, {origin.x + std::max(width, 1.0f), INFINITY}), Painter(in, dl, screen));
  body(ui);
  float content_w = std::max(ui.used_width(), 1.0f);
  float content_h = std::max(ui.cursor().y - origin.y, 1.0f);
  width = content_w;
  Rect outer(pos, {origin.x + content_w + m.right, origin.y + content_h + m.bottom});
  beneath.under();
  Painter bg(in, dl, screen);
  bg.shadow(outer, frame.corner_radius, frame.shadow);
  bg.rect(outer, frame.corner_radius, frame.fill, frame.stroke);
  ImGui::SetCursorScreenPos(iv(pos));
  ImGui::Dummy(iv(outer.size()));
  return outer.size();
}

// Begins a popup window. ImGui hides an auto-sized window in the frame it appears in, and the
// size it learns there places it in the next: both ask for that next frame, so a menu shows on
// the click that opens it rather than on the pointer's next move.
bool begin_popup(Context& cx, ImGuiID iid, ImGuiWindowFlags flags) {
  if (!ImGui::BeginPopupEx(iid, flags)) return false;
  raise_popup();
  if (ImGui::IsWindowAppearing()) cx.request_repaint();
  return true;
}

ImGuiWindowFlags popup_flags() {
  return ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
         ImGuiWindowFlags_NoMove;
}

// Keeps a popup of this size inside the screen. One that would pass the bottom goes up until
// its bottom edge meets `flip_bottom` (the top of the field that opened it, so a list never
// hides its own field); with no room up there either, it stands on the screen's bottom edge.
Vec2 fit(Vec2 pos, Vec2 size, Rect screen, std::optional<float> flip_bottom = std::nullopt) {
  if (pos.x + size.x > screen.max.x) pos.x = std::max(screen.min.x, screen.max.x - size.x);
  if (pos.y + size.y > screen.max.y) {
    const float above = flip_bottom.value_or(pos.y) - size.y;
    pos.y = above >= screen.min.y ? above : std::max(screen.min.y, screen.max.y - size.y);
  }
  return pos;
}
}  // namespace

void Ui::tooltip(const Response& r, std::string_view text) {
  if (!r.hovered || text.empty()) return;
  Context cx = ctx();
  const Style& st = cx.style();
  FontId font = st.text_style(TextStyle::Body);
  Color fg = st.visuals.text_color();
  // A tooltip's line feeds are its lines (a failure and what to do about it).
  LayoutJob job;
  job.text = std::string(text);
  job.font = font;
  job.color = fg;
  job.break_on_newline = true;
  auto g = cx.layout(std::move(job));
  Vec2 at = cx.input().pointer.value_or(r.rect.max) + Vec2(12, 16);
  Rect box = Rect::from_min_size(at, g->size() + Vec2(12, 8));
  box = Rect::from_min_size(fit(box.min, box.size(), cx.screen_rect()), box.size());
  Painter p = cx.layer_painter(Layer::Foreground);
  p.rect(box, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
  p.galley(box.min + Vec2(6, 4), g, fg);
}

bool Ui::context_menu(const Response& r, const PopupFrame& frame, UiFn body) {
  Context cx = ctx();
  Id pid = r.id.with("ctx-menu");
  ImGuiID iid = im_id(pid);
  Vec2& anchor = cx.data<Vec2>(pid.with("at"), Vec2{});
  if (r.secondary_clicked) {
    anchor = cx.input().pointer.value_or(r.rect.min);
    ImGui::OpenPopupEx(iid);
  } else if (r.clicked && ImGui::IsPopupOpen(iid, 0)) {
    ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
  }
  if (!ImGui::IsPopupOpen(iid, 0)) return false;
  Vec2 size = cx.data<Vec2>(pid.with("size"), Vec2{});
  ImGui::SetNextWindowPos(iv(fit(anchor, size, cx.screen_rect())));
  if (!begin_popup(cx, iid, popup_flags())) return false;
  framed_popup(cx, in_, pid, vv(ImGui::GetWindowPos()), frame, body);
  const Vec2 drawn = vv(ImGui::GetWindowSize());
  if (drawn.x != size.x || drawn.y != size.y) cx.request_repaint();
  cx.data_set<Vec2>(pid.with("size"), drawn);
  ImGui::EndPopup();
  return true;
}

bool Ui::menu_popup(const Response& r, const PopupFrame& frame, UiFn body,
                    const PopupPlace& place) {
  Context cx = ctx();
  Id pid = r.id.with("menu-popup");
  ImGuiID iid = im_id(pid);
  bool open = ImGui::IsPopupOpen(iid, 0);
  if (r.clicked) {
    if (open) ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
    else ImGui::OpenPopupEx(iid);
  }
  if (!ImGui::IsPopupOpen(iid, 0)) return false;
  // The size drawn last frame; a right-aligned popup needs it to find its left edge.
  Vec2 size = cx.data<Vec2>(pid.with("size"), Vec2{});
  Vec2 at{place.right ? r.rect.max.x - size.x : r.rect.min.x, r.rect.max.y + place.gap};
  ImGui::SetNextWindowPos(iv(fit(at, size, cx.screen_rect(), r.rect.min.y - place.gap)));
  if (!begin_popup(cx, iid, popup_flags())) return false;
  const Vec2 drawn = framed_popup(cx, in_, pid, vv(ImGui::GetWindowPos()), frame, body);
  if (drawn.x != size.x || drawn.y != size.y) cx.request_repaint();
  cx.data_set<Vec2>(pid.with("size"), drawn);
  // A click outside closes every popup on its press; one inside closes this one once the body
  // has seen it. The click that opened it is not one of them.
  if (place.close_on_click && !r.clicked && (ImGui::IsMouseReleased(0) || ImGui::IsMouseReleased(1)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return true;
}

bool Ui::color_picker(std::string_view salt, Color& color, float width) {
  const Color straight = color.a == 0 ? Color{0, 0, 0, 255}
                         : color.a == 255 ? color
                                          : Color{static_cast<std::uint8_t>(std::min(255, color.r * 255 / color.a)),
                                                  static_cast<std::uint8_t>(std::min(255, color.g * 255 / color.a)),
                                                  static_cast<std::uint8_t>(std::min(255, color.b * 255 / color.a)), 255};
  float rgb[3] = {straight.r / 255.0f, straight.g / 255.0f, straight.b / 255.0f};
  ImGui::SetCursorScreenPos(iv(cursor_));
  ImGui::PushID(static_cast<int>(im_id(id_.with(salt))));
  ImGui::SetNextItemWidth(width);
  const bool changed = ImGui::ColorPicker3("##colour", rgb,
                                           ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                               ImGuiColorEditFlags_DisplayHex | ImGuiColorEditFlags_NoLabel);
  const Vec2 end = vv(ImGui::GetItemRectMax());
  ImGui::PopID();
  used_w_ = std::max(used_w_, end.x - max_rect_.min.x);
  cursor_.y = end.y + spacing_;
  const Color before = color;
  if (changed) {
    auto ch = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    color = Color{ch(rgb[0]), ch(rgb[1]), ch(rgb[2]), 255};
  }
  return changed && color != before;
}

}  // namespace ui
