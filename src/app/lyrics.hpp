#pragma once
// What the client knows of the current track's lyrics besides drawing them: the per-track
// cache with its follow-up polls while the service is still aligning, and the karaoke and
// translation tools of the track that plays.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/msg.hpp"
#include "service/models.hpp"

namespace app::lyrics {

enum class ToolState : std::uint8_t { Idle = 0, Loading = 1, Ready = 2, Failed = 3 };

// The karaoke and translation state of one track; reset when another track becomes current.
struct LyricsTools {
  std::optional<std::string> track;
  // Untranslated line (words joined by single spaces) → French line.
  std::map<std::string, std::string> translations;
  std::uint32_t translation_retries = 0;
  std::uint32_t karaoke_retries = 0;
  bool translation_unavailable = false;  // for the rest of the run
  bool karaoke_unavailable = false;      // for the rest of the run
  bool instrumental = false;             // the engine plays the instrumental stream
  bool voting = false;
  ToolState translation_state = ToolState::Idle;
  ToolState karaoke_state = ToolState::Idle;
};

struct State {
  // Lyrics by track id, for the whole run; an entry goes only when a vote asks to realign.
  std::map<std::string, app::Loadable<models::Lyrics>> cache;
  // Follow-up requests each track id has had while its lyrics were being aligned.
  std::map<std::string, std::uint32_t> polls;
  LyricsTools tools;
};

inline constexpr std::uint32_t kMaxPolls = 20;
inline constexpr std::uint32_t kMaxKaraokeRetries = 60;
inline constexpr std::uint32_t kMaxTranslationRetries = 30;

// The key of a line in the translations: its words split at Unicode white space, joined by one
// space.
std::string line_key(std::string_view text);
// Whether the service is still working on the synchronisation.
inline bool pending(const models::Lyrics& l) { return l.aligning || l.anchoring || l.refining; }
// The cached entry after a lyrics reply: a reply without synchronised lines keeps cached lyrics
// that have lines (only the pending flags change); an error keeps ready lyrics.
app::Loadable<models::Lyrics> merged(const app::Loadable<models::Lyrics>* cached,
                                     api::ApiResult<models::Lyrics> reply);

}  // namespace app::lyrics
