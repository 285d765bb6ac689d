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

namespace {
// Back and forward are one move: the page on top of `from` is shown, the shown one goes on `to`.
bool step(Page& page, std::vector<Page>& from, std::vector<Page>& to) {
  if (from.empty()) return false;
  Page next = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(page));
  page = std::move(next);
  return true;
}
}  // namespace

bool Navigation::back() { return step(page, history, forward); }

bool Navigation::go_forward() { return step(page, forward, history); }

void Navigation::leave(const Page& gone, Page instead) {
  if (page == gone) page = std::move(instead);
}

void Navigation::reset() {
  page = Page::home();
  history.clear();
  forward.clear();
}

}  // namespace app
