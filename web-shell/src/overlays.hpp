#pragma once
// The three document-start scripts of the page: the boot overlay, the presence observer and
// the bottom progress bar.
#include <string>

namespace webview {
class Webview;
}

namespace overlays {

void InjectSplashOverlay(webview::Webview* view);
void InjectPresenceObserver(webview::Webview* view);
void InjectProgressBar(webview::Webview* view);

std::string SplashOverlayScript();
std::string PresenceObserverScript();
std::string ProgressBarScript();
// The product logo as an inline SVG document.
std::string LogoSvg();

}  // namespace overlays
