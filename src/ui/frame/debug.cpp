/*
 * Drives the client from OM_DEBUG_ environment variables, so that a chosen screen can be opened
 * and photographed without input. debug_frame_start handles logging and periodic screenshots,
 * while debug_page opens the requested page, dialog and panel once a user is signed in. debug_page
 * is meant to be called again each frame: a branch whose data has not arrived returns without
 * setting the done flag and is tried again. The two halves meet in the "debug-shot-hold" flag,
 * with which page setup postpones a picture. Their other state is kept in the context's data store
 * under fixed ids.
 */
#include "ui/frame/debug.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/saturate.hpp"
#include "base/applog.hpp"
#include "dj/console/mod.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace ui {
namespace {
constexpr const char* kTarget = "onmira_tavrel::ui";

std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  return buf;
}

// The shortest text that reads back as the same number ("1", "1.25").
std::string shortest(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : num(v);
}

// Prints a rectangle as "Some([x y] - [x y])" with one decimal.
std::string rect_text(const Rect& r) {
  return "Some([" + num(r.min.x) + " " + num(r.min.y) + "] - [" + num(r.max.x) + " " +
         num(r.max.y) + "])";
}

// Only s is lower-cased, so the suffix must be passed in lower case.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         textutil::lower_ascii(s.substr(s.size() - suffix.size())) == suffix;
}

// The name's first entry whose lower-cased name contains the argument.
template <class List, class Name>
auto find_named(const List& list, const std::string& arg, Name name) -> decltype(&list[0]) {
  for (const auto& e : list)
    if (textutil::lower(name(e)).find(arg) != std::string::npos) return &e;
  return nullptr;
}

// The full-screen player of OM_DEBUG_PAGE=fullscreen; false while it must wait.
bool debug_fullscreen(app::App& app) {
  std::vector<std::string> items;
  // OM_DEBUG_FS is a comma-separated list of flags and prefix:value items, such as
  // "q:love,vol:0.1,seek:30,play".
  if (auto fs = env_text("OM_DEBUG_FS"))
    for (auto it : textutil::split(*fs, ',')) items.emplace_back(it);
  auto listed = [&](std::string_view o) {
    for (const auto& i : items)
      if (i == o) return true;
    return false;
  };
  auto rest_of = [&](std::string_view prefix) -> std::optional<std::string> {
    for (const auto& i : items)
      if (i.size() >= prefix.size() && i.starts_with(prefix)) return i.substr(prefix.size());
    return std::nullopt;
  };
  // An item whose number cannot be read is passed over, and a later one with the same prefix can
  // still count.
  auto number_after = [&](std::string_view prefix) -> std::optional<double> {
    for (const auto& i : items)
      if (i.starts_with(prefix))
        if (auto v = textutil::parse_number(std::string_view(i).substr(prefix.size()))) return v;
    return std::nullopt;
  };

  if (auto q = rest_of("q:")) {
    std::string query = textutil::lower(*q);
    const models::Track* hit = find_named(app.library.liked, query, [](const models::Track& t) { return t.title; });
    // The liked titles may not have loaded yet; returning false makes debug_page try again next
    // frame.
    if (!hit) return false;
    std::vector<models::Track> list{*hit};
    // One other liked title follows the hit, so the queue has a next track when there is one to
    // add.
    for (const auto& t : app.library.liked)
      if (t.id != hit->id) {
        list.push_back(t);
        break;
      }
    app.play_list(std::move(list), 0);
  } else if (!app.current()) {
    return false;
  }

  using O = app::FullscreenOption;
  app.set_fullscreen_option(O::Screen, false);
  app.set_fullscreen_option(O::Compact, listed("compact"));
  app.set_fullscreen_option(O::Swap, listed("swap"));
  app.set_fullscreen_option(O::Viz, listed("viz"));
  app.preset_lyrics_tools(listed("tr"), listed("karaoke"));
  // "panel" shows the track in the right column instead of the full-screen view.
  app.chrome.fullscreen = !listed("panel");
  if (listed("panel")) app.chrome.right_panel = app::RightPanel::NowPlaying;

  double vol = number_after("vol:").value_or(0.03);
  // clamp would pass NaN through to the engine, since comparisons with it are false.
  if (std::isnan(vol)) vol = 0;
  if (app.engine) {
    app.engine->set_volume(static_cast<float>(std::clamp(vol, 0.0, 1.0)));
    if (auto s = number_after("seek:")) app.engine->seek(*s);
    // Toggles only when the state differs from the one asked for: paused with "play" listed, or
    // playing without it.
    if (app.engine->paused() == listed("play")) app.toggle_play();
  }
  return true;
}

