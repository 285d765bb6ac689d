/*
 * Settles calls from the page and starts outside programs on its behalf. Each answer ends in the
 * view's `resolve` with status 0 for success or 1 for rejection. `HandleOpenExternal` passes a
 * link through the origin gate, the argument parser and the scheme check before `OpenOutside`
 * spends a token and starts `xdg-open`. The rate state in `opener` is shared by the whole process,
 * not kept per view, and has no lock, so these calls belong on the main loop's thread.
 */
#include "bridge.hpp"

#include <algorithm>
#include <memory>

#include "core.hpp"
#include "scripts.hpp"
#include "webview.hpp"

namespace bridge {

namespace {

// Takes over the caller's reference to `value`; `json_decref` accepts null, so both cases share
// one path. `fallback` must itself be JSON text, as it is sent when encoding fails.
void Answer(webview::Webview* view, const std::string& id, int status, json_t* value,
            const std::string& fallback) {
  std::string text = value ? core::JsonCompact(value, fallback) : "null";
  json_decref(value);
  view->resolve(id, status, text);
}

// Programs the page makes start come at a human pace: a burst of kOpenBurst, then one more
// each kOpenRefillUs; while one runs the next waits for its end (kOpenGraceMs at most: a
// browser started in the foreground may run for hours), and at most kOpenAlive run at once.
constexpr double kOpenBurst = 3;
constexpr gint64 kOpenRefillUs = G_USEC_PER_SEC;
constexpr guint kOpenGraceMs = 5000;
constexpr int kOpenAlive = 3;

struct Opener {
  double tokens = kOpenBurst;
  gint64 refilled = 0;
  int alive = 0;
  gint64 last_log = 0;
} opener;

// An open whose call is answered when its program ends or its grace is over, whichever first.
struct OpenCall {
  // Expires with the view, which may go away while the program still runs; `view` is used only
  // after this check.
  std::weak_ptr<const void> life;
  webview::Webview* view;
  std::string id;
  bool answer_true;
  guint grace = 0;
  bool answered = false;
  void Answer() {
    if (answered) return;
    answered = true;
    if (grace) g_source_remove(grace);
    grace = 0;
    if (!life.expired()) answer_true ? Reply(view, id, json_true()) : ReplyNull(view, id);
  }
};

}  // namespace

// Three opens at once take `tokens` from 3 to 0. A call half a second later finds 0.5 and is
// rejected, but keeps that half: after another half second the count reaches 1 and an open passes.
// `refilled` is 0 only before the first call, which therefore starts with the full burst.
void OpenOutside(webview::Webview* view, const std::string& id,
                 const std::vector<std::string>& argv, bool answer_true) {
  gint64 now = g_get_monotonic_time();
  if (opener.refilled)
    opener.tokens = std::min(kOpenBurst, opener.tokens + static_cast<double>(now - opener.refilled) /
                                                             static_cast<double>(kOpenRefillUs));
  opener.refilled = now;
  if (opener.tokens < 1 || opener.alive >= kOpenAlive) {
    if (now - opener.last_log >= G_USEC_PER_SEC || !opener.last_log) {
      core::LogLine(2, "[Bridge] Ouverture refusée : trop d'ouvertures à la suite");
      opener.last_log = now;
    }
    RejectMessage(view, id, kTooManyOpens);
    return;
  }
  opener.tokens -= 1;
  auto call = std::make_shared<OpenCall>(OpenCall{view->life(), view, id, answer_true});
  // The callback runs from the main loop, after this function has returned, so `alive` is raised
  // below before it can be lowered. A program that outlives its grace still counts as alive until
  // it ends.
  bool started = core::SpawnReaped(argv, [call] {
    --opener.alive;
    call->Answer();
  });
  if (!started) return call->Answer();  // a failure to start is not the page's
  ++opener.alive;
  call->grace = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kOpenGraceMs,
      +[](gpointer data) -> gboolean {
        auto& c = *static_cast<std::shared_ptr<OpenCall>*>(data);
        // Returning `G_SOURCE_REMOVE` already ends this timer; clearing its id first keeps
        // `Answer` from removing it again.
        c->grace = 0;
        c->Answer();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<OpenCall>(call),
      +[](gpointer data) { delete static_cast<std::shared_ptr<OpenCall>*>(data); });
}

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
  // `url` points into the parsed array, so the text is copied before the array is released.
  std::string address = url ? url : "";
  json_decref(a);
  if (!url) return ReplyNull(view, id);
  if (!IsOpenableExternal(address)) {
    core::LogLine(2, "Lien externe refusé (seuls http, https et mailto sont ouverts)");
    return ReplyNull(view, id);
  }
  OpenOutside(view, id, {"xdg-open", address}, false);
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
  }, webview::Webview::Calls::kNewest);
  view->init(LinkPolicyScript());
  InjectAudioContextScript(view);
}

void InjectAudioContextScript(webview::Webview* view) {
  view->init(AudioContextScript());
  const char* off = g_getenv("ONMIRA_NO_AUDIO_FX");
  // Unset, empty and exactly "0" keep audio processing; other values, even "false", add the
  // script.
  if (off && *off && g_strcmp0(off, "0") != 0) {
    core::LogLine(1, "[Audio] Traitement Web Audio désactivé (ONMIRA_NO_AUDIO_FX).");
    view->init(NoAudioFxScript());
  }
}

}  // namespace bridge
