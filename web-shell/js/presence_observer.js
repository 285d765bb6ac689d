// Watches the page's player and tells the shell what plays, sending only what changed.
(function () {
  var IMAGE_HOSTS = __OM_IMAGE_HOSTS__;
  var lastKey = '';
  var lastPlaying = null;
  var estimate = 0;
  var lastSent = -1;
  var captured = 0;

/*__OM_HELPERS__*/
  function text(sel) {
    var el = document.querySelector(sel);
    return el ? (el.textContent || '').trim() : null;
  }
  function metadata() {
    var ms = navigator.mediaSession;
    return ms && ms.metadata ? ms.metadata : null;
  }
  function clean(raw, artist) {
    var t = String(raw || '').replace(/\s*[|\u2013\u2014-]\s*Onmira$/, '').trim();
    if (artist && artist !== 'Onmira') {
      var tail = ' - ' + artist;
      if (t.length > tail.length && t.slice(-tail.length) === tail) t = t.slice(0, -tail.length).trim();
    }
    return t;
  }
  function getArtist() {
    var md = metadata();
    if (md) return md.artist || '';
    var sels = ['.player [class*="artist"]', '[class*="trackArtist"]', '.subtitle', '.subtext'];
    for (var i = 0; i < sels.length; i++) {
      var t = text(sels[i]);
      if (t !== null) return t;
    }
    return 'Onmira';
  }
  function getTitle(artist) {
    var md = metadata();
    if (md) return clean(md.title, artist);
    var m = omMedium();
    if (!m || !(m.currentSrc || m.src)) return '';
    if (document.title && document.title !== 'Onmira') return clean(document.title, artist);
    var sels = ['.ytp-title-link', '.player [class*="title"]', '[class*="trackTitle"]', 'h1', 'h2'];
    for (var i = 0; i < sels.length; i++) {
      var t = text(sels[i]);
      if (t !== null) return t === 'Onmira' ? '' : t;
    }
    return '';
  }
  function getCover() {
    var md = metadata();
    if (md && md.artwork && md.artwork.length) return md.artwork[md.artwork.length - 1].src;
    var imgs = document.images;
    for (var i = 0; i < imgs.length; i++) {
      var src = imgs[i].src || '';
      for (var h = 0; h < IMAGE_HOSTS.length; h++) {
        if (src.indexOf(IMAGE_HOSTS[h]) >= 0 && imgs[i].naturalWidth > 50) return src;
      }
    }
    return null;
  }
  function finite(v) {
    return typeof v === 'number' && isFinite(v) && v > 0 ? v : 0;
  }
  // A length from the page's own globals, read by name: top-level let and const make no
  // property of window. A missing or unfinished binding, or a getter that throws, gives 0.
  function fromPage(read) {
    try {
      return finite(read());
    } catch (e) {
      return 0;
    }
  }
  function mediaState() {
    var ms = navigator.mediaSession;
    var m = omMedium();
    var playing = !!(ms && ms.playbackState === 'playing');
    var pos = 0, dur = 0;
    if (m) {
      if (!playing) playing = !m.paused && !m.ended;
      pos = m.currentTime || 0;
      dur = isFinite(m.duration) ? m.duration : 0;
    }
    if (!dur || !pos) {
      var c = document.querySelector('.ytp-time-current, [class*="currentTime"], [class*="time-current"], [class*="timeDisplay"], [class*="current-time"]');
      var d = document.querySelector('.ytp-time-duration, [class*="duration"], [class*="time-duration"], [class*="totalTime"], [class*="total-time"], [class*="timeTotal"], [class*="length"]');
      if (c) pos = omFields(c.textContent);
      if (d) dur = omFields(d.textContent);
    }
    if (!dur && m) dur = finite(m.duration);
    if (!dur) dur = fromPage(function () { return typeof audio !== 'undefined' && audio.duration; });
    if (!dur) {
      dur = fromPage(function () {
        return typeof state !== 'undefined' && state.currentTrack.durationMs / 1000;
      });
    }
    if (!dur) {
      var tt = document.getElementById('time-total');
      var tv = tt ? (tt.textContent || '').trim() : '';
      if (tv && tv !== '--:--' && tv !== '\u25CF' && tv !== '0:00') {
        var parts = tv.split(':');
        dur = finite((parseFloat(parts[0]) || 0) * 60 + (parseFloat(parts[1]) || 0));
      }
    }
    if (!dur && captured > 0) dur = captured;
    if (!dur) {
      var withData = document.querySelector('[data-duration]');
      if (withData) dur = finite(parseFloat(withData.getAttribute('data-duration')));
    }
    if (!dur && window.YT && window.YT.Player) {
      try {
        var frames = document.querySelectorAll('iframe');
        for (var i = 0; i < frames.length; i++) {
          if ((frames[i].src || '').indexOf('youtube') < 0) continue;
          if (frames[i].id && window.YT.get) {
            var p = window.YT.get(frames[i].id);
            if (p && p.getDuration) dur = finite(p.getDuration());
          }
          break;
        }
      } catch (e) {}
    }
    if (!playing) {
      var pauses = document.querySelectorAll('[class*="pause"], [class*="Pause"]');
      for (var j = 0; j < pauses.length; j++) {
        if (pauses[j].offsetParent !== null) {
          playing = true;
          break;
        }
      }
    }
    return { playing: playing, position: pos, duration: dur };
  }
  function update() {
    try {
      var artist = getArtist();
      var title = getTitle(artist);
      if (!title || title === 'Onmira') return;
      var cover = getCover();
      var st = mediaState();
      var key = title + '|' + artist;
      var isNew = key !== lastKey;
      if (isNew) {
        lastKey = key;
        estimate = 0;
      }
      var dur = st.duration > 0 ? st.duration : captured;
      var before = estimate;
      if (!(dur > 0) && !(estimate > 0) && st.position > 5) {
        estimate = Math.max(st.position + 5, 30);
        dur = estimate;
      }
      var seek = st.playing && lastSent >= 0 && Math.abs(st.position - lastSent) > 3;
      var durChanged = dur > 0 && (isNew || before < dur);
      if (isNew || durChanged || seek) {
        if (typeof window.updatePresence === 'function') {
          window.updatePresence({ title: title, artist: artist, thumbnail: cover,
                                  playing: st.playing, currentTime: st.position, duration: dur });
        }
      }
      lastSent = st.position;
      if (st.playing !== lastPlaying) {
        lastPlaying = st.playing;
        lastSent = st.position;
        if (typeof window.playbackState === 'function') {
          window.playbackState({ playing: st.playing, currentTime: st.position, duration: dur });
        }
      }
    } catch (e) {}
  }
  window.addEventListener('message', function (ev) {
    var data;
    try {
      data = typeof ev.data === 'string' ? JSON.parse(ev.data) : null;
    } catch (e) {
      return;
    }
    if (!data || typeof data !== 'object') return;
    if (data.event === 'infoDelivery' && data.info && typeof data.info === 'object') {
      if (data.info.duration > 0) captured = data.info.duration;
      update();
    } else if (data.event === 'onStateChange') {
      update();
    }
  });
  var ms = navigator.mediaSession;
  if (ms && typeof ms.addEventListener === 'function') {
    try {
      ms.addEventListener('metadatachange', update);
      ms.addEventListener('playbackstatechange', update);
    } catch (e) {}
  }
  ['play', 'pause', 'seeked', 'loadedmetadata', 'ended'].forEach(function (name) {
    document.addEventListener(name, function () { setTimeout(update, 0); }, true);
  });
  setInterval(update, 1000);
  setTimeout(update, 500);
  console.log('[Onmira] Discord RPC observer initialized');
})();
