// Keeps the player in the view and sends links to other sites to the desktop's browser.
(function () {
  var host = __OM_HOST__;
  function belongs(href) {
    try {
      var h = new URL(href, location.href).hostname.toLowerCase();
      return h === host || (h.length > host.length + 1 && h.slice(-(host.length + 1)) === '.' + host);
    } catch (e) {
      return false;
    }
  }
  function outside(href) {
    try {
      var p = new URL(href, location.href).protocol;
      return (p === 'http:' || p === 'https:' || p === 'mailto:') && !belongs(href);
    } catch (e) {
      return false;
    }
  }
  function openOutside(href) {
    if (typeof window.openExternal === 'function') window.openExternal(href);
  }
  window.open = function (url) {
    if (url) {
      var href = String(url);
      if (outside(href)) openOutside(new URL(href, location.href).href);
      else window.location.href = href;
    }
    return null;
  };
  document.addEventListener('click', function (ev) {
    var el = ev.target;
    while (el && !(el.nodeType === 1 && el.tagName.toLowerCase() === 'a' && el.hasAttribute('href')))
      el = el.parentNode;
    if (!el || !outside(el.href)) return;
    ev.preventDefault();
    ev.stopPropagation();
    openOutside(el.href);
  }, true);
})();
