/*
 * Keeps the player's plugins as .js files in the plugins folder and their switches in plugins.json
 * beside it, and serves the page's requests to list, install, switch, remove, download and start
 * them. RegisterPluginBindings ties each request name to a handler, which checks the page before
 * it does any work and answers by request id. Settings are not held in memory: a change loads the
 * file, edits it and saves it. BootPlugins starts a plugin only when safe mode is off, the general
 * switch is on and IsEnabled accepts its name. An install answers after its dialog, and a download
 * after its own thread has finished.
 */
#include "plugins.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/files.hpp"
#include "base/stored.hpp"
#include "bridge.hpp"
#include "core.hpp"
#include "webview.hpp"

namespace plugins {

namespace {

// Held for this run only and not written to plugins.json. It is read when a page boots its
// plugins, so a change does not stop plugins that already run.
bool safe_mode = false;
// Null until RegisterPluginBindings runs; ReloadWithoutPlugins has no other way to reach the page.
webview::Webview* the_view = nullptr;


// JSON strings must be UTF-8, so file and download bytes are checked before they go into a reply.
// A zero byte also makes the check fail.
bool Utf8(const std::string& s) { return g_utf8_validate_len(s.data(), s.size(), nullptr); }

// Joins without checking: "plugins" and "a.js" give ConfigDir/plugins/a.js, and an empty subfolder
// gives ConfigDir/plugins.json for the settings. Names that come from the page must pass a name
// check first.
std::string ConfigPath(const std::string& subfolder, const std::string& name) {
  std::string dir = subfolder.empty() ? core::ConfigDir() : core::ConfigDir() + "/" + subfolder;
  return dir + "/" + name;
}

// Mode 0700 keeps the folder to its owner. The result is ignored here; a folder that could not be
// made shows up as an empty listing or a failed write.
void MakePluginFolder() { (void)platform::make_dirs(PluginFolder(), 0700); }

// False means that the text could not be built or written. The caller keeps its reference to the
// settings.
bool SaveSettings(json_t* settings) {
  char* text = json_dumps(settings, JSON_INDENT(2) | JSON_PRESERVE_ORDER);
  if (!text) return false;
  bool ok = WriteConfigFile("", "plugins.json", text);
  free(text);
  return ok;
}

bool InList(json_t* settings, const char* list, const std::string& name) {
  size_t i;
  json_t* v;
  // A missing list has size zero for jansson, so the loop does not run and the name counts as
  // absent. Entries that are not strings are passed over.
  json_array_foreach(json_object_get(settings, list), i, v) {
    if (json_is_string(v) && name == json_string_value(v)) return true;
  }
  return false;
}

void RemoveFromList(json_t* settings, const char* list, const std::string& name) {
  json_t* names = json_object_get(settings, list);
  // Runs from the end because a removal moves the later entries down one place: going upwards, the
  // second of two equal neighbours would be skipped. The test comes before the decrement, so an
  // empty list ends at once without using a wrapped index.
  for (size_t i = json_array_size(names); i-- > 0;) {
    json_t* v = json_array_get(names, i);
    if (json_is_string(v) && name == json_string_value(v)) json_array_remove(names, i);
  }
}

void AddToList(json_t* settings, const char* list, const std::string& name) {
  // The list must already be an array, which LoadPluginSettings guarantees. The check keeps a name
  // from being stored twice.
  if (!InList(settings, list, name))
    json_array_append_new(json_object_get(settings, list), json_string(name.c_str()));
}

// A file runs only when the user let it in ("allowed": installed after the dialog, or
// switched on in the plugin manager) and has not switched it off: a file that another
// program drops into the folder stays off.
bool IsEnabled(json_t* settings, const std::string& name) {
  // "disabled" wins over "allowed": a plugin that was let in and later switched off is in both
  // lists and does not run.
  return InList(settings, "allowed", name) && !InList(settings, "disabled", name);
}

// The arguments of a plugin binding: a text that is not an array counts as an empty one.
json_t* Args(const std::string& args) {
  // The caller gets an array in either case, so it can read items without a null check, and it
  // must release the array.
  json_t* a = core::ParseArgs(args);
  return a ? a : json_array();
}

// The bytes a text takes once written as a JSON string (jansson's escapes, quotes included):
// a control byte grows six-fold.
size_t JsonTextBytes(const std::string& text) {
  // Starts with the two quotes. The three characters a"b then take 2 + 1 + 2 + 1 = 6 bytes.
  size_t n = 2;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') n += 2;
    else if (c < 0x20) n += 6;
    else n += 1;
  }
  return n;
}

// What the page and the log are told of the sources a listing left out.
std::string ListingNotice(size_t left_out) {
  // Shifting by 20 bits divides by 1048576 and turns bytes into whole MiB.
  const std::string mib = std::to_string(kMaxListedBytes >> 20);
  if (left_out == 1)
    return "1 plugin listé sans son code : la liste ne transmet pas plus de " + mib + " Mio de code.";
  return std::to_string(left_out) + " plugins listés sans leur code : la liste ne transmet pas plus de " +
         mib + " Mio de code.";
}

// Plugin code and downloads are for the service's own pages only.
bool Allowed(webview::Webview* view, const std::string& id) { return bridge::AllowedPage(view, id); }

void HandlePluginsList(webview::Webview* view, const std::string& id, const std::string&) {
  if (!Allowed(view, id)) return;
  MakePluginFolder();
  json_t* settings = LoadPluginSettings();
  // The folder's path may be in another encoding, while the reply needs UTF-8. A failed conversion
  // gives null, which is sent as an empty text.
  gchar* folder = g_filename_to_utf8(PluginFolder().c_str(), -1, nullptr, nullptr, nullptr);
  json_t* list = json_array();
  // One file is read at a time, and the sources the reply carries stop at kMaxListedBytes of
  // JSON: past it a plugin is listed without its source, and the page is told how many.
  size_t carried = 0, left_out = 0;
  for (const std::string& name : ListPluginFiles()) {
    // A file that cannot be read stays in the list with size 0 and no source, so the user still
    // sees it and can remove it.
    auto text = ReadConfigFile("plugins", name, kMaxPluginBytes);
    size_t size = text ? text->size() : 0;
    bool shown = text && Utf8(*text);
    // The total carried never passes the limit, so the subtraction cannot wrap. A source that does
    // not fit adds nothing to the total, and a smaller one later in the list may still be sent.
    if (shown && JsonTextBytes(*text) > kMaxListedBytes - carried) {
      shown = false;
      ++left_out;
    }
    if (shown) carried += JsonTextBytes(*text);
    json_t* entry = json_pack("{s:s, s:b, s:I, s:s%}", "file", name.c_str(), "enabled",
                              IsEnabled(settings, name), "size", static_cast<json_int_t>(size),
                              "source", shown ? text->data() : "", shown ? text->size() : size_t{0});
    text.reset();
    // An empty file and a withheld source both send "" as source; this mark tells them apart. It
    // also covers a file that is not UTF-8, which the notice does not count.
    if (!shown && size > 0 && entry) json_object_set_new(entry, "sourceOmitted", json_true());
    json_array_append_new(list, entry);
  }
  // "O" takes a reference of its own to the setting, so the settings can be released below. "o"
  // hands the list over to the reply.
  json_t* reply = json_pack("{s:s, s:s, s:O, s:b, s:o}", "platform", "linux", "folder",
                            folder ? folder : "", "enabled", json_object_get(settings, "enabled"),
                            "safeMode", safe_mode, "plugins", list);
  if (left_out > 0 && reply) {
    const std::string notice = ListingNotice(left_out);
    core::LogLine(2, "[Plugins] %s", notice.c_str());
    json_object_set_new(reply, "notice", json_string(notice.c_str()));
  }
  g_free(folder);
  json_decref(settings);
  bridge::Reply(view, id, reply);
}

void OnInstallConfirmed(GtkDialog* dialog, gint response, gpointer data);

// Carries the request from the handler, which returns while the dialog is still open, to
// OnInstallConfirmed, which deletes it.
struct PendingInstall {
  webview::Webview* view;
  std::string id, name, source;
};

// Installing code that will run in the player is the user's decision: a native dialog
// names the plugin, and nothing is written before the user agrees.
void HandlePluginsInstall(webview::Webview* view, const std::string& id, const std::string& args) {
  if (!Allowed(view, id)) return;
  json_t* a = Args(args);
  const char* name = core::StringAt(a, 0);
  json_t* src = json_array_get(a, 1);
  // The checks run in order and the first that fails gives the message. The size and header checks
  // read the source as a string, which the check before them has established.
  const char* error = nullptr;
  if (!name || !IsValidInstallName(name))
    error = "Nom de plugin invalide";
  else if (!json_is_string(src) || json_string_length(src) == 0)
    error = "Fichier vide";
  else if (json_string_length(src) > kMaxPluginBytes)
    error = "Fichier trop gros (2 Mo au plus)";
  else if (!strstr(json_string_value(src), "==OnmiraPlugin=="))
    error = "L'en-tête ==OnmiraPlugin== manque";
  if (error) {
    json_decref(a);
    bridge::RejectMessage(view, id, error);
    return;
  }
  // Name and source are copied before the parsed arguments are released, since the dialog's answer
  // comes after this handler has returned.
  auto* pending = new PendingInstall{view, id, name,
                                     std::string(json_string_value(src), json_string_length(src))};
  json_decref(a);
  GtkWidget* dialog = gtk_message_dialog_new(
      view->window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Installer le plugin « %s » ?",
      pending->name.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "Il s'exécutera dans la page d'Onmira, avec accès à votre compte. N'installez que des "
      "plugins de confiance.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Annuler", GTK_RESPONSE_CANCEL, "Installer",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Cancel is the default, so pressing Enter without reading does not install.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(dialog), "Onmira");
  g_signal_connect(dialog, "response", G_CALLBACK(OnInstallConfirmed), pending);
  gtk_widget_show_all(dialog);
}

// Runs once the user has answered. Closing the window gives a response other than accept and so
// counts as a refusal, and each path answers the request.
void OnInstallConfirmed(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingInstall*>(data);
  // The dialog does not own the pending data, which stays valid until the delete at the end.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response != GTK_RESPONSE_ACCEPT)
    bridge::RejectMessage(pending->view, pending->id, "Installation annulée");
  else if (!WriteConfigFile("plugins", pending->name, pending->source))
    bridge::RejectMessage(pending->view, pending->id,
                          "Impossible d'écrire dans le dossier des plugins");
  else {
    // The name is allowed only after the file is written, so a failed write leaves the settings as
    // they were. The "disabled" list is left alone: replacing a plugin that is switched off keeps
    // it off.
    json_t* settings = LoadPluginSettings();
    AddToList(settings, "allowed", pending->name);
    SaveSettings(settings);
    json_decref(settings);
    bridge::Reply(pending->view, pending->id, json_true());
  }
  delete pending;
}

void HandlePluginsRemove(webview::Webview* view, const std::string& id, const std::string& args) {
  if (!Allowed(view, id)) return;
  json_t* a = Args(args);
  const char* n = core::StringAt(a, 0);
  std::string name = n ? n : "";
  json_decref(a);
  // Checked before the path is built: a valid name holds no slash, so unlink stays inside the
  // plugin folder.
  if (!IsValidPluginFileName(name)) return bridge::RejectMessage(view, id, "Nom de plugin invalide");
  if (unlink(ConfigPath("plugins", name).c_str()) != 0)
    return bridge::RejectMessage(view, id, "Impossible de supprimer ce fichier");
  // Reached only when the file is gone. Taking the name out of "allowed" matters most: a new file
  // of the same name dropped in later must be let in again before it runs.
  json_t* settings = LoadPluginSettings();
  RemoveFromList(settings, "disabled", name);
  RemoveFromList(settings, "allowed", name);
  SaveSettings(settings);
  json_decref(settings);
  bridge::Reply(view, id, json_true());
}

void HandlePluginsSetEnabled(webview::Webview* view, const std::string& id,
                             const std::string& args) {
  if (!Allowed(view, id)) return;
  json_t* a = Args(args);
  const char* n = core::StringAt(a, 0);
  std::string name = n ? n : "";
  // Only a JSON true switches on; a missing or different value counts as off.
  bool enabled = json_is_true(json_array_get(a, 1));
  json_decref(a);
  if (name != "*" && !IsValidPluginFileName(name))
    return bridge::RejectMessage(view, id, "Nom de plugin invalide");
  json_t* settings = LoadPluginSettings();
  // "*" stands for the general switch and cannot clash with a plugin, whose name must end in
  // ".js". The two lists stay as they are, so single choices return when the switch is turned on
  // again.
  if (name == "*") {
    json_object_set_new(settings, "enabled", json_boolean(enabled));
  } else {
    // Done for both directions: switching on needs the name gone, and switching off twice must not
    // store it twice.
    RemoveFromList(settings, "disabled", name);
    if (enabled)
      AddToList(settings, "allowed", name);
    else
      json_array_append_new(json_object_get(settings, "disabled"), json_string(name.c_str()));
  }
  bool ok = SaveSettings(settings);
  json_decref(settings);
  if (!ok) return bridge::RejectMessage(view, id, "Impossible d'enregistrer le réglage");
  bridge::Reply(view, id, json_true());
}

void HandlePluginsSetSafeMode(webview::Webview* view, const std::string& id,
                              const std::string& args) {
  if (!Allowed(view, id)) return;
  json_t* a = Args(args);
  safe_mode = json_is_true(json_array_get(a, 0));
  json_decref(a);
  bridge::Reply(view, id, json_true());
}

void HandlePluginsOpenFolder(webview::Webview* view, const std::string& id, const std::string&) {
  if (!Allowed(view, id)) return;
  MakePluginFolder();
  bridge::OpenOutside(view, id, {"xdg-open", PluginFolder()}, true);
}

// Belongs to one side at a time: the handler creates it, the thread fills in either the text or
// the error, and DeliverHttpGetResult deletes it.
struct FetchRequest {
  webview::Webview* view;
  std::string id, url;
  std::optional<std::string> text;
  std::string error;
};

// The text is sent with its length. Bytes that are not UTF-8 are refused, as they could not stand
// in a JSON reply.
void DeliverHttpGetResult(FetchRequest* req) {
  if (req->text && Utf8(*req->text))
    bridge::Reply(req->view, req->id, json_stringn(req->text->data(), req->text->size()));
  else
    bridge::RejectMessage(req->view, req->id,
                          req->text ? "Le fichier reçu n'est pas du texte" : req->error.c_str());
  delete req;
}

void PluginHttpGetThread(FetchRequest* req) {
  std::string out, error;
  int status = core::RunCapture({"curl", "-sSfL", "--proto", "=https", "--proto-redir", "=https",
                                 "--max-filesize", std::to_string(kMaxFetchBytes),
                                 "--connect-timeout", "10", "-m", "30", req->url},
                                &out, &error);
  if (status < 0)
    req->error = "curl est introuvable";
  else if (status != 0)
    req->error = "Téléchargement impossible";
  else if (out.size() > kMaxFetchBytes)
    req->error = "Fichier trop gros";
  else
    req->text = std::move(out);
  // The worker must not touch the request after this call, since the delivery deletes it.
  webview::Webview::dispatch([req] { DeliverHttpGetResult(req); });
}

bool IsFetchableUrl(const std::string& url) {
  if (url.size() < 9 || url.size() > 2000 || url.rfind("https://", 0) != 0) return false;
  // Refuses spaces, control characters and DEL; other bytes, including those of UTF-8 letters,
  // pass.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

void HandlePluginsHttpGet(webview::Webview* view, const std::string& id, const std::string& args) {
  if (!Allowed(view, id)) return;
  json_t* a = Args(args);
  const char* u = core::StringAt(a, 0);
  std::string url = u ? u : "";
  json_decref(a);
  if (!IsFetchableUrl(url))
    return bridge::RejectMessage(view, id, "Seules les adresses https sont acceptées");
  auto* req = new FetchRequest{view, id, url, std::nullopt, ""};
  try {
    std::thread([req] {
      pthread_setname_np(pthread_self(), "om-plugins-http");
      PluginHttpGetThread(req);
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not be created, so its function will not run and the request still belongs
    // to this handler.
    delete req;
    bridge::RejectMessage(view, id, "Téléchargement impossible");
  }
}

// Called by the page as it loads. The reply names the plugins whose script was handed to the page,
// which does not tell whether they started without error; each script reports that to the page
// itself.
void BootPlugins(webview::Webview* view, const std::string& id, const std::string&) {
  if (!Allowed(view, id)) return;
  json_t* started = json_array();
  json_t* settings = LoadPluginSettings();
  if (!safe_mode && json_is_true(json_object_get(settings, "enabled"))) {
    // The same bound as the listing's: the page is handed at most kMaxListedBytes of code.
    size_t handed = 0, left_out = 0;
    for (const std::string& name : ListPluginFiles()) {
      if (!IsEnabled(settings, name)) continue;
      auto text = ReadConfigFile("plugins", name, kMaxPluginBytes);
      if (!text) continue;
      // Counts the raw bytes of the file, not their JSON form as the listing does. A plugin that
      // does not fit is passed over, and a smaller one after it can still start.
      if (text->size() > kMaxListedBytes - handed) {
        ++left_out;
        continue;
      }
      handed += text->size();
      view->eval(StartScript(name, *text));
      json_array_append_new(started, json_string(name.c_str()));
    }
    if (left_out > 0)
      core::LogLine(2, "[Plugins] %zu plugin(s) non démarré(s) : pas plus de %zu Mio de code par page.",
                    left_out, kMaxListedBytes >> 20);
  }
  json_decref(settings);
  bridge::Reply(view, id, started);
}

}  // namespace

void EnableSafeMode() { safe_mode = true; }
bool SafeMode() { return safe_mode; }

std::string PluginFolder() { return core::ConfigDir() + "/plugins"; }

// The rule for files already in the folder: "a.js" is the shortest name accepted, and "My
// Plugin_2.js" passes. A leading dot, two dots in a row and slashes are refused.
bool IsValidPluginFileName(const std::string& name) {
  if (name.size() < 4 || name.size() > 100) return false;
  if (name.compare(name.size() - 3, 3, ".js") != 0 || name[0] == '.') return false;
  if (name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == ' ' || c == '-' || c == '.' || c == '_';
  });
}

// Stricter than the rule for existing files: 2 to 49 characters before ".js", lower-case letters,
// digits and hyphens only, with no hyphen first. "my-plugin.js" passes; "My-plugin.js" and "a.js"
// do not.
bool IsValidInstallName(const std::string& name) {
  if (name.size() < 5 || name.size() > 52 || name.compare(name.size() - 3, 3, ".js") != 0)
    return false;
  auto lower_or_digit = [](unsigned char c) { return g_ascii_islower(c) || g_ascii_isdigit(c); };
  if (!lower_or_digit(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end() - 3,
                     [&](unsigned char c) { return lower_or_digit(c) || c == '-'; });
}

std::optional<std::string> ReadConfigFile(const std::string& subfolder, const std::string& name,
                                          size_t cap) {
  return platform::read_file(ConfigPath(subfolder, name), cap);
}

bool WriteConfigFile(const std::string& subfolder, const std::string& name,
                     const std::string& bytes) {
  // The plugin folder lies inside the config folder, so once it exists there is also a place for
  // plugins.json.
  MakePluginFolder();
  return platform::write_atomic(ConfigPath(subfolder, name), bytes);
}

// Returns a new object that the caller must release. Whatever the file holds, "enabled" is a
// boolean and both lists are arrays, which the other functions rely on when they append. Without a
// file the general switch is on, but the empty "allowed" list lets no plugin run.
json_t* LoadPluginSettings() {
  json_t* settings = nullptr;
  // A plugins.json that is there but cannot be read (a pipe, too big) is held: the defaults
  // serve this run and no save replaces the user's file.
  stored::Bytes got = stored::read(ConfigPath("", "plugins.json"), kMaxSettingsBytes);
  if (got.bytes) settings = json_loadb(got.bytes->data(), got.bytes->size(), 0, nullptr);
  if (!json_is_object(settings)) {
    json_decref(settings);
    settings = json_object();
  }
  if (!json_is_boolean(json_object_get(settings, "enabled")))
    json_object_set_new(settings, "enabled", json_true());
  if (!json_is_array(json_object_get(settings, "disabled")))
    json_object_set_new(settings, "disabled", json_array());
  if (!json_is_array(json_object_get(settings, "allowed")))
    json_object_set_new(settings, "allowed", json_array());
  return settings;
}

std::vector<std::string> ListPluginFiles() {
  std::vector<std::string> names;
  std::string folder = PluginFolder();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    // The limit counts accepted names only; other files in the folder do not use it up.
    if (names.size() >= 100) break;
    std::string name = e->d_name;
    if (!IsValidPluginFileName(name)) continue;
    struct stat st;
    // stat follows links, so a link to a regular file counts. Folders and pipes are left out even
    // when their name fits.
    if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting by bytes makes the listing and the start order
  // repeatable, with "B.js" before "a.js".
  std::sort(names.begin(), names.end());
  return names;
}

std::string StartScript(const std::string& name, const std::string& text) {
  // Asks the page's __boot for a handle and does nothing when the page has none to give. The
  // plugin runs in a function of its own, with window as this and with Onmira and plugin as
  // parameters, so its var declarations do not become globals. The line break after the text keeps
  // a last line that is a // comment from swallowing the closing code.
  return "(function(){var h=window.Onmira&&window.Onmira.__boot&&window.Onmira.__boot(" +
         core::JsonString(name) + ");if(!h)return;try{(function(Onmira,plugin){\n" + text +
         "\n}).call(window,h.api,h.plugin);h.started();}catch(e){h.failed(e);}})();";
}

void ReloadWithoutPlugins() {
  webview::Webview* view = the_view;
  if (!view) return;
  // Set before the reload, so the BootPlugins call of the new page already finds it and starts
  // nothing.
  safe_mode = true;
  webview::Webview::dispatch([view] { view->eval("location.reload();"); });
}

void RegisterPluginBindings(webview::Webview* view) {
  the_view = view;
  MakePluginFolder();
  using Fn = void (*)(webview::Webview*, const std::string&, const std::string&);
  const std::pair<const char*, Fn> bindings[] = {
      {"omPluginsList", HandlePluginsList},
      {"omPluginsInstall", HandlePluginsInstall},
      {"omPluginsRemove", HandlePluginsRemove},
      {"omPluginsSetEnabled", HandlePluginsSetEnabled},
      {"omPluginsSetSafeMode", HandlePluginsSetSafeMode},
      {"omPluginsOpenFolder", HandlePluginsOpenFolder},
      {"omPluginsHttpGet", HandlePluginsHttpGet},
      {"omPluginsBoot", BootPlugins},
  };
  for (auto [name, fn] : bindings) {
    webview::Webview::Limits limits;
    // An install carries a plugin's text, 2 MiB at most, which its JSON may make twice as long.
    if (fn == HandlePluginsInstall) limits.max_length = 2 * kMaxPluginBytes + 64 * 1024;
    // The function pointer is captured by value because the table is local and gone when the page
    // calls.
    view->bind(name, [view, fn](const std::string& id, const std::string& args) { fn(view, id, args); },
               limits);
  }
}

}  // namespace plugins
