// The injected scripts, exactly as the shell builds them, run in headless Chromium against
// small fixture pages served on 127.0.0.1; each page writes what it saw into <pre id="out">.
// Where a result depends on timers, the page stands in a clock of its own (kClock) and moves
// it by hand: how many ticks fit in a wait then never hangs on how busy the machine is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "bridge.hpp"
#include "core.hpp"
#include "overlays.hpp"
#include "support/test_env.hpp"
#include "support/test_server.hpp"

namespace {

using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;

// The link policy reads the service's host once per process.
const int origin_set = setenv("ONMIRA_ORIGIN", "https://onmira.test", 1);

bool HaveChromium() { return access("/usr/bin/chromium", X_OK) == 0; }

std::string Unescape(std::string s) {
  for (auto [from, to] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"},
                          {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}})
    s = core::Substitute(s, from, to);
  return s;
}

// Replaces the page's timers with a clock that moves only when clock.advance(ms) is called:
// the timers due meanwhile run at once, in deadline order (the earlier scheduled first when
// equal), as the browser runs them.
const char* kClock = R"(
var clock = (function () {
  var now = 0, seq = 0, timers = {};
  function add(fn, ms, args, repeat) {
    var id = ++seq, delay = Math.max(0, Number(ms) || 0);
    timers[id] = {fn: fn, args: args, due: now + delay, every: repeat ? Math.max(1, delay) : 0, order: id};
    return id;
  }
  window.setTimeout = function (fn, ms) { return add(fn, ms, [].slice.call(arguments, 2), false); };
  window.setInterval = function (fn, ms) { return add(fn, ms, [].slice.call(arguments, 2), true); };
  window.clearTimeout = window.clearInterval = function (id) { delete timers[id]; };
  return {
    now: function () { return now; },
    advance: function (ms) {
      var end = now + ms;
      for (;;) {
        var next = null, id;
        for (id in timers) {
          var t = timers[id];
          if (t.due <= end && (!next || t.due < next.t.due || (t.due === next.t.due && t.order < next.t.order)))
            next = {id: id, t: t};
        }
        if (!next) break;
        now = next.t.due;
        if (next.t.every) { next.t.due += next.t.every; next.t.order = ++seq; } else delete timers[next.id];
        try { next.t.fn.apply(window, next.t.args); } catch (e) { console.error(e); }
      }
      now = end;
    }
  };
})();)";

class ScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)origin_set;
    if (!HaveChromium()) GTEST_SKIP() << "needs Debian's chromium";
  }
  // A page: `pre` runs first (stand-ins the page would define before), then the injected
  // scripts, then the fixture's own head and body. `pre` and `body` may call out(value).
  static std::string Page(const std::string& pre, const std::vector<std::string>& injected,
                          const std::string& body, const std::string& title = "Onmira") {
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title><script>function out(v){var p=document.getElementById('out');"
                       "if(!p){p=document.createElement('pre');p.id='out';"
                       "document.documentElement.appendChild(p);}"
                       "p.textContent=JSON.stringify(v);}" + pre + "</script>";
    for (const std::string& s : injected) html += "<script>" + s + "</script>";
    return html + "</head><body>" + body + "</body></html>";
  }
  // Loads the page in Chromium for `budget_ms` of virtual time; what out() last wrote.
  std::string Run(const std::string& html, int budget_ms) {
    std::string path = "/page" + std::to_string(++pages_);
    server_.on("GET", path, Reply::text(html, 200, "text/html; charset=utf-8"));
    TempDir profile;
    auto r = testing_support::run_program(
        // One process: Chromium signals its helper processes by id, SIGKILL a while after a
        // SIGTERM, even once they have ended and their ids are free again; on a machine whose
        // ids wrap within minutes, another test started meanwhile may hold one of them.
        {"chromium", "--headless", "--no-sandbox", "--single-process", "--disable-gpu", "--no-first-run",
         // Outside hosts (the web-font service) fail at once instead of waiting on DNS.
         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
         "--user-data-dir=" + profile.path(), "--virtual-time-budget=" + std::to_string(budget_ms),
         "--dump-dom", server_.url(path)},
        120);
    size_t at = r.out.find("<pre id=\"out\">");
    size_t end = r.out.find("</pre>", at);
    if (at == std::string::npos || end == std::string::npos) return "no output: " + r.err;
    at += 14;
    return Unescape(r.out.substr(at, end - at));
  }
  TestServer server_;
  int pages_ = 0;
};

