#pragma once
// The library's data going out and coming in: the service's library archive (its last state,
// a request in flight, when the last reply came, whether the service offers it, and the
// download's progress while it runs), and the imports from outside platforms and Exportify
// files. The actions are App's (app/imports.cpp).
#include <optional>

#include "app/seams.hpp"
#include "service/imports.hpp"
#include "service/models.hpp"

namespace app {

struct Archive {
  std::optional<models::LibraryExport> library_export;
  bool export_busy = false;
  std::optional<Instant> export_polled_at;
  bool archive_offered = false;
  std::optional<float> archive_download;
};

struct Transfers {
  Archive archive;
  // The connection or list of a platform import, and the progress record.
  imports::ImportState imports;
};

}  // namespace app
