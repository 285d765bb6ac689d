// The live channel's thread: one per channel, holding its connection, its copy of the token
// and the receiving end of its outbox. It never touches the central state: what arrives is
// queued, and the UI thread is woken to take it in order.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/applog.hpp"
#include "live/devices.hpp"
#include "live/devices/ws.hpp"
#include "base/platform.hpp"
#include "base/strictjson.hpp"
#include "service/session.hpp"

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

using Arrival = OutboxState::Arrival;

// Queues what came in for the UI thread. A message of a superseding type replaces the older
// one of that type still waiting (dropped from its place, the newer one goes last, so what
// came between them is still applied before it).
void arrive(const ChannelSetup& s, Arrival item) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(s.queue->mu);
    auto& q = s.queue->arrivals;
    if (!item.superseding.empty()) {
      auto stale = std::find_if(q.begin(), q.end(), [&](const Arrival& x) { return x.superseding == item.superseding; });
      if (stale != q.end()) q.erase(stale);
    }
    q.push_back(std::move(item));
    wake = !s.queue->drain_posted;
    s.queue->drain_posted = true;
  }
  if (!wake) return;
  if (s.wake) s.wake();
  if (s.repaint) s.repaint();
}

std::string superseding_type(const ChannelSetup& s, const api::Json& v) {
  if (s.superseding.empty() || !v.is_object()) return {};
  auto ty = v.find("type");
  if (ty == v.end() || !ty->is_string()) return {};
  const std::string& type = ty->get_ref<const std::string&>();
  for (const auto& k : s.superseding)
    if (k == type) return type;
  return {};
}

// Waits a little for the UI thread to take arrivals; false while there is still no room.
bool room_for_more(const ChannelSetup& s) {
  std::unique_lock<std::mutex> g(s.queue->mu);
  return s.queue->room.wait_for(g, kReadWait, [&] {
    return s.queue->arrivals.size() < kArrivalsMax || !s.queue->sender_alive;
  }) && s.queue->arrivals.size() < kArrivalsMax;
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
    // Nothing more is read while the UI thread has its fill waiting.
    if (!room_for_more(s)) continue;
    ws::Event ev = conn.read(kReadWait);
    switch (ev.kind) {
      case ws::Event::Kind::Text: {
        bool too_deep = false;
        api::Json v = strictjson::parse_lenient(ev.text, &too_deep);
        if (too_deep && !std::exchange(warned, true))
          applog::warn(kLogTarget, applog::fill("{} : message trop imbriqué ignoré", {s.name}));
        if (v.is_discarded()) break;  // not JSON (or too deep): dropped
        std::string key = superseding_type(s, v);
        arrive(s, Arrival{Arrival::Kind::Message, std::move(v), std::move(key)});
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

std::optional<Arrival> take_arrival(OutboxState& q) {
  Arrival item;
  {
    std::lock_guard<std::mutex> g(q.mu);
    if (q.arrivals.empty()) {
      q.drain_posted = false;
      return std::nullopt;
    }
    item = std::move(q.arrivals.front());
    q.arrivals.pop_front();
  }
  q.room.notify_all();
  return item;
}

bool arrivals_left(OutboxState& q) {
  std::lock_guard<std::mutex> g(q.mu);
  if (!q.arrivals.empty()) return true;
  q.drain_posted = false;
  return false;
}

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
  s_->room.notify_all();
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
                             platform::ThreadLife::Service))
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
      arrive(s, Arrival{Arrival::Kind::Open, {}, {}});
      if (connected(s, inbox, *conn.value(), warned) == End::Stop) return;
      applog::info(kLogTarget, applog::fill("{} : déconnecté", {s.name}));
      arrive(s, Arrival{Arrival::Kind::Close, {}, {}});
      conn.value()->close();
    }
    // The pause before the next attempt ends early at sign-out. What waits in the queue stays
    // there for the next connection.
    if (inbox.wait_gone(s.retry)) return;
  }
}

}  // namespace devices