TEST_F(ScriptsTest, LinksToOtherSitesGoToTheDesktopBrowser) {
  // Only a link that asks for a new tab (target, Ctrl or Meta) and leaves the service goes to
  // the browser; a plain link and window.open stay in the view.
  std::string body = R"(
<a id="own" href="https://onmira.test/x" target="_blank">a</a>
<a id="sub" href="https://cdn.ONMIRA.test/y" target="_blank">b</a>
<a id="out_" href="https://other.example/z" target="_blank"><span id="inner">c</span></a>
<a id="ctrl" href="https://other.example/ctrl">d</a>
<a id="meta" href="mailto:a@other.example">m</a>
<a id="evil" href="https://evilonmira.test/e" target="_blank">e</a>
<a id="plain" href="https://other.example/plain">p</a>
<script>
var opened = [], reached = [];
window.openExternal = function (h) { opened.push(h); return Promise.resolve(null); };
document.addEventListener('click', function (ev) { reached.push(ev.target.id); ev.preventDefault(); });
document.getElementById('own').click();
document.getElementById('sub').click();
document.getElementById('inner').click();
document.getElementById('ctrl').dispatchEvent(
    new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}));
document.getElementById('meta').dispatchEvent(
    new MouseEvent('click', {bubbles: true, cancelable: true, metaKey: true}));
document.getElementById('evil').click();
document.getElementById('plain').click();
var w = window.open('#popup'), none = window.open('');
out({opened: opened, reached: reached, w: w, none: none, hash: location.hash});
</script>)";
  EXPECT_EQ(Run(Page("", {bridge::LinkPolicyScript()}, body), 500),
            R"({"opened":["https://other.example/z","https://other.example/ctrl",)"
            R"("mailto:a@other.example","https://evilonmira.test/e"],)"
            R"("reached":["own","sub","plain"],"w":null,"none":null,"hash":"#popup"})");
}

TEST_F(ScriptsTest, AudioContextsAskForPlaybackLatencyOnce) {
  // A stand-in engine class records what it was built with.
  std::string pre = R"(
function Engine(o) { this.opts = o; }
Engine.prototype.createMediaElementSource = function () { return 'source'; };
Engine.shared = 7;
window.AudioContext = Engine; window.webkitAudioContext = Engine;)";
  std::string body = R"(<script>
var a = new AudioContext(), b = new AudioContext({latencyHint: 'interactive', sampleRate: 44100});
class Sub extends AudioContext {}
var s = new Sub();
out({a: a.opts, b: b.opts, inst: a instanceof Engine, sub: s instanceof Sub,
     mark: AudioContext.__omPlayback === true, statics: AudioContext.shared,
     webkit: webkitAudioContext === AudioContext,
     once: Object.getPrototypeOf(AudioContext) === Engine, src: a.createMediaElementSource()});
</script>)";
  std::string wrapper = bridge::AudioContextScript();
  EXPECT_EQ(Run(Page(pre, {wrapper, wrapper}, body), 300),
            R"({"a":{"latencyHint":"playback"},"b":{"latencyHint":"interactive","sampleRate":44100},)"
            R"("inst":true,"sub":true,"mark":true,"statics":7,"webkit":true,"once":true,"src":"source"})");

  // Chromium's own class, wrapped, with the no-audio-fx blocker after it.
  std::string real = R"(<script>
