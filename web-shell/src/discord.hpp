#pragma once
// Our own client of the Discord desktop application's local IPC socket: handshake, READY,
// the join subscriptions, activity commands, and a new search every 15 s after a loss.
#include <jansson.h>

#include <string>
#include <vector>

namespace webview {
class Webview;
}

namespace discord {

using ReadyCallback = void (*)(void* data);

// The view receives the join-secret event; the callback runs at each READY.
void SetView(webview::Webview* view);
void SetReadyCallback(ReadyCallback callback, void* data);

void DiscordConnect();
// Sends {"cmd", "args", "nonce"}; takes ownership of `args`. Dropped without a connection.
void DiscordSend(const char* cmd, json_t* args);
void SendActivityJson(const std::string& activity);
bool IsDiscordReady();
void DiscordShutdown();

// The folders searched for discord-ipc-N, in the order they are tried: folders other users
// may write come last.
std::vector<std::string> SocketFolders();
// `payload` with the value of every "join" secret replaced, for the log.
std::string MaskSecrets(const std::string& payload);

}  // namespace discord
