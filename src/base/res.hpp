#pragma once
// Files embedded into the program at build time (everything under resources/).
#include <cstddef>
#include <optional>
#include <string_view>

namespace res {

struct Blob {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::string_view view() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The embedded file at this path relative to resources/, or absent.
std::optional<Blob> get(std::string_view path);

namespace detail {
struct Entry {
  const char* name;
  const unsigned char* data;
  const unsigned long long* size;
};
extern const Entry entries[];
}  // namespace detail

}  // namespace res
