#pragma once
// The shell's thin layer over GTK and WebKit: one top-level window holding one web view,
// functions bound on the page's window object, scripts run at document start, scripts
// evaluated in the current page, and work handed to the main loop from any thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace webview {

// A bound call: `id` names it for `resolve`, `args` is the JSON text of the argument array.
using Handler = std::function<void(const std::string& id, const std::string& args)>;

// How the shell lets the page's calls of one name through, whatever the page's scripts do
// (a page may post to the message handler itself, as fast as it likes):
// - kNewest, for calls that only tell the newest state: at most one call of the name runs and
//   the newest one waits, replacing the one waiting before it, which is answered null at
//   once. Waiting calls of different names run in the order of their last calls.
// - kInOrder, for calls that must each be answered: one runs at a time, up to `queue` wait
//   their turn in order, and a call past them is refused at once (kQueueFull).
// A name starts at most once every kGapMs: the main loop, which also takes the page's
// messages in, stays free for them whatever a handler costs (some write files).
// Every message is measured before it is read: one longer than `max_length` characters (as
// the page sent it, in UTF-16 units) is refused whole (kTooLarge), with one log line.
enum class Calls { kNewest, kInOrder };
struct Limits {
  Calls calls = Calls::kInOrder;
  size_t max_length = 64 * 1024;
  size_t queue = 4;
};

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

  using Calls = webview::Calls;
  using Limits = webview::Limits;
  static constexpr int kGapMs = 50;
  // A page that posts more messages than this in a second is cut off for kCutMs, and for
  // twice as long each time it floods again soon after, up to kLongestCutMs.
  static constexpr int kFloodMessages = 1000;
  static constexpr guint kCutMs = 2000;
  static constexpr guint kLongestCutMs = 8000;
  static constexpr const char* kTooLarge = "Demande trop volumineuse";
  static constexpr const char* kQueueFull = "Trop de demandes en attente, réessayez dans un instant";
  // Installs window[name]; each call returns a promise settled by `resolve`.
  void bind(const std::string& name, Handler handler, Limits limits);
  void bind(const std::string& name, Handler handler) { bind(name, std::move(handler), Limits()); }
  void bind(const std::string& name, Handler handler, Calls calls) {
    bind(name, std::move(handler), Limits{calls});
  }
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

  // Expires with the view: work that ends later (a program the page started) answers only
  // while it holds.
  std::weak_ptr<const void> life() const { return life_; }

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
    std::string name;
  };
  // A call not run yet: the page's message (read only when it runs) and where to answer.
  struct Waiting {
    std::string name;
    JSCValue* message;
    WebKitScriptMessageReply* reply;
  };
  struct Binding {
    Handler handler;
    Limits limits;
    int running = 0;
    gint64 last_start = 0;  // monotonic microseconds
    gint64 last_log = 0;
    unsigned long long unlogged = 0;  // refusals since the last logged one
  };
  static void answer(WebKitScriptMessageReply* reply, JSCContext* context, int status,
                     const std::string& json);
  static void refuse(WebKitScriptMessageReply* reply, JSCContext* context, const char* message);
  static void drop(Waiting& w);
  // The message's length and name, read without copying the text; false when it is no text.
  bool measure(JSCValue* value, size_t* length, std::string* name);
  void log_refusal(const std::string& name, Binding& b, const std::string& why);
  void cut_channel();
  static gboolean on_cut_over(gpointer self);
  gint64 due(const Waiting& w);
  std::list<Waiting>::iterator next(gint64* at);
  void schedule_pump();
  static gboolean on_pump(gpointer self);
  void pump();
  void start(Waiting w);
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::string channel_;  // the message handler's name, random per process
  std::map<std::string, Binding> handlers_;
  std::map<std::string, Pending> pending_;
  std::list<Waiting> waiting_;  // in the order of their last calls
  guint pump_ = 0;
  guint cut_ = 0;  // while the page is cut off
  guint cut_ms_ = kCutMs;
  gint64 reconnected_ = 0;
  gint64 counted_since_ = 0;
  int counted_ = 0;  // messages since `counted_since_`
  gint64 pump_due_ = 0;  // monotonic microseconds
  unsigned long long next_id_ = 0;
  std::shared_ptr<const void> life_ = std::make_shared<int>(0);
  bool running_ = false;
};

}  // namespace webview
