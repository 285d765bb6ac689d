// The live channel's thread: one per channel, holding its connection, its copy of the token
// and the receiving end of its outbox. It never touches the central state: what arrives is
// posted as callbacks that the tick runs in order.
#include <cstdlib>
#include <utility>

#include "app/app.hpp"
#include "base/applog.hpp"
#include "live/devices.hpp"
#include "live/devices/ws.hpp"
#include "base/platform.hpp"
#include "base/strictjson.hpp"

namespace devices {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadWait = 150ms;
constexpr int kMaxRedirects = 3;

std::string strip_scheme(std::string origin) {
  while (origin.rfind("https://", 0) == 0) origin.erase(0, 8);
  while (origin.rfind("http://", 0) == 0) origin.erase(0, 7);
  return origin;
}

void post(const ChannelSetup& s, app::Once f) {
  // A closed receiver means the window is gone: the callback is dropped.
  s.tx.send(app::Msg{s.generation, app::Msg::Apply{std::move(f)}, false});
  if (s.repaint) s.repaint();
}

enum class End { Disconnected, Stop };

// `warned`: an over-deep message was logged already in this channel's life, so a flood of them
// gives one line.
End connected(const ChannelSetup& s, Inbox& inbox, ws::Connection& conn, bool& warned) {
  for (;;) {
    // Everything queued goes out before the next read; a text leaves the queue only once sent.
    while (auto text = inbox.peek()) {
      if (!conn.send_text(*text)) return End::Disconnected;
      inbox.pop();
    }
    if (inbox.sender_gone()) {
      conn.close();
      return End::Stop;
    }
    ws::Event ev = conn.read(kReadWait);
    switch (ev.kind) {
      case ws::Event::Kind::Text: {
        bool too_deep = false;
        api::Json v = strictjson::parse_lenient(ev.text, &too_deep);
        if (too_deep && !std::exchange(warned, true))
          applog::warn(kLogTarget, applog::fill("{} : message trop imbriqué ignoré", {s.name}));
        if (v.is_discarded()) break;  // not JSON (or too deep): dropped
        auto on_message = s.callbacks.on_message;
        if (on_message)
          post(s, app::Once([on_message, v = std::move(v)](app::App& a) mutable { on_message(a, std::move(v)); }));
        break;
      }
      case ws::Event::Kind::Ignored:
      case ws::Event::Kind::Timeout:
        break;
      case ws::Event::Kind::Closed:
      case ws::Event::Kind::Failed:
        return End::Disconnected;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The outbox.

Outbox::Outbox() : s_(std::make_shared<OutboxState>()) {}

Outbox& Outbox::operator=(Outbox&& o) noexcept {
  if (this != &o) {
    release();
    s_ = std::move(o.s_);
  }
  return *this;
}

Outbox::~Outbox() { release(); }

void Outbox::release() {
  if (!s_) return;
  {
    std::lock_guard<std::mutex> g(s_->mu);
    s_->sender_alive = false;
  }
  s_->cv.notify_all();
  s_.reset();
}

void Outbox::push(std::string text, bool replaceable) {
  if (!s_) return;
  std::lock_guard<std::mutex> g(s_->mu);
  auto& q = s_->items;
  if (q.size() >= kOutboxMax) {
    auto stale = std::find_if(q.begin(), q.end(), [](const OutboxState::Item& i) { return i.replaceable; });
    q.erase(stale != q.end() ? stale : q.begin());
  }
  q.push_back({std::move(text), replaceable});
}

bool Outbox::thread_alive() const { return s_ && s_->thread_alive.load(); }

std::size_t Outbox::size() const {
  if (!s_) return 0;
  std::lock_guard<std::mutex> g(s_->mu);
  return s_->items.size();
}

std::optional<std::string> Inbox::peek() const {
  std::lock_guard<std::mutex> g(s_->mu);
  if (s_->items.empty()) return std::nullopt;
  return s_->items.front().text;
}

void Inbox::pop() {
  std::lock_guard<std::mutex> g(s_->mu);
  if (!s_->items.empty()) s_->items.pop_front();
}

bool Inbox::sender_gone() const {
  std::lock_guard<std::mutex> g(s_->mu);
  return !s_->sender_alive;
}

bool Inbox::wait_gone(std::chrono::milliseconds d) const {
  std::unique_lock<std::mutex> g(s_->mu);
  return s_->cv.wait_for(g, d, [&] { return !s_->sender_alive; });
}

// ---------------------------------------------------------------------------------------------
// The channel.

std::string channel_url(std::string_view channel, std::string_view token) {
  if (session::screenshot_mode()) {
    if (const char* v = std::getenv("OM_DEBUG_WS")) return std::string(v) + "/ws/" + std::string(channel);
  }
  const std::string origin = platform::service_origin();
  const char* scheme = origin.rfind("http://", 0) == 0 ? "ws" : "wss";
  return applog::fill("{}://{}/ws/{}?token={}",
                      {scheme, strip_scheme(origin), channel, api::encode(token)});
}

std::vector<std::pair<std::string, std::string>> channel_headers() {
  return {{"User-Agent", applog::fill("{}/1.1.0 ({})", {kOwnName, "Linux"})},
          {"Origin", platform::service_origin()}};
}

void open_socket(ChannelSetup setup) {
  std::shared_ptr<OutboxState> q = setup.queue;
  q->thread_alive = true;
  const std::string name = setup.name;
  if (platform::spawn_thread(name, [setup = std::move(setup)]() mutable { run(std::move(setup)); },
                             /*service=*/true))
    q->thread_alive = false;  // no thread: the next sign-in opens the channel again
}

void run(ChannelSetup s) {
  struct Alive {
    std::shared_ptr<OutboxState> q;
    ~Alive() { q->thread_alive = false; }
  } alive{s.queue};
  Inbox inbox(s.queue);
  bool warned = false;
  for (;;) {
    // Read afresh at every attempt: the screenshot override may change between them.
    const std::string url = channel_url(s.name, s.token);
    if (!ws::parse_url(url)) return;
    auto conn = ws::connect(url, channel_headers(), kMaxRedirects);
    if (!conn.ok()) {
      applog::debug(kLogTarget, applog::fill("{} : connexion impossible ({})", {s.name, conn.error()}));
    } else {
      applog::info(kLogTarget, applog::fill("{} : connecté", {s.name}));
      if (auto f = s.callbacks.on_open) post(s, app::Once([f](app::App& a) { f(a); }));
      if (connected(s, inbox, *conn.value(), warned) == End::Stop) return;
      applog::info(kLogTarget, applog::fill("{} : déconnecté", {s.name}));
      if (auto f = s.callbacks.on_close) post(s, app::Once([f](app::App& a) { f(a); }));
      conn.value()->close();
    }
    // The pause before the next attempt ends early at sign-out. What waits in the queue stays
    // there for the next connection.
    if (inbox.wait_gone(s.retry)) return;
  }
}

}  // namespace devices
