// Tells the shell what the page plays, for the tray menu; only changes are sent.
(function () {
  if (window.__omTraySync) return;
  window.__omTraySync = true;
  var last = null;
  function sync() {
    try {
      var ms = navigator.mediaSession;
      var playing = !!(ms && ms.playbackState === 'playing');
      if (!playing) {
        var b = document.getElementById('btn-play');
        var label = b ? b.getAttribute('aria-label') || b.getAttribute('title') || '' : '';
        playing = label.toLowerCase().indexOf('pause') >= 0;
      }
      var md = ms && ms.metadata;
      var now = { playing: playing, title: (md && md.title) || '', artist: (md && md.artist) || '' };
      var text = JSON.stringify(now);
      if (text === last) return;
      last = text;
      if (typeof window.omTraySync === 'function') window.omTraySync(now);
    } catch (e) {}
  }
  setInterval(sync, 1000);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', sync);
  else sync();
})();
