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
  // With `pageOnly`, a page that has the function is taken at its word, even when it answers
  // nothing (no deck plays).
  function omMedium(pageOnly) {
    if (typeof window.omCurrentDeck === 'function') {
      var d = null;
      try {
        d = window.omCurrentDeck();
      } catch (e) {}
      if (d || pageOnly) return d || null;
    }
    return document.querySelector('audio, video');
  }
  // "1:02:03" -> 3723: colon-separated fields folded left to right.
  function omFields(text) {
    return String(text).split(':').reduce(function (acc, f) {
      return acc * 60 + (parseFloat(f) || 0);
    }, 0);
  }
