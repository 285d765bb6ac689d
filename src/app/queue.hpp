#pragma once
// The play queue's own types and its shuffles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/seams.hpp"
#include "service/models.hpp"

namespace app {

// Repeat mode; saved and reported as "off", "all" and "one".
enum class Repeat : std::uint8_t { Off, All, One };
const char* repeat_name(Repeat r);
// "all" and "one" (and the numbers 1 and 2 of older saves) give those modes; anything else off.
Repeat repeat_from(std::string_view text);

// The play being counted for statistics and rewards.
struct PlayReport {
  models::Track track;
  std::optional<std::string> ticket;
  Duration listened{};
};

// Fisher-Yates over xorshift64 seeded from the operating system's random source.
void shuffle_vec(std::vector<models::Track>& list);
// The same with a given seed (the random source's eight bytes).
void shuffle_seeded(std::vector<models::Track>& list, std::uint64_t seed);

}  // namespace app
