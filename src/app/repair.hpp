#pragma once
// The library repair's state on the UI thread: the open repair, the undo offer after a repair
// and the count that numbers each opened repair. Its actions are App's (app/repair.cpp): each
// reaches the service, the preferences and the library.
#include <cstdint>
#include <optional>

#include "app/seams.hpp"
#include "service/repair.hpp"

namespace app {

struct RepairState {
  // The open repair; absent: the dialog is closed.
  std::optional<repair::Repair> current;
  // The end of the undo offer of the last repair applied.
  std::optional<Instant> undo_until;
  std::uint64_t jobs = 0;  // numbers each opened repair
};

}  // namespace app
