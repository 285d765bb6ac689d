#pragma once
// The page bridge: the reply convention every binding follows, the origin gate, the link
// policy with its two bindings, and the audio-context scripts.
#include <jansson.h>

#include <string>
#include <vector>

namespace webview {
class Webview;
}

namespace bridge {

// Answers a call with `value` (stolen; null counts as JSON null): Reply resolves the page's
// promise, Reject rejects it.
void Reply(webview::Webview* view, const std::string& id, json_t* value);
void Reject(webview::Webview* view, const std::string& id, json_t* value);
void ReplyNull(webview::Webview* view, const std::string& id);
void RejectMessage(webview::Webview* view, const std::string& id, const char* message);

// True when the page the view shows now is on the service origin.
bool FromServicePage(webview::Webview* view);
// The gate of every binding: true on the service's pages; elsewhere the call is rejected with
// kNotAllowed and false is returned. A plain link can take the view to another site, whose
// scripts would otherwise reach the same bindings.
inline constexpr const char* kNotAllowed = "Page non autorisée";
bool AllowedPage(webview::Webview* view, const std::string& id);

// Starts `argv` (xdg-open and what it opens) for a call of the page, at a human pace: past it
// the call is rejected with kTooManyOpens; otherwise it is answered (true or null) once the
// program ended, or a few seconds at most after it started. The program is reaped.
inline constexpr const char* kTooManyOpens = "Trop d'ouvertures à la suite, réessayez dans un instant";
void OpenOutside(webview::Webview* view, const std::string& id,
                 const std::vector<std::string>& argv, bool answer_true);

void InstallLinkPolicy(webview::Webview* view);
void InjectAudioContextScript(webview::Webview* view);
void HandleOpenExternal(webview::Webview* view, const std::string& id, const std::string& args);
void HandleSetFullscreen(webview::Webview* view, const std::string& id, const std::string& args);

// http, https or mailto with something after the scheme, and no control byte.
bool IsOpenableExternal(const std::string& url);

std::string LinkPolicyScript();
std::string AudioContextScript();
std::string NoAudioFxScript();

}  // namespace bridge
