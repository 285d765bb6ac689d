#pragma once
// Native file dialogs: the XDG desktop portal's FileChooser on the session bus, and when no
// portal answers there, `zenity` or `kdialog` (started without a shell). Each call blocks the
// calling thread until the user answers: call it on the UI thread for a modal wait, on a job
// thread to keep the window drawing. Safe from any thread; every call has its own connection.
//
//   integrations::files::Ask ask{.title = "Importer des données", .filters = {{"JSON", {"json"}}}};
//   auto picked = integrations::files::open_file(ask);
//   if (!picked) toast(picked.error());          // no dialog could be shown (French)
//   else if (picked->empty()) return;            // cancelled
//   else read((*picked)[0]);
#include <string>
#include <vector>

#include "base/result.hpp"

namespace integrations::files {

// A named filter: "Export Exportify" with {"csv", "zip"}. Extensions are given without
// their dot and match in either case; "*" matches every file.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

struct Ask {
  std::string title;
  std::vector<Filter> filters;  // the first one is selected
  std::string name;             // save: the proposed file name
  std::string folder;           // where the dialog starts, when set
};

// The chosen absolute paths: empty when the user cancelled; an error in French when no dialog
// could be shown (it names what is missing).
using Picked = om::Result<std::vector<std::string>, std::string>;

Picked open_file(const Ask& ask);   // at most one path
Picked open_files(const Ask& ask);  // any number of paths
Picked save_file(const Ask& ask);   // at most one path; the file need not exist

// The glob patterns of a filter ("*.csv", "*.CSV"), as both back ends take them.
std::vector<std::string> patterns(const Filter& f);
// A file:// URI as a local path; empty for any other URI.
std::string path_of_uri(const std::string& uri);

}  // namespace integrations::files
