// Hides the page behind the animated logo until it has loaded.
(function () {
  if (document.getElementById('om-splash')) return;
  var FONT = __OM_FONT_URL__;
  var LOGO = __OM_LOGO_SVG__;
/*__OM_HELPERS__*/
  omWhen(function () { return document.head; }, function () {
    var link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = FONT;
    document.head.appendChild(link);
    var style = document.createElement('style');
    style.textContent =
      '@keyframes om-logo-anim{' +
      '0%{transform:scale(0.8) rotate(0deg);filter:drop-shadow(0 0 10px rgba(149,246,16,0.3));opacity:0}' +
      '20%{transform:scale(1.1) rotate(10deg);filter:drop-shadow(0 0 20px rgba(149,246,16,0.7));opacity:1}' +
      '40%{transform:scale(1.0) rotate(-5deg);filter:drop-shadow(0 0 15px rgba(149,246,16,0.5))}' +
      '60%{transform:scale(1.05) rotate(5deg);filter:drop-shadow(0 0 25px rgba(149,246,16,0.8))}' +
      '80%{transform:scale(1.0) rotate(0deg);filter:drop-shadow(0 0 10px rgba(149,246,16,0.6))}' +
      '100%{transform:scale(1.0) rotate(0deg);filter:drop-shadow(0 0 15px rgba(149,246,16,0.5))}}' +
      '.om-logo-svg{width:250px;height:250px;animation:om-logo-anim 2s ease-in-out infinite}';
    document.head.appendChild(style);
  });
  omWhen(function () { return document.documentElement; }, function () {
    if (document.getElementById('om-splash')) return;
    var overlay = document.createElement('div');
    overlay.id = 'om-splash';
    // Its own white ink: the logo draws in currentColor, which the page has not styled yet.
    overlay.style.cssText =
      'position:fixed;top:0;right:0;bottom:0;left:0;background:#0a0a0a;color:#ffffff;z-index:2147483647;' +
      'display:flex;align-items:center;justify-content:center;opacity:1;transition:opacity 0.5s ease';
    overlay.innerHTML = LOGO.replace('<svg', '<svg class="om-logo-svg"');
    document.documentElement.appendChild(overlay);
    function hide() {
      setTimeout(function () {
        overlay.style.opacity = '0';
        setTimeout(function () {
          if (overlay.parentNode) overlay.parentNode.removeChild(overlay);
        }, 600);
      }, 800);
    }
    if (document.readyState === 'complete') hide();
    else window.addEventListener('load', hide);
  });
  console.log('[Onmira] Boot splash injected.');
})();
