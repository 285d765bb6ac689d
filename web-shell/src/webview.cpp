#include "webview.hpp"

#include <algorithm>

#include "core.hpp"

namespace webview {

namespace {

// The message handler's name is random so that frames of other origins inside a page,
// which see the same handler namespace, cannot guess it.
std::string random_channel() {
  std::string name = "om";
  for (int i = 0; i < 4; ++i) {
    char buf[16];
    g_snprintf(buf, sizeof buf, "%08x", g_random_int());
    name += buf;
  }
  return name;
}

gboolean run_dispatched(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void free_dispatched(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

std::unique_ptr<Webview> Webview::create() {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  std::unique_ptr<Webview> w(new Webview());
  w->channel_ = random_channel();
  w->content_ = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          w->content_, w->channel_.c_str(), nullptr))
    return nullptr;
  std::string signal = "script-message-with-reply-received::" + w->channel_;
  g_signal_connect(w->content_, signal.c_str(), G_CALLBACK(on_message), w.get());
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(w->content_);
  if (!view) return nullptr;
  w->view_ = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window_ = GTK_WINDOW(window);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w.get());
  gtk_widget_grab_focus(view);
  gtk_widget_show_all(window);
  return w;
}

// The window is gone (closed by the user or destroyed by GTK): forget it and its view, and
// end the loop.
void Webview::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Webview*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  w->terminate();
}

