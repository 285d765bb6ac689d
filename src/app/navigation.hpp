#pragma once
// Where the main area is: the page shown, browser-like back and forward over at most 50
// previous pages, and the filter typed into the shown collection's list. What loading a page
// starts is App's (App::navigate, back, go_forward).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/page.hpp"

namespace app {

inline constexpr std::size_t kHistoryMax = 50;

struct Navigation {
  Page page;
  std::vector<Page> history;  // oldest first
  std::vector<Page> forward;  // next one last
  // The filter typed into a collection view: the key of its list and the text.
  std::pair<std::string, std::string> list_filter;

  // Each moves to another page and says whether it did: not to the page shown, nor back or
  // forward with nothing there. A new page forgets the pages ahead; the oldest ones go past
  // kHistoryMax.
  bool go(Page target);
  bool back();
  bool go_forward();
  // The page of something that is gone, while shown, gives way to `instead` without a
  // history entry: back still leads where it did.
  void leave(const Page& gone, Page instead);
  // The signed-out window: the home page with no history.
  void reset();
  // A collection's in-list search opens empty on its list's key, or closes.
  void open_list_filter(std::string key) { list_filter = {std::move(key), ""}; }
  void close_list_filter() { list_filter = {}; }
};

}  // namespace app