// The page of a kind:argument value; absent while nothing matches yet.
std::optional<app::Page> debug_page_kind(app::App& app, std::string_view kind, std::string arg) {
  if (kind == "artist") {
    auto* a = find_named(app.library.pinned_artists, arg, [](const models::ArtistResult& x) { return x.name; });
    if (a) return app::Page::artist(a->artistId);
    return std::nullopt;
  }
  if (kind == "playlist") {
    auto* p = find_named(app.library.playlists, arg, [](const models::Playlist& x) { return x.name; });
    if (p) return app::Page::playlist(p->id);
    return std::nullopt;
  }
  if (kind == "smart") {
    auto* s = find_named(app.library.smart_playlists, arg, [](const models::SmartPlaylist& x) { return x.name; });
    if (s) return app::Page::smart(s->id);
    return std::nullopt;
  }
  if (kind == "profile") return app::Page::profile(arg);
  // radio:{code}: the country's stations once the directory has it.
  if (kind == "radio") {
    // Navigates before the list is there, then reports nothing until it arrives. The page test
    // keeps the repeated calls from navigating again.
    if (!app.navigation.page.is(app::Page::Kind::Radio)) app.navigate(app::Page(app::Page::Kind::Radio));
    const auto* list = app.browsing.radio.countries.value();
    if (!list) return std::nullopt;
    // An unknown code still opens the radio page, just without a country selected.
    for (const auto& c : *list)
      if (textutil::lower(c.code) == arg) app.select_radio_country(c);
    return app::Page(app::Page::Kind::Radio);
  }
  // podcast:{n}: the n-th popular show opened.
  if (kind == "podcast") {
    if (!app.navigation.page.is(app::Page::Kind::Podcasts)) app.navigate(app::Page(app::Page::Kind::Podcasts));
    const auto* list = app.browsing.podcasts.popular.value();
    if (!list) return std::nullopt;
    // Unreadable text counts as 0, the first show; an index past the end leaves the plain podcast
    // page.
    const std::size_t n = textutil::parse_u64(arg).value_or(0);
    if (n < list->size()) app.open_podcast((*list)[n]);
    return app::Page(app::Page::Kind::Podcasts);
  }
  if (kind == "top50") return app::Page(app::Page::Kind::Top50);
  if (kind == "mix") return app::Page::mix(arg);
  if (kind == "shared") return app::Page::shared(arg);
  // The argument is ignored here: the album is that of the first liked title with a non-empty
  // album id.
  if (kind == "album") {
    for (const auto& t : app.library.liked)
      if (t.albumId && !t.albumId->empty()) return app::Page::album(*t.albumId);
    return std::nullopt;
  }
  return app::Page::home();
}

}  // namespace

// A variable set to nothing gives an empty string, not an absent value, so a test on the optional
// alone counts it as set. Text that is not valid UTF-8 counts as unset.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !textutil::valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// True for any value, including an empty one or one that env_text refuses.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

std::string viewport_line(const ViewportInfo& vp, float ppp) {
  return "[vp] inner=" + rect_text(vp.inner_rect) + " outer=" + rect_text(vp.outer_rect) +
         " ppp=" + shortest(ppp) + " max=Some(" + (vp.maximized ? "true" : "false") + ")\n";
}

