/*
 * Keeps one connection to the local Discord client and carries commands and events over it from
 * the GLib main loop. `DiscordConnect` opens the socket, watches it and sends the handshake;
 * `OnReadable` then feeds bytes to `inbox`, and complete frames go through `HandleFrame` to
 * `HandleDispatch`. The READY event marks the connection usable, subscribes to the join events and
 * runs the registered callback. A lost connection goes through `Lose`, which arms a retry. The
 * state lives in unlocked file-level variables, so all of this must stay on one thread.
 */
#include "discord.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "bridge.hpp"
#include "core.hpp"
#include "desktop/integrations/discord_ipc.hpp"
#include "webview.hpp"

#ifndef WS_DISCORD_APP_ID
#define WS_DISCORD_APP_ID "1187336927425151067"
#endif

namespace discord {

namespace {

constexpr int kRetrySeconds = 15;

// -1 means no connection; `watch` and `reconnect_timer` are 0 when no source is installed. `ready`
// turns true later than `sock` is set, when READY arrives.
int sock = -1;
guint watch = 0;
guint reconnect_timer = 0;
bool ready = false;
discord_ipc::FrameReader inbox;
webview::Webview* the_view = nullptr;
ReadyCallback ready_cb = nullptr;
void* ready_data = nullptr;

void SendFrame(uint32_t opcode, const std::string& payload) {
  if (sock >= 0) discord_ipc::send_all(sock, discord_ipc::encode_frame(opcode, payload));
}

gboolean Reconnect(gpointer) {
  reconnect_timer = 0;
  DiscordConnect();
  return G_SOURCE_REMOVE;
}

// A pending timer is left as it is, so repeated losses arm a single attempt, 15000 ms after the
// first.
void ScheduleReconnect() {
  if (reconnect_timer == 0) reconnect_timer = g_timeout_add(kRetrySeconds * 1000, Reconnect, nullptr);
}

// The watch goes before the descriptor, so the main loop does not poll a closed or reused number.
// `inbox` is emptied because half a frame from this connection would otherwise run into the first
// bytes of the next.
void CloseSocket() {
  if (watch) g_source_remove(watch);
  watch = 0;
  if (sock >= 0) close(sock);
  sock = -1;
  inbox.clear();
}

// For unexpected losses only: a deliberate stop calls `CloseSocket` directly, so that no retry
// follows.
void Lose() {
  ready = false;
  CloseSocket();
  ScheduleReconnect();
}

// Runs once the user answers; closing the dialog also arrives here and counts as a refusal, as
// only `GTK_RESPONSE_ACCEPT` approves. `data` is the heap string made in `AskJoinRequest`, and
// this handler frees it. `DiscordSend` takes over `args`.
void OnJoinRequestAnswer(GtkDialog* dialog, gint response, gpointer data) {
  std::string* user_id = static_cast<std::string*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  json_t* args = json_pack("{s:s}", "user_id", user_id->c_str());
  if (response == GTK_RESPONSE_ACCEPT) {
    g_message("[Discord] Join request accepted");
    DiscordSend("SEND_ACTIVITY_JOIN_INVITE", args);
  } else {
    g_message("[Discord] Join request declined");
    DiscordSend("CLOSE_ACTIVITY_REQUEST", args);
  }
  delete user_id;
}

// A friend asks to join the listening party: approving lets them into the user's session, so
// the user decides; without a window to ask in, the request is declined.
void AskJoinRequest(const std::string& user_id, const std::string& who) {
  GtkWindow* window = the_view ? the_view->window() : nullptr;
  if (!window) {
    DiscordSend("CLOSE_ACTIVITY_REQUEST", json_pack("{s:s}", "user_id", user_id.c_str()));
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "%s souhaite rejoindre votre écoute sur Discord.", who.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Refuser", GTK_RESPONSE_REJECT, "Accepter",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Pressing Enter straight away declines, so approval takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_title(GTK_WINDOW(dialog), "Onmira");
  g_signal_connect(dialog, "response", G_CALLBACK(OnJoinRequestAnswer), new std::string(user_id));
  gtk_widget_show_all(dialog);
}

// `data` is borrowed from the frame's JSON tree and lives only until `HandleFrame` releases it;
// `AskJoinRequest` therefore copies the id for its dialog.
void HandleDispatch(const char* evt, json_t* data) {
  if (strcmp(evt, "READY") == 0) {
    // Set before the callback runs, so code called from there already sees `IsDiscordReady` return
    // true.
    ready = true;
    g_message("[Discord] READY event received. Connection established.");
    DiscordSend("SUBSCRIBE", json_pack("{s:s}", "evt", "ACTIVITY_JOIN"));
    DiscordSend("SUBSCRIBE", json_pack("{s:s}", "evt", "ACTIVITY_JOIN_REQUEST"));
    if (ready_cb) ready_cb(ready_data);
  } else if (strcmp(evt, "ACTIVITY_JOIN") == 0) {
    g_message("[Discord] ACTIVITY_JOIN received");
    const char* secret = core::StringMember(data, "secret");
    // The secret lets anyone join the user's party: only the service's own page gets it.
    if (the_view && secret && bridge::FromServicePage(the_view)) {
      json_t* detail = json_pack("{s:s}", "secret", secret);
      // JSON encoding escapes quotes and backslashes, which keeps the secret inside its string
      // literal in the script.
      std::string js = "window.dispatchEvent(new CustomEvent('discord:join-secret',{detail:" +
                       core::JsonCompact(detail, "{}") + "}));";
      json_decref(detail);
      the_view->eval(js);
    }
  } else if (strcmp(evt, "ACTIVITY_JOIN_REQUEST") == 0) {
    json_t* user = json_object_get(data, "user");
    const char* id = core::StringMember(user, "id");
    const char* name = core::StringMember(user, "username");
    g_message("[Discord] ACTIVITY_JOIN_REQUEST from %s", name ? name : id ? id : "");
    // Without an id there is nobody to address an answer to, so no question is shown. A missing
    // name is replaced by the id.
    if (id) AskJoinRequest(id, name ? name : id);
  }
}

// Frames with another opcode are ignored. Invalid JSON leaves `root` null, which the lookups and
// `json_decref` accept, so a single test below covers it.
void HandleFrame(uint32_t opcode, const std::string& payload) {
  if (opcode != 1) return;
  json_t* root = json_loadb(payload.data(), payload.size(), 0, nullptr);
  const char* cmd = core::StringMember(root, "cmd");
  const char* evt = core::StringMember(root, "evt");
  json_t* data = json_object_get(root, "data");
  if (json_is_object(root) && cmd && strcmp(cmd, "DISPATCH") == 0 && evt && data)
    HandleDispatch(evt, data);
  json_decref(root);
}

gboolean OnReadable(gint fd, GIOCondition condition, gpointer) {
  // Data that came before a hang-up is still read; the read then meets the end.
  if (!(condition & G_IO_IN) && (condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL))) {
    g_warning("[Discord] Socket closed by Discord client.");
    // Returning `G_SOURCE_REMOVE` ends this watch, so its id is cleared first; otherwise
    // `CloseSocket` would remove the same source.
    watch = 0;
    Lose();
    return G_SOURCE_REMOVE;
  }
  char buf[4096];
  // One read per turn: with 10000 bytes waiting, the watch fires three times, for 4096, 4096 and
  // 1808 bytes. `MSG_DONTWAIT` keeps a wake-up without data from blocking the main loop.
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  // A failed read is a lost connection too: a watch kept on a failing socket could spin.
  if (n <= 0) {
    g_warning("[Discord] EOF on socket.");
    watch = 0;
    Lose();
    return G_SOURCE_REMOVE;
  }
  inbox.feed(std::string_view(buf, static_cast<size_t>(n)));
  while (auto frame = inbox.next()) {
    HandleFrame(frame->opcode, frame->payload);
    if (sock != fd) return G_SOURCE_REMOVE;  // the handling lost or replaced the connection
  }
  return G_SOURCE_CONTINUE;
}

std::string NewNonce() {
  gchar* uuid = g_uuid_string_random();
  std::string out = uuid;
  g_free(uuid);
  return out;
}

}  // namespace

void SetView(webview::Webview* view) { the_view = view; }
void SetReadyCallback(ReadyCallback callback, void* data) {
  ready_cb = callback;
  ready_data = data;
}

std::vector<std::string> SocketFolders() { return discord_ipc::socket_folders(g_get_user_runtime_dir()); }

// Does nothing while a connection is open. Success here means only that the handshake was sent; a
// failure arms the retry timer.
void DiscordConnect() {
  reconnect_timer = 0;
  if (sock >= 0) return;
  std::string path;
  int fd = discord_ipc::connect_socket(SocketFolders(), &path);
  if (fd >= 0) {
    g_message("[Discord] Connected to socket: %s", path.c_str());
    // Writing to a socket the client has closed would otherwise end the whole process; with the
    // signal ignored, the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    sock = fd;
    inbox.clear();
    watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP), OnReadable,
                          nullptr);
    g_message("[Discord] Sending handshake...");
    json_t* hello = json_pack("{s:i, s:s}", "v", 1, "client_id", WS_DISCORD_APP_ID);
    SendFrame(0, core::JsonCompact(hello, "{}"));
    json_decref(hello);
    return;
  }
  g_warning("[Discord] Could not connect to Discord socket. Retrying in %d seconds...", kRetrySeconds);
  ScheduleReconnect();
}

