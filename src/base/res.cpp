/*
 * Finds embedded files by exact path, scanning one table.
 */
#include "base/res.hpp"

namespace res {

std::optional<Blob> get(std::string_view path) {
  // A null name must end the table.
  for (const detail::Entry* e = detail::entries; e->name; ++e)
    if (path == e->name) return Blob{e->data, static_cast<std::size_t>(*e->size)};
  return std::nullopt;
}

}  // namespace res
