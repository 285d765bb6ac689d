// Audio contexts ask for the "playback" latency class (larger buffers, no crackling) unless
// the page asks for another.
(function () {
  var Orig = window.AudioContext;
  if (typeof Orig !== 'function' || Orig.__omPlayback) return;
  function OMAudioContext(options) {
    var o = { latencyHint: 'playback' };
    if (options && typeof options === 'object') {
      for (var k in options) o[k] = options[k];
    }
    return Reflect.construct(Orig, [o], new.target || OMAudioContext);
  }
  OMAudioContext.prototype = Orig.prototype;
  Object.setPrototypeOf(OMAudioContext, Orig);
  Object.defineProperty(OMAudioContext, '__omPlayback', { value: true });
  var webkitToo = window.webkitAudioContext === Orig;
  window.AudioContext = OMAudioContext;
  if (webkitToo) window.webkitAudioContext = OMAudioContext;
})();