var r = {};
var ctx = new AudioContext();
r.real = ctx instanceof BaseAudioContext;
try { ctx.createMediaElementSource(document.createElement('audio')); r.fx = 'allowed'; }
catch (e) { r.fx = e.name + ': ' + e.message + ': ' + (e instanceof DOMException); }
out(r);
</script>)";
  EXPECT_EQ(Run(Page("", {wrapper, bridge::NoAudioFxScript()}, real), 300),
            R"({"real":true,"fx":"NotSupportedError: Traitement audio désactivé (--no-audio-fx): true"})");
}

TEST_F(ScriptsTest, BootOverlayHidesThePageUntilItHasLoaded) {
  std::string overlay = overlays::SplashOverlayScript();
  std::string sampler = std::string(kClock) + R"(
var samples = {};
function sample(name) {
  var o = document.getElementById('om-splash');
  samples[name] = o ? [o.parentNode === document.documentElement ? 'root' : 'elsewhere',
                       o.style.opacity, document.querySelectorAll('#om-splash').length] : 'gone';
})";
  // Samples the overlay at moments after the load event, once the overlay has seen it.
  std::string body = R"(<script>
samples.logo = !!document.querySelector('#om-splash svg.om-logo-svg');
// Drawn white before the page's own styles load (the inherited ink is black).
samples.ink = getComputedStyle(document.querySelector('#om-splash svg')).color;
samples.style = /@keyframes om-logo-anim/.test(document.head.innerHTML);
samples.font = !!document.querySelector('link[rel=stylesheet][href*="Roboto"]');
window.addEventListener('load', function () {
  sample('load');
  [700, 1000, 1300, 1500].forEach(function (t) { clock.advance(t - clock.now()); sample('t' + t); });
  out(samples);
});
</script>)";
  EXPECT_EQ(Run(Page(sampler, {overlay, overlay}, body), 3000),
            R"x({"logo":true,"ink":"rgb(255, 255, 255)","style":true,"font":true,"load":["root","1",1],"t700":["root","1",1],)x"
            R"("t1000":["root","0",1],"t1300":["root","0",1],"t1500":"gone"})");

  // Run on a page that is already complete: hidden 800 ms later, gone 600 ms after that.
  std::string late = R"(<script>
var text = )" + core::JsonString(overlay) + R"(, samples = {};
function sample(name) {
  var o = document.getElementById('om-splash');
  samples[name] = o ? o.style.opacity : 'gone';
}
window.addEventListener('load', function () {
  clock.advance(100);
  new Function(text)();
  sample('t0');
  var start = clock.now();
  [700, 900, 1300, 1500].forEach(function (t) { clock.advance(start + t - clock.now()); sample('t' + t); });
  out(samples);
});
</script>)";
  EXPECT_EQ(Run(Page(kClock, {}, late), 3000),
            R"({"t0":"1","t700":"1","t900":"0","t1300":"0","t1500":"gone"})");
}

