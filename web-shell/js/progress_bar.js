// A bottom bar with the elapsed and total time of the playing track and a seekable track.
(function () {
  if (document.getElementById('om-custom-bar')) return;
  var FONT = __OM_FONT_URL__;
/*__OM_HELPERS__*/
  function fmt(s) {
    if (!isFinite(s) || s < 0) s = 0;
    var m = Math.floor(s / 60), r = Math.floor(s % 60);
    return (m < 10 ? '0' : '') + m + ':' + (r < 10 ? '0' : '') + r;
  }
  omWhen(function () { return document.head && document.body; }, function () {
    if (document.getElementById('om-custom-bar')) return;
    if (!document.getElementById('om-roboto-font')) {
      var link = document.createElement('link');
      link.id = 'om-roboto-font';
      link.rel = 'stylesheet';
      link.href = FONT;
      document.head.appendChild(link);
    }
    var bar = document.createElement('div');
    bar.id = 'om-custom-bar';
    bar.style.cssText =
      'position:fixed;left:0;right:0;bottom:0;height:50px;background:#000000;display:flex;' +
      'flex-direction:row;align-items:center;padding:0 20px;box-sizing:border-box;z-index:999999;' +
      "color:#ffffff;font-family:'Roboto',sans-serif;box-shadow:0 -2px 10px rgba(0,0,0,0.5)";
    var timeCss = 'width:60px;text-align:center;font-size:14px;font-weight:500;letter-spacing:0.5px';
    var cur = document.createElement('span');
    cur.id = 'om-cur-time';
    cur.style.cssText = timeCss;
    cur.textContent = '00:00';
    var track = document.createElement('div');
    track.id = 'om-progress-track';
    track.style.cssText =
      'flex:1;height:6px;background:#333333;border-radius:3px;margin:0 15px;cursor:pointer;position:relative';
    var fill = document.createElement('div');
    fill.id = 'om-progress-fill';
    fill.style.cssText = 'height:100%;width:0%;background:#ffffff;border-radius:3px';
    track.appendChild(fill);
    var tot = document.createElement('span');
    tot.id = 'om-tot-time';
    tot.style.cssText = timeCss;
    tot.textContent = '00:00';
    bar.appendChild(cur);
    bar.appendChild(track);
    bar.appendChild(tot);
    document.body.appendChild(bar);
    document.body.style.paddingBottom = '50px';

    function read() {
      var m = omMedium(true);
      var el = m ? m.currentTime || 0 : 0;
      var total = m && isFinite(m.duration) ? m.duration : 0;
      if (!el || !total) {
        var c = document.querySelector('.ytp-time-current,[class*="currentTime"],[class*="time-current"]');
        var d = document.querySelector('.ytp-time-duration,[class*="duration"],[class*="time-duration"]');
        if (c) el = omFields(c.textContent);
        if (d) total = omFields(d.textContent);
      }
      return { elapsed: el, total: total };
    }
    // Writing the same text or width again still makes WebKit lay out and repaint the page:
    // the bar is touched only when what it shows changes, so an idle page stays idle.
    var shown = { cur: '00:00', tot: '00:00', width: '0%' };
    function update() {
      if (document.hidden) return;
      var t = read();
      var c = fmt(t.elapsed), d = fmt(t.total);
      var w = (t.total > 0 ? (t.elapsed / t.total) * 100 : 0) + '%';
      if (c !== shown.cur) cur.textContent = shown.cur = c;
      if (d !== shown.tot) tot.textContent = shown.tot = d;
      if (w !== shown.width) fill.style.width = shown.width = w;
    }
    track.addEventListener('click', function (ev) {
      var m = omMedium(true);
      if (!m || !isFinite(m.duration)) return;
      var r = track.getBoundingClientRect();
      if (!(r.width > 0)) return;
      m.currentTime = ((ev.clientX - r.left) / r.width) * m.duration;
      update();
    });
    setInterval(update, 250);
    document.addEventListener('visibilitychange', update);
    document.addEventListener('play', update, true);
    document.addEventListener('pause', update, true);
    update();
  });
  console.log('[Onmira] Custom player bar injected.');
})();
