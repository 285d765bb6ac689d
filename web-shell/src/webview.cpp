#include "webview.hpp"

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

gboolean Webview::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<Webview*>(self);
  // The page side posts "name\nargs-json".
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string text = raw ? raw : "";
  g_free(raw);
  size_t nl = text.find('\n');
  std::string name = nl == std::string::npos ? text : text.substr(0, nl);
  std::string args = nl == std::string::npos ? "" : text.substr(nl + 1);
  auto it = w->handlers_.find(name);
  JSCContext* ctx = jsc_value_get_context(value);
  if (it == w->handlers_.end()) {
    JSCValue* v = jsc_value_new_string(ctx, "{\"s\":1,\"v\":\"Erreur\"}");
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    return TRUE;
  }
  std::string id = std::to_string(++w->next_id_);
  w->pending_[id] = Pending{webkit_script_message_reply_ref(reply),
                            JSC_CONTEXT(g_object_ref(ctx))};
  Handler handler = it->second;  // the handler may bind further names
  handler(id, args);
  return TRUE;
}

void Webview::bind(const std::string& name, Handler handler, Calls calls) {
  handlers_[name] = std::move(handler);
  std::string js =
      "(function(){var h=window.webkit&&window.webkit.messageHandlers&&"
      "window.webkit.messageHandlers[" + core::JsonString(channel_) + "];if(!h)return;"
      "var n=" + core::JsonString(name) + ";"
      "function post(m){return h.postMessage(m).then(function(r){var o=JSON.parse(r);"
      "if(o.s===0)return o.v;throw o.v;});}"
      "function text(a){try{return JSON.stringify(Array.prototype.slice.call(a));}"
      "catch(e){return '[]';}}";
  if (calls == Calls::kEach) {
    js += "window[n]=function(){return post(n+'\\n'+text(arguments));};})();";
  } else {
    // A page that reports faster than the shell answers would otherwise pile its messages up
    // in WebKit's queues without end. The waiting calls live in one object the names share,
    // under the channel's name, so the order of different names is kept.
    js += "var k=" + core::JsonString(channel_ + "q") + ";var q=window[k];"
          "if(!q){q={busy:false,wait:[]};Object.defineProperty(window,k,{value:q});}"
          "function pump(){var e=q.wait.shift();if(!e){q.busy=false;return;}q.busy=true;"
          "var p=post(e.m);p.then(e.ok,e.no);p.then(pump,pump);}"
          "window[n]=function(){var m=n+'\\n'+text(arguments),e=null;"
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
  std::string body = "{\"s\":" + std::to_string(status) + ",\"v\":" + json + "}";
  JSCValue* v = jsc_value_new_string(p.context, body.c_str());
  webkit_script_message_reply_return_value(p.reply, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(p.reply);
  g_object_unref(p.context);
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
