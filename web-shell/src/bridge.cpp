#include "bridge.hpp"

#include "core.hpp"
#include "scripts.hpp"
#include "webview.hpp"

namespace bridge {

namespace {

void Answer(webview::Webview* view, const std::string& id, int status, json_t* value,
            const std::string& fallback) {
  std::string text = value ? core::JsonCompact(value, fallback) : "null";
  json_decref(value);
  view->resolve(id, status, text);
}

void OpenOutside(const std::string& url) {
  if (!IsOpenableExternal(url)) {
    core::LogLine(2, "Lien externe refusé (seuls http, https et mailto sont ouverts)");
    return;
  }
  core::SpawnDetached({"xdg-open", url}, nullptr);
}

}  // namespace

void Reply(webview::Webview* view, const std::string& id, json_t* value) {
  Answer(view, id, 0, value, "null");
}

void Reject(webview::Webview* view, const std::string& id, json_t* value) {
  Answer(view, id, 1, value, "\"Erreur\"");
}

void ReplyNull(webview::Webview* view, const std::string& id) { view->resolve(id, 0, "null"); }

void RejectMessage(webview::Webview* view, const std::string& id, const char* message) {
  Reject(view, id, json_string(message));
}

bool FromServicePage(webview::Webview* view) { return core::IsServiceUrl(view->uri()); }

bool AllowedPage(webview::Webview* view, const std::string& id) {
  if (FromServicePage(view)) return true;
  RejectMessage(view, id, kNotAllowed);
  return false;
}

bool IsOpenableExternal(const std::string& url) {
  if (url.empty()) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  for (const char* scheme : {"https://", "http://", "mailto:"}) {
    size_t n = strlen(scheme);
    if (url.size() > n && g_ascii_strncasecmp(url.c_str(), scheme, n) == 0) return true;
  }
  return false;
}

void HandleOpenExternal(webview::Webview* view, const std::string& id, const std::string& args) {
  if (!AllowedPage(view, id)) return;
  json_t* a = core::ParseArgs(args);
  const char* url = core::StringAt(a, 0);
  if (url) OpenOutside(url);
  json_decref(a);
  ReplyNull(view, id);
}

void HandleSetFullscreen(webview::Webview* view, const std::string& id, const std::string&) {
  ReplyNull(view, id);
}

std::string LinkPolicyScript() {
  return core::Substitute(scripts::get("link_policy.js"), "__OM_HOST__",
                          core::JsonString(core::ServiceHost()));
}
std::string AudioContextScript() { return scripts::get("audio_context.js"); }
std::string NoAudioFxScript() { return scripts::get("no_audio_fx.js"); }

void InstallLinkPolicy(webview::Webview* view) {
  view->bind("openExternal", [view](const std::string& id, const std::string& args) {
    HandleOpenExternal(view, id, args);
  });
  view->bind("setFullscreen", [view](const std::string& id, const std::string& args) {
    HandleSetFullscreen(view, id, args);
  });
  view->init(LinkPolicyScript());
  InjectAudioContextScript(view);
}

void InjectAudioContextScript(webview::Webview* view) {
  view->init(AudioContextScript());
  const char* off = g_getenv("ONMIRA_NO_AUDIO_FX");
  if (off && *off && g_strcmp0(off, "0") != 0) {
    core::LogLine(1, "[Audio] Traitement Web Audio désactivé (ONMIRA_NO_AUDIO_FX).");
    view->init(NoAudioFxScript());
  }
}

}  // namespace bridge
