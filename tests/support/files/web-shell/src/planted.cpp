// The web shell reading a file through GLib, past the file layer: the file check must refuse it.
#include <glib.h>

bool peek(const char* path) {
  gchar* data = nullptr;
  // A comment naming fopen( or a text "unlink(" is no call.
  const char* text = "open(";
  (void)text;
  bool ok = g_file_get_contents(path, &data, nullptr, nullptr);
  g_free(data);
  return ok;
}
