#pragma once
// The page shown in the main area, with the identifier eight of the pages carry.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

class Page {
 public:
  enum class Kind : std::uint8_t {
    Home,
    Search,
    Library,
    Liked,
    Playlist,
    Smart,
    Album,
    Artist,
    Mix,
    Top50,
    Recent,
    Discover,
    Shared,
    TrackRadio,
    Radio,
    Podcasts,
    Shop,
    Stats,
    Friends,
    Profile,
    Settings,
    Support,
    Admin,
  };

  Page() = default;
  // The identifier is kept only for the kinds that carry one.
  Page(Kind kind, std::string id = {});

  static Page home() { return Page(Kind::Home); }
  static Page playlist(std::string id) { return Page(Kind::Playlist, std::move(id)); }
  static Page smart(std::string id) { return Page(Kind::Smart, std::move(id)); }
  static Page album(std::string id) { return Page(Kind::Album, std::move(id)); }
  static Page artist(std::string id) { return Page(Kind::Artist, std::move(id)); }
  static Page mix(std::string id) { return Page(Kind::Mix, std::move(id)); }
  static Page shared(std::string code) { return Page(Kind::Shared, std::move(code)); }
  static Page track_radio(std::string id) { return Page(Kind::TrackRadio, std::move(id)); }
  static Page profile(std::string user) { return Page(Kind::Profile, std::move(user)); }

  static bool carries_id(Kind kind);
  static const char* name(Kind kind);

  Kind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool is(Kind k) const { return kind_ == k; }
  bool operator==(const Page&) const = default;

  // The variant name, and for the kinds with an identifier the identifier quoted with the
  // escapes of a text's debug form: Profile("a\"b"). The list views key their cached orders
  // by it.
  std::string debug() const;

 private:
  Kind kind_ = Kind::Home;
  std::string id_;
};

// A text in double quotes with backslash escapes for quotes, backslashes and control
// characters.
std::string debug_quoted(std::string_view text);

}  // namespace app