TEST_F(ScriptsTest, ProgressBarShowsAndSeeksTheCurrentMedium) {
  std::string body = R"(<script>
var r = {}, deck = {currentTime: 65, duration: 200};
function read() {
  return [document.getElementById('om-cur-time').textContent,
          document.getElementById('om-tot-time').textContent,
          document.getElementById('om-progress-fill').style.width];
}
function clickAt(frac) {
  var t = document.getElementById('om-progress-track'), b = t.getBoundingClientRect();
  t.dispatchEvent(new MouseEvent('click', {bubbles: true, clientX: b.left + b.width * frac}));
}
window.addEventListener('load', function () {
  clock.advance(300);
  r.empty = read();
  clickAt(0.5);
  r.afterClick = read();
  r.bars = document.querySelectorAll('#om-custom-bar').length;
  r.pad = document.body.style.paddingBottom;
  window.omCurrentDeck = function () { return deck; };
  clock.advance(300);
  r.deck = read();
  clickAt(0.5);
  r.seeked = [deck.currentTime, read()];
  deck.currentTime = 0; deck.duration = NaN;
  document.body.insertAdjacentHTML('beforeend',
      '<span class="ytp-time-current">1:02:03</span><span class="ytp-time-duration">1:40:00</span>');
  clock.advance(300);
  r.texts = read();
  // Nothing moves: the bar is left alone, so the page does not repaint.
  var changes = new MutationObserver(function () {});
  changes.observe(document.getElementById('om-custom-bar'),
                  {subtree: true, childList: true, attributes: true, characterData: true});
  clock.advance(700);
  r.idle = changes.takeRecords().length;
  // A page whose deck function answers nothing has no medium, whatever elements it holds.
  var first = document.createElement('audio');
  Object.defineProperty(first, 'currentTime', {value: 30});
  Object.defineProperty(first, 'duration', {value: 90});
  document.body.insertBefore(first, document.body.firstChild);
  window.omCurrentDeck = function () { return null; };
  document.querySelector('.ytp-time-current').textContent = '0:10';
  clock.advance(300);
  r.noDeck = read();
  out(r);
});
</script>)";
  std::string bar = overlays::ProgressBarScript();
  EXPECT_EQ(Run(Page(kClock, {bar, bar}, body), 3000),
            R"({"empty":["00:00","00:00","0%"],"afterClick":["00:00","00:00","0%"],"bars":1,)"
            R"("pad":"50px","deck":["01:05","03:20","32.5%"],"seeked":[100,["01:40","03:20","50%"]],)"
            R"("texts":["62:03","100:00","62.05%"],"idle":0,"noDeck":["00:10","100:00","0.166667%"]})");
}

// The observer with recording stand-ins for the presence bindings, on the test's clock:
// finish(at) moves the clock to `at` ms after the page started and writes what was sent.
const std::string kRecorder = std::string(kClock) + R"(
var calls = [];
window.updatePresence = function (p) { calls.push(['update', p]); return Promise.resolve(null); };
window.playbackState = function (p) { calls.push(['state', p]); return Promise.resolve(null); };
function finish(at) { clock.advance(at - clock.now()); out(calls); })";

TEST_F(ScriptsTest, PresenceObserverCleansTheTabTitleAndReportsPauseOnce) {
  std::string body = R"(
<div class="player"><span class="track-artist"> Artiste </span></div>
<script>
var deck = {currentSrc: 'x.mp3', currentTime: 10, duration: 180, paused: false, ended: false};
window.omCurrentDeck = function () { return deck; };
setTimeout(function () { deck.paused = true; }, 2700);
finish(5800);
</script>)";
  std::string got = Run(Page(kRecorder, {overlays::PresenceObserverScript()}, body,
                             "Chanson - Artiste | Onmira"),
                        1000);
  std::string update =
      R"(["update",{"title":"Chanson","artist":"Artiste","thumbnail":null,"playing":%s,)"
      R"("currentTime":10,"duration":180}])";
  auto u = [&](const char* playing) { return core::Substitute(update, "%s", playing); };
  std::string state = R"(["state",{"playing":%s,"currentTime":10,"duration":180}])";
  auto s = [&](const char* playing) { return core::Substitute(state, "%s", playing); };
  // The real duration is known, so each tick (0.5 s, then every second) sends the presence;
  // the playing state is sent only when it changes.
  EXPECT_EQ(got, "[" + u("true") + "," + s("true") + "," + u("true") + "," + u("true") + "," +
                     u("false") + "," + s("false") + "," + u("false") + "," + u("false") + "]");
}