// Works on a parsed copy for the log, so the payload that is sent keeps its secret. Text that does
// not parse gives an empty string rather than the raw payload.
std::string MaskSecrets(const std::string& payload) {
  json_t* root = json_loads(payload.c_str(), 0, nullptr);
  json_t* secrets = json_object_get(json_object_get(json_object_get(root, "args"), "activity"), "secrets");
  if (json_is_string(json_object_get(secrets, "join")))
    json_object_set_new(secrets, "join", json_string("***"));
  std::string out = core::JsonCompact(root, "");
  json_decref(root);
  return out;
}

// Takes over `args` on both paths: released here without a connection, otherwise moved into the
// payload by the "o" format. Null stands for an empty object. It tests `sock` and not `ready`, so
// callers that need READY must check it themselves.
void DiscordSend(const char* cmd, json_t* args) {
  if (sock < 0) {
    json_decref(args);
    return;
  }
  json_t* payload = json_pack("{s:s, s:o, s:s}", "cmd", cmd, "args", args ? args : json_object(),
                              "nonce", NewNonce().c_str());
  std::string text = core::JsonCompact(payload, "{}");
  json_decref(payload);
  if (strcmp(cmd, "SET_ACTIVITY") == 0)
    g_message("[Discord] Sending SET_ACTIVITY: %s", MaskSecrets(text).c_str());
  SendFrame(1, text);
}

// Only an object or an array parses here; a bare `null` is reported as a failure. `parsed` moves
// into the packed arguments and needs no release.
void SendActivityJson(const std::string& activity) {
  json_error_t error;
  json_t* parsed = json_loads(activity.c_str(), 0, &error);
  if (!parsed) {
    g_warning("[Discord] Failed to parse activity JSON: %s", error.text);
    return;
  }
  DiscordSend("SET_ACTIVITY", json_pack("{s:o, s:i}", "activity", parsed, "pid", (int)getpid()));
}

bool IsDiscordReady() { return ready; }

// The order matters: the timer and the watch go first, so nothing reconnects or reads any more.
// The last SET_ACTIVITY carries the process id and no activity, and must leave before
// `CloseSocket`, as `DiscordSend` drops commands without a socket.
void DiscordShutdown() {
  if (reconnect_timer) g_source_remove(reconnect_timer);
  reconnect_timer = 0;
  if (watch) g_source_remove(watch);
  watch = 0;
  if (ready && sock >= 0) DiscordSend("SET_ACTIVITY", json_pack("{s:i}", "pid", (int)getpid()));
  CloseSocket();
  ready = false;
}

}  // namespace discord