void debug_frame_start(Context& ctx) {
  if (env_text("OM_DEBUG_LOG")) {
    bool& ready = ctx.data<bool>(Id::of("dbg-vp"), false);
    // The first frame only arms the log and asks for another; viewport lines are written from the
    // second frame on.
    if (!ready) {
      ready = true;
      ctx.request_repaint();
    } else {
      std::string line = viewport_line(ctx.viewport(), ctx.pixels_per_point());
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
  // Page flipping turns the screenshots off.
  if (env_set("OM_DEBUG_FLIP")) return;
  const char* shot = std::getenv("OM_DEBUG_SHOT");
  if (!shot) return;
  const double now = ctx.input().time;
  const Id id = Id::of("debug-shot");
  const double last = ctx.data_get<double>(id).value_or(0.0);
  // Text recording has to be on while a frame is drawn for its texts to be written next to the
  // picture.
  ctx.record_texts(true);
  bool& held = ctx.data<bool>(Id::of("debug-shot-hold"), false);
  const bool hold = held;
  // The hold is cleared as it is read, so it covers one check only and must be raised again in
  // each frame that still waits.
  held = false;
  // With no earlier shot the last time counts as 0, so the first picture comes once the clock
  // passes 2 s, and later ones more than 2 s apart.
  if (now - last > 2.0 && !hold) {
    ctx.data_set<double>(id, now);
    ctx.request_screenshot(debug_screenshot(shot, ctx));
  }
  // An idle interface would draw no frames, and the timer above is checked only when one is drawn.
  ctx.request_repaint_after(0.5);
}

void hold_debug_shot(const Context& ctx) { ctx.data_set<bool>(Id::of("debug-shot-hold"), true); }

// Returns the callback that receives the finished picture. It owns its path and context, since it
// is called after debug_frame_start has moved on.
std::function<void(ColorImage)> debug_screenshot(std::string path, Context texts_of) {
  return [path = std::move(path), texts_of](ColorImage img) {
    if (img.width <= 0 || img.height <= 0) return;
    const auto w = static_cast<std::uint64_t>(img.width), h = static_cast<std::uint64_t>(img.height);
    // Dividing instead of multiplying keeps the size test itself from overflowing; h is known to
    // be above zero here. A 1920 by 1080 picture needs 8,294,400 bytes.
    if (w > std::numeric_limits<std::uint64_t>::max() / 4 / h) return;
    if (img.rgba.size() < w * 4 * h) return;
    // PNG is the one format the toolkit writes; any other extension writes nothing.
    if (!ends_with_ci(path, ".png")) return;
    if (texts_of.valid()) {
      std::string lines;
      for (const DrawnText& t : texts_of.drawn_texts()) {
        char box[96];
        std::snprintf(box, sizeof box, "%.1f %.1f %.1f %.1f ", t.shown.min.x, t.shown.min.y,
                      t.shown.max.x, t.shown.max.y);
        lines += box;
        // Line breaks become spaces so that each drawn text stays on one line after its four
        // coordinates.
        for (char c : t.text) lines += (c == '\n' || c == '\r') ? ' ' : c;
        lines += '\n';
      }
      (void)platform::write_atomic(path.substr(0, path.size() - 4) + ".txt", lines);
    }
    (void)save_png(path, img);
  };
}

// Resolves a plain page name. An unknown name opens the home page, and "profile" means the
// signed-in user's own.
app::Page debug_page_named(std::string_view name, std::string_view user_id) {
  using K = app::Page::Kind;
  static const std::pair<const char*, K> table[] = {
      {"search", K::Search}, {"library", K::Library}, {"liked", K::Liked},
      {"radio", K::Radio},   {"podcasts", K::Podcasts}, {"shop", K::Shop},
      {"stats", K::Stats},   {"friends", K::Friends},   {"settings", K::Settings},
      {"support", K::Support}, {"admin", K::Admin}};
  if (name == "profile") return app::Page::profile(std::string(user_id));
  for (const auto& [n, k] : table)
    if (name == n) return app::Page(k);
  return app::Page::home();
}

// Accepts only a finite period above zero, because it is used as a divisor and in fmod.
std::optional<double> flip_period(std::string_view text) {
  auto p = textutil::parse_number(text);
  if (!p || !std::isfinite(*p) || *p <= 0) return std::nullopt;
  return p;
}

// Odd periods show the settings, even ones the home page. With a period of 5, t = 7 is in period 1
// and shows settings; t = 12 is in period 2 and shows home.
bool flip_shows_settings(double t, double period) {
  return om::saturate_u64(t / period) % 2 == 1;
}

// An unset variable leaves the panels alone, while an unrecognised value closes both. The right
// column and the social panel are not opened together.
void debug_panel(app::App& app) {
  auto v = env_text("OM_DEBUG_PANEL");
  if (!v) return;
  if (*v == "queue" || *v == "now" || *v == "devices") {
    app.chrome.right_panel = *v == "queue" ? app::RightPanel::Queue : *v == "now" ? app::RightPanel::NowPlaying : app::RightPanel::Devices;
    app.chrome.social_panel = false;
  } else if (*v == "social") {
    app.chrome.social_panel = true;
    app.chrome.right_panel = app::RightPanel::Closed;
  } else {
    app.chrome.right_panel = app::RightPanel::Closed;
    app.chrome.social_panel = false;
  }
}

namespace {

// OM_DEBUG_IMPORT: the settings page's import card through its own actions: "list" links
// Spotify and lists its playlists, "run" then imports all of them, "wait" waits for the
// user's authorisation. OM_DEBUG_DIALOG=repair-undo offers the undo of a repair just made.
void debug_library_tools(app::App& app, Context& ctx) {
  // The flag is set on the first call whatever the dialog variable says, so the undo is offered at
  // most once.
  bool& undo = ctx.data<bool>(Id::of("debug-repair-undo"), false);
  if (!undo && env_text("OM_DEBUG_DIALOG") == "repair-undo") app.preset_repair_undo();
  undo = true;
  auto v = env_text("OM_DEBUG_IMPORT");
  if (!v) return;
  // Step 0 has not started, 1 has asked for the connection, 2 has nothing further to launch. Being
  // kept in the context, it makes each action run once although this function is called every
  // frame.
  int& step = ctx.data<int>(Id::of("debug-import"), 0);
  if (step == 0 && *v == "wait") {
    app.preset_platform_wait(imports::ImportPlatform::Spotify);
    step = 2;
  } else if (step == 0) {
    app.connect_platform(imports::ImportPlatform::Spotify);
    // "run" stays at this step until the playlists are listed, and only then starts the import.
    step = 1;
  } else if (step == 1 && *v == "run" && app.transfers.imports.platform_import && app.transfers.imports.platform_import->playlists) {
    app.start_platform_import();
    step = 2;
  }
  // The pictures wait for the state asked for: the playlists listed, or the import's first
  // events applied. On a slow machine the replies come later than the first pictures would.
  // A service that never answers is shot as it is after 15 s.
  const bool listed = app.transfers.imports.platform_import && app.transfers.imports.platform_import->playlists;
  const bool running = step == 2 && !(app.transfers.imports.import_progress && app.transfers.imports.import_progress->progress == 0);
  const bool reached = *v == "wait" || (*v == "list" ? listed : running);
  if (!reached && ctx.input().time < 15) {
    // Renewed on each waiting frame, since debug_frame_start clears it; the short repaint delay
    // keeps those frames coming.
    hold_debug_shot(ctx);
    ctx.request_repaint_after(0.1);
  }
}

}  // namespace

void debug_page(app::App& app, Context& ctx) {
  auto value = env_text("OM_DEBUG_PAGE");
  // Without OM_DEBUG_PAGE nothing below runs, including the import, glass and flip settings.
  if (!value || !app.login.user) return;
  debug_library_tools(app, ctx);

  // A usable flip period takes over the whole function, and an unusable one falls through to the
  // normal page handling.
  if (auto flip = env_text("OM_DEBUG_FLIP")) {
    if (auto p = flip_period(*flip)) {
      const double t = ctx.input().time;
      const bool settings = flip_shows_settings(t, *p);
      const auto target = settings ? app::Page::Kind::Settings : app::Page::Kind::Home;
      if (!app.navigation.page.is(target)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", t);
        applog::info(kTarget, applog::fill("Bascule de page à {}", {buf}));
        app.navigate(app::Page(target));
      }
      // Wakes just after the next switch: with a period of 5 at t = 12 that is 5 - 2 + 0.01 = 3.01
      // s.
      ctx.request_repaint_after(*p - std::fmod(t, *p) + 0.01);
      return;
    }
  }

  if (auto glass = env_text("OM_DEBUG_GLASS"); glass && !app.appearance.glass.on) app.preset_glass(*glass);

  const Id done_id = Id::of("debug-page-done");
  // Everything below is one-time work. A branch that has to wait returns before mark_done.
  if (ctx.data_get<bool>(done_id).value_or(false)) return;
  auto mark_done = [&] { ctx.data_set<bool>(done_id, true); };
  const std::string& v = *value;

  if (v == "dj") {
    // Each of the two decks gets its own liked title, so two must have loaded.
    if (app.library.liked.size() < 2) return;
    mark_done();
    app.open_dj();
    if (app.dj) {
      app.dj->browser.source = "liked";
      app.dj->load_track(0, app.library.liked[0], app.api);
      app.dj->load_track(1, app.library.liked[1], app.api);
    }
    return;
  }
  // The shop's try-on bar and decoration dialog, on the first catalogue item of their kind.
  if (v == "shop" && env_text("OM_DEBUG_DIALOG")) {
    const std::string d = *env_text("OM_DEBUG_DIALOG");
    if (!app.navigation.page.is(app::Page::Kind::Shop)) app.navigate(app::Page(app::Page::Kind::Shop));
    if (!app.shop.catalogue) return;
    const bool theme = d == "theme-bar";
    for (const models::ShopItem& it : (*app.shop.catalogue)->items)
      if ((it.type == "theme") == theme && (theme || it.type == d)) {
        app.preview_item(it, false);
        break;
      }
    mark_done();
    return;
  }
  if (v == "inventory" || v == "pass" || v == "rank" || v == "seasons") {
    mark_done();
    app.navigate(app::Page(app::Page::Kind::Shop));
    using app::ShopTab;
    app.set_shop_tab(v == "inventory" ? ShopTab::Inventory
                     : v == "pass"    ? ShopTab::Pass
                     : v == "rank"    ? ShopTab::Ranking
                                      : ShopTab::Seasons);
    return;
  }
  if (v == "fullscreen") {
    if (debug_fullscreen(app)) mark_done();
    return;
  }
  // Must come before the general colon branch, where "search" is not a known kind and would open
  // the home page.
  if (v.starts_with("search:")) {
    // search:{tab}:{query}: the search page on that tab, searched at once; it waits up to 3 s
    // for the liked titles so that the library hits show.
    if (app.library.liked.empty() && ctx.input().time < 3) return;
    const std::string_view rest = std::string_view(v).substr(7);
    const auto colon = rest.find(':');
    // "search:2:abc" gives tab 2 and the query "abc". A number past the last tab is capped to it,
    // unreadable text gives tab 0, and without a second colon the query is empty.
    const auto tab = static_cast<app::SearchTab>(std::min<std::uint64_t>(
        textutil::parse_u64(rest.substr(0, colon)).value_or(0), static_cast<std::uint64_t>(app::SearchTab::Profiles)));
    mark_done();
    app.search_now(colon == std::string_view::npos ? std::string() : std::string(rest.substr(colon + 1)), tab);
    debug_panel(app);
    return;
  }
  if (auto colon = v.find(':'); colon != std::string::npos) {
    // Splits at the first colon, so the argument may contain more of them. It is lower-cased
    // because the name searches compare against lower-cased names.
    auto target = debug_page_kind(app, std::string_view(v).substr(0, colon),
                                  textutil::lower(std::string_view(v).substr(colon + 1)));
    if (!target) return;
    mark_done();
    app.navigate(*target);
    if (auto d = env_text("OM_DEBUG_DIALOG")) {
      // These two dialogs are available only with a kind:argument page, and each needs at least
      // one entry to act on.
      if (*d == "delete" && !app.library.playlists.empty()) app.dialogs.delete_playlist = app::DeletePlaylist{app.library.playlists.front()};
      if (*d == "pick" && !app.library.liked.empty()) app.dialogs.playlist_picker = app::PlaylistPicker{app.library.liked.front()};
    }
    debug_panel(app);
    return;
  }

  app.navigate(debug_page_named(v, app.login.user->id));
  if (env_text("OM_DEBUG_DIALOG") == "month-recap") app.open_month_recap(std::nullopt);
  // Zero is a valid slide; text that is not a number skips the recap altogether. The slide is set
  // after opening, and only if a yearly recap is then present.
  if (auto recap = env_text("OM_DEBUG_RECAP"); recap && textutil::parse_u64(*recap)) {
    app.open_recap(2026);
    if (app.recaps.year) app.recaps.year->slide = static_cast<std::size_t>(*textutil::parse_u64(*recap));
  }
  if (env_set("OM_DEBUG_REPAIR")) {
    app.open_repair();
  }
  // The TV pairing dialog, empty or after a code it refuses.
  if (auto d = env_text("OM_DEBUG_DIALOG"); d && (*d == "tv" || *d == "tv-error")) {
    app.dialogs.tv_pairing = devices::TvPairing{*d == "tv" ? "" : "ab-12", ""};
    if (*d == "tv-error") app.pair_tv();
  }
  // The account modals: a dialog of each kind, the legal pages, the downloads, the upload form.
  if (auto d = env_text("OM_DEBUG_DIALOG")) {
    if (*d == "account-password") app.open_dialog(::account::ChangePassword{});
    if (*d == "account-email") app.open_dialog(::account::ChangeEmail{});
    if (*d == "account-delete") app.open_dialog(::account::DeleteAccount{});
    if (*d == "account-revoke") app.open_dialog(::account::RevokeOtherSessions{});
    if (*d == "legal") app.open_legal("Conditions d'utilisation", "/tos");
    if (*d == "downloads") app.open_downloads();
    if (*d == "upload") app.open_local_form(std::nullopt);
  }
  // Applied last, so the panel choice overrides what the steps above did to the panels.
  debug_panel(app);
  mark_done();
}

}  // namespace ui
