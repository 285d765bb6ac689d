#pragma once
// Rich presence: what the page plays, turned into a Discord activity and sent at most once
// every 1.5 s, rebuilt every 15 s while playing; an idle activity when nothing plays.
#include <jansson.h>

#include <cstdint>
#include <string>

namespace webview {
class Webview;
}

namespace presence {

void InstallPresenceBindings(webview::Webview* view);
void StartDiscord(webview::Webview* view);
void ShutdownPresence();

void SetPresenceTrack(const char* title, const char* artist, const char* thumbnail, bool playing,
                      double position, double duration);
void SetPresencePlayback(bool playing, double position, double duration);
void SetPresenceParty(const char* id, int size, int max, const char* secret);
void ClearParty();
void ClearPresence();

// The activities, as new JSON objects.
json_t* BuildActivity();
json_t* BuildIdleActivity();
// Discord's 2 to 128 characters, counted in bytes; a cut never splits a UTF-8 sequence.
std::string ClampActivityText(const std::string& text);
// A video-service thumbnail address becomes its high-quality thumbnail; "" the logo asset.
std::string CoverFor(const std::string& thumbnail);

}  // namespace presence
