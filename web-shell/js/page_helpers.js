  // Shared helpers, inlined into each injected script that needs them.
  // Document-start scripts may run before <html>, <head> and <body> exist.
  function omWhen(test, fn) {
    if (test()) return fn();
    var obs = new MutationObserver(function () {
      if (test()) {
        obs.disconnect();
        fn();
      }
    });
    obs.observe(document, { childList: true, subtree: true });
  }
  // The medium playing now: the page's own answer, else the first audio or video element.
  function omMedium() {
    if (typeof window.omCurrentDeck === 'function') {
      try {
        var d = window.omCurrentDeck();
        if (d) return d;
      } catch (e) {}
    }
    return document.querySelector('audio, video');
  }
  // "1:02:03" -> 3723: colon-separated fields folded left to right.
  function omFields(text) {
    return String(text).split(':').reduce(function (acc, f) {
      return acc * 60 + (parseFloat(f) || 0);
    }, 0);
  }