TEST_F(ScriptsTest, PresenceObserverEstimatesUnknownLengths) {
  std::string body = R"(<script>
var deck = {currentSrc: 'x.mp3', currentTime: 0, duration: NaN, paused: false, ended: false};
window.omCurrentDeck = function () { return deck; };
setInterval(function () { deck.currentTime += 1; }, 1000);
setTimeout(function () { deck.duration = 200; }, 9800);
finish(11700);
</script>)";
  std::string got = Run(Page(kRecorder, {overlays::PresenceObserverScript()}, body,
                             "Chanson - Artiste | Onmira"),
                        1000);
  // Durations sent: 0 for the new track, the estimate max(position + 5, 30) once, then the
  // real length once it is known and longer.
  std::vector<std::string> durations;
  for (size_t at = got.find("[\"update\""); at != std::string::npos;
       at = got.find("[\"update\"", at + 1)) {
    size_t d = got.find("\"duration\":", at) + 11;
    durations.push_back(got.substr(d, got.find('}', d) - d));
  }
  EXPECT_EQ(durations, (std::vector<std::string>{"0", "30", "200", "200"})) << got;
  EXPECT_NE(got.find(R"("title":"Chanson - Artiste","artist":"Onmira")"), std::string::npos) << got;
}

// The page's `audio` and `state` give the length the medium does not know, also when declared
// with let or const, which makes no property of window; one that cannot be read (a getter that
// throws, a declaration that never finished) gives way to the next source.
TEST_F(ScriptsTest, PresenceObserverReadsThePagesOwnGlobals) {
  const std::string state = "const state = {currentTrack: {durationMs: 187000}};";
  struct Case {
    const char* name;
    std::string globals;  // the page's scripts before the player's
    const char* duration;
  } cases[] = {
      {"let audio", "<script>let audio = {duration: 215};</script>", "215"},
      {"var audio", "<script>var audio = {duration: 215};</script>", "215"},
      {"const state", "<script>" + state + "</script>", "187"},
      {"throwing getter",
       "<script>let audio = {get duration() { throw new Error('x'); }};" + state + "</script>",
       "187"},
      {"unfinished let",
       "<script>let audio = (function () { throw new Error('x'); })();</script><script>" +
           state + "</script>",
       "187"},
  };
  for (const Case& c : cases) {
    std::string body = c.globals + R"(<script>
window.omCurrentDeck = function () {
  return {currentSrc: 'x.mp3', currentTime: 3, duration: NaN, paused: false, ended: false};
};
finish(600);
</script>)";
    std::string got = Run(Page(kRecorder, {overlays::PresenceObserverScript()}, body,
                               "Chanson | Onmira"),
                          1000);
    std::string d = c.duration;
    EXPECT_EQ(got, R"([["update",{"title":"Chanson","artist":"Onmira","thumbnail":null,)"
                   R"("playing":true,"currentTime":3,"duration":)" + d + "}],"
                   R"(["state",{"playing":true,"currentTime":3,"duration":)" + d + "}]]")
        << c.name;
  }
}

TEST_F(ScriptsTest, PresenceObserverTakesTheMediaSessionAndPlayerMessages) {
  std::string body = R"(<script>
navigator.mediaSession.metadata = new MediaMetadata({title: 'Titre | Onmira', artist: 'Artiste',
    artwork: [{src: '/petit.jpg'}, {src: '/grand.jpg'}]});
navigator.mediaSession.playbackState = 'playing';
window.omCurrentDeck = function () { return {currentSrc: 'x', currentTime: 3, duration: NaN}; };
// What the embedded player posts, delivered at once: a posted message would arrive whenever
// the browser gets to it, not at a moment of the test's clock.
function post(data) { window.dispatchEvent(new MessageEvent('message', {data: data})); }
setTimeout(function () {
  post('pas du json');
  post(JSON.stringify({event: 'infoDelivery', info: {duration: 240}}));
}, 100);
finish(400);
</script>)";
  std::string got = Run(Page(kRecorder, {overlays::PresenceObserverScript()}, body), 1000);
  EXPECT_EQ(got, R"([["update",{"title":"Titre","artist":"Artiste","thumbnail":")" +
                     server_.url("/grand.jpg") +
                     R"(","playing":true,"currentTime":3,"duration":240}],)"
                     R"(["state",{"playing":true,"currentTime":3,"duration":240}]])");
}

}  // namespace
