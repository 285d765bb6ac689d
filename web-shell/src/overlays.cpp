/*
 * Builds the page's three start scripts from stored templates and registers each on the view
 * through init. PageScript first inlines the shared helpers, then each builder replaces its own
 * placeholders with JSON text.
 */
#include "overlays.hpp"

#include "core.hpp"
#include "scripts.hpp"
#include "webview.hpp"

namespace overlays {

namespace {
// An injected script with the shared page helpers inlined.
std::string PageScript(const char* name) {
  return core::Substitute(scripts::get(name), "/*__OM_HELPERS__*/", scripts::get("page_helpers.js"));
}
}  // namespace

std::string LogoSvg() {
  // Line ends at the end of the file are dropped: "</svg>\n" becomes "</svg>".
  std::string svg = scripts::get("logo.svg");
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == '\r')) svg.pop_back();
  return svg;
}

std::string SplashOverlayScript() {
  std::string js = core::Substitute(PageScript("splash_overlay.js"), "__OM_FONT_URL__",
                                    core::JsonString(core::kFontUrl));
  // The logo goes in last, so its text is not searched for the font placeholder.
  return core::Substitute(js, "__OM_LOGO_SVG__", core::JsonString(LogoSvg()));
}

std::string PresenceObserverScript() {
  std::string hosts = "[";
  // The opening bracket makes the size 1, so the first host gets no comma: ["a","b"].
  for (const char* h : core::kImageHosts) hosts += (hosts.size() > 1 ? "," : "") + core::JsonString(h);
  hosts += "]";
  return core::Substitute(PageScript("presence_observer.js"), "__OM_IMAGE_HOSTS__", hosts);
}

std::string ProgressBarScript() {
  return core::Substitute(PageScript("progress_bar.js"), "__OM_FONT_URL__",
                          core::JsonString(core::kFontUrl));
}

void InjectSplashOverlay(webview::Webview* view) { view->init(SplashOverlayScript()); }
void InjectPresenceObserver(webview::Webview* view) { view->init(PresenceObserverScript()); }
void InjectProgressBar(webview::Webview* view) { view->init(ProgressBarScript()); }

}  // namespace overlays