Webview::~Webview() {
  if (pump_) g_source_remove(pump_);
  if (cut_) g_source_remove(cut_);
  for (Waiting& w : waiting_) drop(w);
  waiting_.clear();
  for (auto& [id, p] : pending_) {
    webkit_script_message_reply_unref(p.reply);
    g_object_unref(p.context);
  }
  pending_.clear();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

void Webview::answer(WebKitScriptMessageReply* reply, JSCContext* context, int status,
                     const std::string& json) {
  std::string body = "{\"s\":" + std::to_string(status) + ",\"v\":" + json + "}";
  JSCValue* v = jsc_value_new_string(context, body.c_str());
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
}

void Webview::refuse(WebKitScriptMessageReply* reply, JSCContext* context, const char* message) {
  answer(reply, context, 1, core::JsonString(message));
}

void Webview::drop(Waiting& w) {
  g_object_unref(w.message);
  webkit_script_message_reply_unref(w.reply);
  w.message = nullptr;
  w.reply = nullptr;
}

// The page may post a text of any size: its length and the name before the first line feed
// are read in the page's own terms, by a small function of the message's context, so that a
// text refused for its size is never copied out. The function is made again for each message
// (its compiled code is cached by the engine): held on to, it would keep alive the context,
// which WebKit replaces after a quiet spell.
bool Webview::measure(JSCValue* value, size_t* length, std::string* name) {
  JSCContext* ctx = jsc_value_get_context(value);
  JSCValue* probe = jsc_context_evaluate(
      ctx,
      "(function(s){if(typeof s!=='string')return '';var h=s.slice(0,65),i=h.indexOf('\\n');"
      "return s.length+' '+(i<0?h:h.slice(0,i));})",
      -1);
  JSCValue* head = probe && jsc_value_is_function(probe)
                       ? jsc_value_function_call(probe, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                       : nullptr;
  if (probe) g_object_unref(probe);
  if (jsc_context_get_exception(ctx)) jsc_context_clear_exception(ctx);
  char* text = head && jsc_value_is_string(head) ? jsc_value_to_string(head) : nullptr;
  if (head) g_object_unref(head);
  bool ok = text && *text;
  if (ok) {
    char* end = nullptr;
    *length = static_cast<size_t>(g_ascii_strtoull(text, &end, 10));
    ok = end && *end == ' ';
    if (ok) *name = end + 1;
  }
  g_free(text);
  return ok;
}

// A flooding page is refused many times a second: one line per refusal, at most one a second
// for each name, the others counted in the next line.
void Webview::log_refusal(const std::string& name, Binding& b, const std::string& why) {
  gint64 now = g_get_monotonic_time();
  if (b.last_log && now - b.last_log < G_USEC_PER_SEC) {
    ++b.unlogged;
    return;
  }
  if (b.unlogged)
    core::LogLine(2, "[Bridge] Appel %s refusé : %s (et %llu refus avant lui)", name.c_str(),
                  why.c_str(), b.unlogged);
  else
    core::LogLine(2, "[Bridge] Appel %s refusé : %s", name.c_str(), why.c_str());
  b.last_log = now;
  b.unlogged = 0;
}

gboolean Webview::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<Webview*>(self);
  JSCContext* ctx = jsc_value_get_context(value);
  // However little each message costs here, a page posting in a loop sends more than the main
  // loop can take in, and the rest waits in WebKit's queues in this process: past
  // kFloodMessages in a second the page loses the channel for a moment.
  gint64 now = g_get_monotonic_time();
  if (now - w->counted_since_ >= G_USEC_PER_SEC) {
    w->counted_since_ = now;
    w->counted_ = 0;
  }
  if (++w->counted_ > kFloodMessages && !w->cut_) w->cut_channel();
  if (w->cut_) {
    refuse(reply, ctx, kQueueFull);
    return TRUE;
  }
  // The page side posts "name\nargs-json".
  size_t length = 0;
  std::string name;
  auto it = w->measure(value, &length, &name) ? w->handlers_.find(name) : w->handlers_.end();
  if (it == w->handlers_.end()) {
    answer(reply, ctx, 1, "\"Erreur\"");
    return TRUE;
  }
  Binding& b = it->second;
  if (length > b.limits.max_length) {
    w->log_refusal(name, b, std::to_string(length) + " caractères, au plus " +
                                std::to_string(b.limits.max_length));
    refuse(reply, ctx, kTooLarge);
    return TRUE;
  }
  size_t queued = 0;
  for (auto q = w->waiting_.begin(); q != w->waiting_.end(); ++q) {
    if (q->name != name) continue;
    if (b.limits.calls == Calls::kNewest) {
      // Only the newest state matters: the waiting call is answered as done.
      answer(q->reply, jsc_value_get_context(q->message), 0, "null");
      drop(*q);
      w->waiting_.erase(q);
      break;
    }
    ++queued;
  }
  // `queue` wait behind the one that runs, or will run first.
  if (b.limits.calls == Calls::kInOrder && queued >= b.limits.queue + (b.running > 0 ? 0 : 1)) {
    w->log_refusal(name, b, "trop de demandes en attente");
    refuse(reply, ctx, kQueueFull);
    return TRUE;
  }
  w->waiting_.push_back(
      Waiting{name, JSC_VALUE(g_object_ref(value)), webkit_script_message_reply_ref(reply)});
  w->schedule_pump();
  return TRUE;
}

// When the waiting call at `w` may run (G_MAXINT64: once a running call of its name ends).
gint64 Webview::due(const Waiting& w) {
  const Binding& b = handlers_[w.name];
  if (b.running > 0) return G_MAXINT64;
  return b.last_start ? b.last_start + kGapMs * 1000 : 0;
}

// The next waiting call to run: the first of each in-order name; of the newest-only calls,
// only the first one, as what they tell must reach the native side in the order told.
std::list<Webview::Waiting>::iterator Webview::next(gint64* at) {
  *at = G_MAXINT64;
  auto best = waiting_.end();
  bool newest_seen = false;
  for (auto q = waiting_.begin(); q != waiting_.end(); ++q) {
    bool newest = handlers_[q->name].limits.calls == Calls::kNewest;
    if (newest && newest_seen) continue;
    newest_seen = newest_seen || newest;
    gint64 d = due(*q);
    if (d < *at) {
      *at = d;
      best = q;
    }
  }
  return best;
}

// A page that floods again soon after it got the channel back loses it twice as long each time.
void Webview::cut_channel() {
  gint64 now = g_get_monotonic_time();
  bool again = reconnected_ && now - reconnected_ < 10 * G_USEC_PER_SEC;
  cut_ms_ = again ? std::min(cut_ms_ * 2, kLongestCutMs) : kCutMs;
  core::LogLine(2, "[Bridge] La page envoie plus de %d demandes par seconde : elle est coupée "
                   "du programme pendant %u s", kFloodMessages, cut_ms_ / 1000);
  webkit_user_content_manager_unregister_script_message_handler(content_, channel_.c_str());
  cut_ = g_timeout_add_full(G_PRIORITY_DEFAULT, cut_ms_, on_cut_over, this, nullptr);
}

gboolean Webview::on_cut_over(gpointer self) {
  auto* w = static_cast<Webview*>(self);
  w->cut_ = 0;
  w->reconnected_ = g_get_monotonic_time();
  w->counted_ = 0;
  w->counted_since_ = g_get_monotonic_time();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      w->content_, w->channel_.c_str(), nullptr);
  return G_SOURCE_REMOVE;
}

void Webview::schedule_pump() {
  gint64 at = 0;
  next(&at);
  if (at == G_MAXINT64) return;  // the end of a running call schedules the next
  gint64 now = g_get_monotonic_time();
  at = std::max(at, now);
  if (pump_ && pump_due_ <= at) return;
  if (pump_) g_source_remove(pump_);
  pump_due_ = at;
  pump_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>((at - now + 999) / 1000),
                             on_pump, this, nullptr);
}

gboolean Webview::on_pump(gpointer self) {
  auto* w = static_cast<Webview*>(self);
  w->pump_ = 0;
  w->pump();
  w->schedule_pump();
  return G_SOURCE_REMOVE;
}

