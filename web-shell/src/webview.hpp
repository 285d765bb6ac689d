#pragma once
// The shell's thin layer over GTK and WebKit: one top-level window holding one web view,
// functions bound on the page's window object, scripts run at document start, scripts
// evaluated in the current page, and work handed to the main loop from any thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace webview {

// A bound call: `id` names it for `resolve`, `args` is the JSON text of the argument array.
using Handler = std::function<void(const std::string& id, const std::string& args)>;

class Webview {
 public:
  // Initialises GTK and builds the window and the view; null when either cannot be made.
  static std::unique_ptr<Webview> create();
  ~Webview();
  Webview(const Webview&) = delete;
  Webview& operator=(const Webview&) = delete;

  // The top-level window and the view; null once the window was destroyed.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // How the page's calls of a bound name reach the handler: kEach, every call with its own
  // answer; kNewest, for calls that only tell the newest state, one such call of the view in
  // flight at a time, and calls made meanwhile wait, each name's newest one alone and in the
  // order of their last calls, every caller it replaced sharing its answer.
  enum class Calls { kEach, kNewest };
  // Installs window[name]; each call returns a promise settled by `resolve`.
  void bind(const std::string& name, Handler handler, Calls calls = Calls::kEach);
  // Answers a call once: status 0 resolves the promise with the parsed `json`, any other
  // status rejects it with that value. Unknown or already answered ids are ignored.
  void resolve(const std::string& id, int status, const std::string& json);
  // Adds a script that runs at document start in the top frame of every page.
  void init(const std::string& js);
  void eval(const std::string& js);
  void navigate(const std::string& url);
  // Window size: kNone sets the size, kMin the smallest size the window may take.
  enum class Hint { kNone, kMin };
  void set_size(int width, int height, Hint hint);
  void set_html(const std::string& html);
  // The address of the page shown now ("" when none).
  std::string uri() const;
  void run();
  void terminate();

  // Runs `fn` on the main loop; callable from any thread.
  static void dispatch(std::function<void()> fn);

 private:
  Webview() = default;
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::string channel_;  // the message handler's name, random per process
  std::map<std::string, Handler> handlers_;
  std::map<std::string, Pending> pending_;
  unsigned long long next_id_ = 0;
  bool running_ = false;
};

}  // namespace webview
