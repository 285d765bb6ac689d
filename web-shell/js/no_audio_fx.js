// --no-audio-fx: media elements play, but cannot be routed through Web Audio.
(function () {
  if (typeof window.AudioContext !== 'function') return;
  window.AudioContext.prototype.createMediaElementSource = function () {
    throw new DOMException('Traitement audio désactivé (--no-audio-fx)', 'NotSupportedError');
  };
})();
