#pragma once
// What is new in the service: the changelog dialog's state and which entries it asks for.
#include <optional>
#include <string>
#include <string_view>

#include "service/library.hpp"
#include "service/models.hpp"

namespace app {

// The changelog's dialog, shown while present, and whether this run made its automatic check.
struct ChangelogState {
  std::optional<library::Changelog> shown;
  bool checked = false;
};

// The changelog's `since`: the seen head, else "first" for an account created before today,
// else none; and the request path with it.
std::optional<std::string> changelog_since(std::string_view seen,
                                           const std::optional<models::User>& user,
                                           std::string_view today);
std::string changelog_path(const std::optional<std::string>& since);

}  // namespace app