// Runs the waiting calls that are due, in their order.
void Webview::pump() {
  for (;;) {
    gint64 at = 0;
    auto q = next(&at);
    if (q == waiting_.end() || at > g_get_monotonic_time()) return;
    Waiting w = *q;
    waiting_.erase(q);
    start(w);
  }
}

void Webview::start(Waiting w) {
  char* raw = jsc_value_to_string(w.message);
  std::string text = raw ? raw : "";
  g_free(raw);
  size_t nl = text.find('\n');
  std::string args = nl == std::string::npos ? "" : text.substr(nl + 1);
  text.clear();
  text.shrink_to_fit();
  std::string id = std::to_string(++next_id_);
  pending_[id] = Pending{w.reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(w.message))),
                         w.name};
  g_object_unref(w.message);
  Binding& b = handlers_[w.name];
  ++b.running;
  b.last_start = g_get_monotonic_time();
  Handler handler = b.handler;  // the handler may bind further names
  handler(id, args);
}

void Webview::bind(const std::string& name, Handler handler, Limits limits) {
  Binding& b = handlers_[name];
  b.handler = std::move(handler);
  b.limits = limits;
  std::string js =
      // The channel is looked up at each call: a page cut off for a flood gets a new one.
      "(function(){var c=" + core::JsonString(channel_) + ",n=" + core::JsonString(name) + ";"
      "function post(m){var p;try{var w=window.webkit.messageHandlers;p=w[c].postMessage(m);}"
      "catch(e){return Promise.reject(" + core::JsonString(kQueueFull) + ");}"
      "return p.then(function(r){var o=JSON.parse(r);if(o.s===0)return o.v;throw o.v;});}"
      "function text(a){try{return JSON.stringify(Array.prototype.slice.call(a));}"
      "catch(e){return '[]';}}"
      // A message the shell would refuse is not copied over to it at all.
      "var max=" + std::to_string(limits.max_length) + ",big=" + core::JsonString(kTooLarge) + ";"
      "function fits(m){return m.length<=max;}";
  if (limits.calls == Calls::kInOrder) {
    js += "window[n]=function(){var m=n+'\\n'+text(arguments);"
          "return fits(m)?post(m):Promise.reject(big);};})();";
  } else {
    // The shell keeps its own bound; this one spares a page that reports faster than the shell
    // answers the messages it would otherwise pile up in its own process. The waiting calls
    // live in one object the names share, under the channel's name, so the order of different
    // names is kept, and every caller a call replaced shares its answer.
    js += "var k=" + core::JsonString(channel_ + "q") + ";var q=window[k];"
          "if(!q){q={busy:false,wait:[]};Object.defineProperty(window,k,{value:q});}"
          "function pump(){var e=q.wait.shift();if(!e){q.busy=false;return;}q.busy=true;"
          "var p=post(e.m);p.then(e.ok,e.no);p.then(pump,pump);}"
          "window[n]=function(){var m=n+'\\n'+text(arguments),e=null;"
          "if(!fits(m))return Promise.reject(big);"
          "for(var i=0;i<q.wait.length;i++)if(q.wait[i].n===n){e=q.wait.splice(i,1)[0];break;}"
          "if(!e){e={n:n};e.p=new Promise(function(ok,no){e.ok=ok;e.no=no;});}"
          "e.m=m;q.wait.push(e);if(!q.busy)pump();return e.p;};})();";
  }
  init(js);
}

void Webview::resolve(const std::string& id, int status, const std::string& json) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending p = it->second;
  pending_.erase(it);
  answer(p.reply, p.context, status, json);
  webkit_script_message_reply_unref(p.reply);
  g_object_unref(p.context);
  auto b = handlers_.find(p.name);
  if (b != handlers_.end() && b->second.running > 0) --b->second.running;
  schedule_pump();
}

void Webview::init(const std::string& js) {
  WebKitUserScript* script = webkit_user_script_new(
      js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

void Webview::eval(const std::string& js) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Webview::navigate(const std::string& url) {
  if (view_) webkit_web_view_load_uri(view_, url.c_str());
}

void Webview::set_html(const std::string& html) {
  if (view_) webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

void Webview::set_size(int width, int height, Hint hint) {
  if (!window_) return;
  if (hint == Hint::kMin) {
    GdkGeometry g{};
    g.min_width = width;
    g.min_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &g, GDK_HINT_MIN_SIZE);
    return;
  }
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_resize(window_, width, height);
}

std::string Webview::uri() const {
  if (!view_) return "";
  const char* u = webkit_web_view_get_uri(view_);
  return u ? u : "";
}

void Webview::run() {
  running_ = true;
  gtk_main();
  running_ = false;
}

void Webview::terminate() {
  if (running_) {
    running_ = false;
    gtk_main_quit();
  }
}

void Webview::dispatch(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_dispatched, new std::function<void()>(std::move(fn)),
                  free_dispatched);
}

}  // namespace webview
