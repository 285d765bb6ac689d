// Jam suggestions: listeners propose tracks and vote; with jam mode on, the host keeps the
// first suggestion that has not played yet right after its current track (a jam slot) and
// tells the service once that slot starts playing.
#include <algorithm>
#include <limits>

#include "live/together.hpp"

namespace together {

// Keeps the jam's slot in the host's queue by means of a boolean marker in the track's extra keys;
// a marker of any other type does not count. Suggestions are decoded in the order received, and
// that order decides: the first one neither consumed nor refused by source_allowed becomes the
// slot. The same marker later lets the end of a session tell slots from the user's own entries.
bool is_jam_slot(const models::Track& t) {
  auto it = t.extra.find(kJamSlot);
  return it != t.extra.end() && it->second.is_boolean() && it->second.get<bool>();
}

std::vector<Suggestion> read_suggestions(const api::Json& v) {
  std::vector<Suggestion> out;
  if (!v.is_array()) return out;
  for (const auto& item : v) {
    if (!item.is_object()) continue;
    auto tr = item.find("track");
    if (tr == item.end()) continue;
    auto track = models::Track::from_json(*tr);
    if (!track.ok()) continue;
    Suggestion s{std::move(track).value(), 0, false};
    if (auto n = item.find("votes"); n != item.end() && n->is_number_integer()) {
      if (n->is_number_unsigned()) {
        const auto u = n->get<std::uint64_t>();
        // A count above the signed maximum would not fit, so votes stays 0 while the suggestion
        // itself is kept.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) s.votes = static_cast<std::int64_t>(u);
      } else {
        s.votes = n->get<std::int64_t>();
      }
    }
    if (auto b = item.find("voted"); b != item.end() && b->is_boolean()) s.voted = b->get<bool>();
    out.push_back(std::move(s));
  }
  return out;
}

bool jam_sync(std::vector<models::Track>& queue, std::size_t current, const Together& t) {
  std::optional<models::Track> candidate;
  if (t.jam)
    for (const auto& s : t.suggestions)
      if (!t.consumed.count(s.track.id) && source_allowed(s.track)) {
        candidate = s.track;
        break;
      }
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < queue.size(); ++i)
    if (i != current && is_jam_slot(queue[i])) slots.push_back(i);
  if (candidate && slots.size() == 1 && queue[slots[0]].id == candidate->id) return false;
  if (!candidate && slots.empty()) return false;
  std::size_t cur = current;
  // Erasing from the highest index down keeps the smaller collected indices valid. With queue [A,
  // B, S], current 0 and S the old slot, S goes and the new candidate T lands at index 1: [A, T,
  // B].
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(*it));
    if (*it < cur) --cur;
  }
  if (candidate) {
    candidate->extra[kJamSlot] = true;
    const std::size_t at = std::min(cur + 1, queue.size());
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), std::move(*candidate));
  }
  return true;
}

void drop_jam_slots(std::vector<models::Track>& queue, std::optional<std::size_t>& current) {
  std::optional<std::string> playing;
  // The id is copied before any erasure, since the index may point at another entry, or past the
  // end, afterwards.
  if (current && *current < queue.size()) playing = queue[*current].id;
  if (std::none_of(queue.begin(), queue.end(), is_jam_slot)) return;
  std::erase_if(queue, [&](const models::Track& t) { return is_jam_slot(t) && (!playing || t.id != *playing); });
  current.reset();
  if (!playing) return;
  auto it = std::find_if(queue.begin(), queue.end(), [&](const models::Track& t) { return t.id == *playing; });
  if (it != queue.end()) current = static_cast<std::size_t>(it - queue.begin());
}

}  // namespace together

