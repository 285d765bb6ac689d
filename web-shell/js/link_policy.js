// Keeps the player in the view: pop-ups open in place, and only links that ask for a new tab
// to another site go to the desktop's browser.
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
  window.open = function (url) {
    if (url) window.location.href = String(url);
    return null;
  };
  document.addEventListener('click', function (ev) {
    var el = ev.target;
    while (el && !(el.nodeType === 1 && el.tagName.toLowerCase() === 'a' && el.hasAttribute('href')))
      el = el.parentNode;
    if (!el) return;
    var newTab = el.target === '_blank' || ev.metaKey || ev.ctrlKey;
    if (!newTab || belongs(el.href)) return;
    ev.preventDefault();
    ev.stopPropagation();
    if (typeof window.openExternal === 'function') window.openExternal(el.href);
  }, true);
})();
