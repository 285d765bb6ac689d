// Pages, their history and what loading each one starts.
#include "app/page.hpp"

#include <cstdio>

#include "app.hpp"

namespace app {

namespace {

constexpr const char* kNames[] = {
    "Home",     "Search",  "Library",    "Liked", "Playlist", "Smart",   "Album",    "Artist",
    "Mix",      "Top50",   "Recent",     "Discover", "Shared", "TrackRadio", "Radio", "Podcasts",
    "Shop",     "Stats",   "Friends",    "Profile", "Settings", "Support", "Admin",
};

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes come out as U+FFFD.
char32_t next_cp(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

Page::Page(Kind kind, std::string id) : kind_(kind) {
  if (carries_id(kind)) id_ = std::move(id);
}

bool Page::carries_id(Kind k) {
  switch (k) {
    case Kind::Playlist:
    case Kind::Smart:
    case Kind::Album:
    case Kind::Artist:
    case Kind::Mix:
    case Kind::Shared:
    case Kind::TrackRadio:
    case Kind::Profile:
      return true;
    default:
      return false;
  }
}

const char* Page::name(Kind k) { return kNames[static_cast<std::size_t>(k)]; }

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = next_cp(text, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == 0xFFFD) {
      out += "\xEF\xBF\xBD";  // also stands for a byte that is not UTF-8
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string Page::debug() const {
  std::string out = name(kind_);
  if (carries_id(kind_)) out += "(" + debug_quoted(id_) + ")";
  return out;
}

void App::navigate(Page target) {
  if (target == page) return;
  if (history.size() >= kHistoryMax) history.erase(history.begin(), history.end() - (kHistoryMax - 1));
  history.push_back(std::move(page));
  page = std::move(target);
  forward.clear();
  load_page(page);
}

void App::back() {
  if (history.empty()) return;
  Page prev = std::move(history.back());
  history.pop_back();
  forward.push_back(std::move(page));
  page = std::move(prev);
  load_page(page);
}

void App::go_forward() {
  if (forward.empty()) return;
  Page next = std::move(forward.back());
  forward.pop_back();
  history.push_back(std::move(page));
  page = std::move(next);
  load_page(page);
}

void App::load_page(const Page& target) {
  // The lists of the new page start unfiltered.
  list_filter = {};
  if (target.kind() == Page::Kind::Settings) load_settings_extras();
}

}  // namespace app
