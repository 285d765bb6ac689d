// The page history behind the back and forward buttons.
#include "app/navigation.hpp"

namespace app {

bool Navigation::go(Page target) {
  if (target == page) return false;
  if (history.size() >= kHistoryMax) history.erase(history.begin(), history.end() - (kHistoryMax - 1));
  history.push_back(std::move(page));
  page = std::move(target);
  forward.clear();
  return true;
}

bool Navigation::back() {
  if (history.empty()) return false;
  Page prev = std::move(history.back());
  history.pop_back();
  forward.push_back(std::move(page));
  page = std::move(prev);
  return true;
}

bool Navigation::go_forward() {
  if (forward.empty()) return false;
  Page next = std::move(forward.back());
  forward.pop_back();
  history.push_back(std::move(page));
  page = std::move(next);
  return true;
}

void Navigation::leave(const Page& gone, Page instead) {
  if (page == gone) page = std::move(instead);
}

void Navigation::reset() {
  page = Page::home();
  history.clear();
  forward.clear();
}

}  // namespace app
