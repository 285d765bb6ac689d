// Exchanges the web sign-in for an API token and hands it to the shell for the terminal
// client. Runs only on the service's own pages; the token never comes back to the page.
(function () {
  var ORIGIN = __OM_ORIGIN__;
  if (location.origin !== ORIGIN || window.__omTuiLink) return;
  window.__omTuiLink = true;
  var running = false, lastCheck = 0;
  async function sync() {
    if (running || typeof window.omTuiLinkState !== 'function') return;
    running = true;
    try {
      var state = await window.omTuiLinkState();
      if (state && state.loggedOut) return;
      if (state && state.hasToken && Date.now() - lastCheck < 600000) return;
      lastCheck = Date.now();
      var me = await fetch('/api/auth/me', { credentials: 'same-origin', cache: 'no-store' });
      var user = me.ok ? (await me.json()).user : null;
      if (!user || user.impersonating) return;
      if (state && state.hasToken && String(state.userId) === String(user.id)) return;
      var ex = await fetch('/api/auth/token/exchange', { method: 'POST', credentials: 'same-origin' });
      if (!ex.ok) return;
      var body = await ex.json();
      if (body && typeof body.token === 'string') {
        await window.omTuiLinkSave(body.token, String(user.id),
                                   user.username == null ? '' : String(user.username));
      }
    } catch (e) {
    } finally {
      running = false;
    }
  }
  setTimeout(function () {
    sync();
    setInterval(sync, 20000);
  }, 4000);
})();
