// The HTTP agent: one libcurl state for the process, one transfer handle per thread, replies
// streamed into a sink or fetched within a budget.
#include "service/api.hpp"

#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/applog.hpp"
#include "base/blocking.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"

namespace api {

namespace http {
namespace {

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> find_header(const Headers& hs, std::string_view name) {
  for (const auto& [k, v] : hs)
    if (iequal(k, name)) return v;
  return std::nullopt;
}

// The process-wide libcurl state: global init once, and one share handle for the DNS cache and
// the TLS sessions, with one mutex per kind of shared data. Connections are not shared: libcurl's
// connection cache is not safe to use from several threads at once, locks or not.
class Agent {
 public:
  // Never destroyed: threads still sending at exit, or ending then, keep using its locks.
  static Agent& get() {
    static Agent* a = new Agent;
    return *a;
  }
  CURLSH* share() const { return share_; }

 private:
  Agent() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Agent::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Agent::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  static void lock(CURL*, curl_lock_data d, curl_lock_access, void* self) {
    static_cast<Agent*>(self)->mu_[slot(d)].lock();
  }
  static void unlock(CURL*, curl_lock_data d, void* self) {
    static_cast<Agent*>(self)->mu_[slot(d)].unlock();
  }
  static std::size_t slot(curl_lock_data d) {
    auto i = static_cast<std::size_t>(d);
    return i < kSlots ? i : 0;
  }
  static constexpr std::size_t kSlots = 16;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kSlots> mu_;
};

// Idle connections one thread keeps open for its next requests.
constexpr long kConnectionsPerThread = 8;

// A thread's own transfer handle: its connection cache serves that thread alone, so consecutive
// requests of one thread reuse a connection that no other thread ever touches. Freed when the
// thread ends.
struct ThreadHandle {
  CURL* h = nullptr;
  bool busy = false;
  ~ThreadHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

CURL* new_handle(bool shared) {
  CURL* h = curl_easy_init();
  if (h && shared) curl_easy_setopt(h, CURLOPT_SHARE, Agent::get().share());
  return h;
}

// The handle of one transfer: the thread's own, or a handle of its own for an isolated request
// and for a request sent from inside another one's callbacks. The thread's handle is reset once
// the transfer is done, so that it keeps no pointer into it (its connections, DNS cache and share
// stay).
class Lease {
 public:
  explicit Lease(bool isolated) {
    Agent::get();  // libcurl is initialised before the first handle
    thread_local ThreadHandle mine;
    if (isolated || mine.busy) {
      h_ = new_handle(!isolated);
      return;
    }
    if (!mine.h) mine.h = new_handle(true);
    if (!mine.h) return;
    mine.busy = true;
    h_ = mine.h;
    mine_ = &mine;
  }
  ~Lease() {
    if (mine_) {
      curl_easy_reset(h_);
      mine_->busy = false;
    } else if (h_) {
      curl_easy_cleanup(h_);
    }
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  CURL* get() const { return h_; }

 private:
  CURL* h_ = nullptr;
  ThreadHandle* mine_ = nullptr;
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  const Request* req = nullptr;
  const Sink* sink = nullptr;
  Head pending;         // the head being received
  bool in_head = false;
  Head final_head;      // the last complete head
  bool head_complete = false;
  bool head_delivered = false;
  bool stopped = false;
  bool follow = false;  // a redirect's reply is not the caller's: its body is dropped

  bool redirected() const {
    const int st = final_head.status;
    return follow && head_complete && (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) &&
           final_head.header("location");
  }

  // Delivers the final head to the sink once; false when the sink refused it.
  bool deliver_head() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    if (sink->head && !sink->head(final_head)) stopped = true;
    return !stopped;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* ud) {
  auto* t = static_cast<Transfer*>(ud);
  std::string_view line(data, size * n);
  std::string_view s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  if (s.starts_with("HTTP/")) {
    t->pending = Head{};
    t->in_head = true;
    auto sp = s.find(' ');
    if (sp != std::string_view::npos) {
      int code = 0;
      for (std::size_t i = sp + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
           ++i)
        code = code * 10 + (s[i] - '0');
      t->pending.status = code;
    }
  } else if (s.empty()) {
    if (t->in_head && t->pending.status >= 200) {
      t->final_head = t->pending;
      t->head_complete = true;
    }
    t->in_head = false;
  } else if (t->in_head) {
    auto colon = s.find(':');
    if (colon != std::string_view::npos) {
      std::string name(s.substr(0, colon));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view v = textutil::trim(s.substr(colon + 1));
      t->pending.headers.emplace_back(std::move(name), std::string(v));
    }
  }
  return size * n;
}

std::size_t on_data(char* data, std::size_t size, std::size_t n, void* ud) {
  auto* t = static_cast<Transfer*>(ud);
  std::size_t len = size * n;
  if (t->redirected()) return len;
  if (!t->deliver_head()) return 0;
  if (t->sink->data && !t->sink->data(std::string_view(data, len))) {
    t->stopped = true;
    return 0;
  }
  return len;
}

int on_progress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(ud);
  return t->req->cancel && t->req->cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// The one reading of a URL, for sending it and for telling its origin: absolute, its scheme
// written out (libcurl would guess one for "host/x" or "@host/x"), any scheme accepted here
// (the transport refuses those it does not speak as Failure::UnknownScheme).
using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
Url parse_url(std::string_view u) {
  Url h(curl_url(), &curl_url_cleanup);
  if (h && curl_url_set(h.get(), CURLUPART_URL, std::string(u).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    h.reset();
  return h;
}

// Why a body broke off, in words the user may read: curl's own text is English, and stays in
// the outcome's detail for the log.
const char* cut_words(CURLcode rc) {
  switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
      return "annulée";
    case CURLE_PARTIAL_FILE:
      return "le serveur a fermé la connexion avant la fin";
    case CURLE_OPERATION_TIMEDOUT:
      return "le serveur ne répond plus";
    case CURLE_BAD_CONTENT_ENCODING:
      return "compression illisible";
    case CURLE_OUT_OF_MEMORY:
      return "mémoire épuisée";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return "connexion sécurisée rompue";
    default:
      return "connexion coupée";
  }
}

bool mentions_header(std::string_view s) {
  return textutil::lower_ascii(s).find("header") != std::string::npos;
}

// The kind of a failure that left no reply head.
Failure classify(CURLcode rc, CURL* h, std::string_view detail) {
  switch (rc) {
    case CURLE_URL_MALFORMAT:
      return Failure::BadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failure::UnknownScheme;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Failure::DnsFailed;
    case CURLE_COULDNT_CONNECT:
      return Failure::ConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure::TooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
      return Failure::Cancelled;
    case CURLE_WEIRD_SERVER_REPLY:
      return mentions_header(detail) ? Failure::BadHeader : Failure::BadStatus;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      return connected == 0 ? Failure::ConnectionFailed : Failure::NetworkError;
    }
    default:
      return Failure::NetworkError;
  }
}

}  // namespace

const char* failure_text(Failure f) {
  switch (f) {
    case Failure::None: return "";
    case Failure::BadUrl: return "Bad URL";
    case Failure::UnknownScheme: return "Unknown Scheme";
    case Failure::DnsFailed: return "Dns Failed";
    case Failure::ConnectionFailed: return "Connection Failed";
    case Failure::TooManyRedirects: return "Too Many Redirects";
    case Failure::BadStatus: return "Bad Status";
    case Failure::BadHeader: return "Bad Header";
    case Failure::NetworkError: return "Network Error";
    case Failure::Cancelled: return "Cancelled";
  }
  return "Network Error";
}

void Request::set_header(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (iequal(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

void Request::remove_header(std::string_view name) {
  std::erase_if(headers, [&](const auto& kv) { return iequal(kv.first, name); });
}

std::optional<std::string> Request::header(std::string_view name) const {
  return find_header(headers, name);
}

void Request::json(const Json& v) {
  body = to_body(v);
  if (!header("Content-Type")) set_header("Content-Type", "application/json");
}

void Request::text(std::string b) { body = std::move(b); }

std::optional<std::string> Head::header(std::string_view name) const {
  return find_header(headers, name);
}

namespace {

// One exchange without following redirects. With `follow`, a redirect reply is not delivered:
// its target is put in `next` instead.
Outcome perform(const Request& req, const Sink& sink, bool follow, std::string& next) {
  Outcome out;
  for (const auto& [k, v] : req.headers)
    if (k.empty() || !header_safe(k) || !header_safe(v) || k.find(':') != std::string::npos) {
      out.failure = Failure::BadHeader;
      out.detail = "invalid request header";
      return out;
    }
  if (!header_safe(req.url) || req.url.find(' ') != std::string::npos || !parse_url(req.url)) {
    out.failure = Failure::BadUrl;
    out.detail = "invalid URL";
    return out;
  }

  const Lease lease(req.isolated);
  CURL* h = lease.get();
  if (!h) {
    out.failure = Failure::NetworkError;
    out.detail = "curl_easy_init failed";
    return out;
  }
  Transfer t;
  t.req = &req;
  t.sink = &sink;
  t.follow = follow;
  char errbuf[CURL_ERROR_SIZE] = {0};

  if (req.isolated) {
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  if (req.deadline.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(req.deadline.count()));
  } else {
    // No byte for 60 s ends the request; there is no overall deadline.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kReadTimeoutS);
  }
  // Redirects are followed by stream(), which keeps the Authorization header on the origin only.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // environment proxies are not used
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kConnectionsPerThread);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (req.compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, req.cancel ? 0L : 1L);

  // Method and body: GET keeps curl's own verb; every other verb is sent as given.
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (req.method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  curl_slist* list = nullptr;
  for (const auto& [k, v] : req.headers) list = curl_slist_append(list, (k + ": " + v).c_str());
  // curl would add a form content type, an Accept and an Expect header on its own: a request
  // carries only the headers it was given.
  if (req.body && !req.header("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  if (!req.header("Accept")) list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode rc;
  {
    // The reply may be long in coming: whoever runs this thread may go on with other work.
    const blocking::Scope waiting;
    rc = curl_easy_perform(h);
  }
  std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);

  if (rc == CURLE_OK && t.redirected()) {
    char* target = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
    if (target) {
      next = target;
      out.head = t.final_head;
      curl_slist_free_all(list);
      return out;
    }
  }
  if (rc == CURLE_OK || t.stopped) {
    if (!t.head_complete) {
      // A reply head is always complete when curl reports success; guard anyway.
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      t.final_head.status = static_cast<int>(code);
      t.head_complete = true;
    }
    if (!t.head_delivered) t.deliver_head();
    out.head = t.final_head;
    out.stopped = t.stopped;
  } else if (t.head_complete && (t.head_delivered || !t.redirected())) {
    // The final head arrived and the body broke off.
    out.head = t.final_head;
    t.deliver_head();
    out.read_error = cut_words(rc);
    out.detail = detail;
    out.ended_early = rc == CURLE_PARTIAL_FILE;
  } else {
    out.failure = classify(rc, h, detail);
    out.detail = detail;
  }
  curl_slist_free_all(list);
  return out;
}

}  // namespace

Outcome stream(const Request& req, const Sink& sink) {
  std::string next;
  Outcome out = perform(req, sink, !req.isolated, next);
  if (next.empty()) return out;
  // Each hop is a request of its own. Only a hop on the request's own origin carries its
  // Authorization header (a service moving a path answers with the same token); any other host
  // never sees it.
  const std::optional<std::string> auth = req.header("Authorization");
  Request hop = req;
  for (int hops = 1;; ++hops) {
    if (hops > kMaxRedirects) {
      Outcome too_many;
      too_many.failure = Failure::TooManyRedirects;
      too_many.detail = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
      return too_many;
    }
    const std::string scheme = textutil::lower_ascii(std::string_view(next).substr(0, next.find(':')));
    if (scheme != "http" && scheme != "https") {
      Outcome refused;
      refused.failure = Failure::UnknownScheme;
      refused.detail = "redirect to a refused scheme";
      return refused;
    }
    // As browsers do: a 303 turns into a GET, and so does a POST answered by 301 or 302.
    const int st = out.head.status;
    if ((st == 303 && hop.method != "HEAD") || ((st == 301 || st == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body.reset();
      hop.remove_header("Content-Type");
    }
    hop.url = std::move(next);
    next.clear();
    const bool carry = auth && same_origin(hop.url, req.url);
    if (carry) hop.set_header("Authorization", *auth);
    else hop.remove_header("Authorization");
    out = perform(hop, sink, true, next);
    out.credentials_dropped = auth && !carry;
    if (next.empty()) return out;
  }
}

// A waiter is woken when its turn may have come: the first in turn by every give, the next once
// the first has gone. The first looks again now and then, to see whether the waits closed in a
// ring, and so does a waiter whose request may be cancelled.
struct Budget::Waiter {
  std::condition_variable cv;
  std::chrono::steady_clock::time_point since;
};

namespace {

// Nothing given back for this long while a reply waits: the first in turn goes on.
constexpr auto kStuckAfter = std::chrono::seconds(2);
constexpr auto kLookAgain = std::chrono::milliseconds(100);

}  // namespace

Budget::Budget(std::size_t total) : total_(total) {}

std::size_t Budget::used() const {
  std::lock_guard lk(mu_);
  return used_;
}

bool Budget::take(std::size_t n, std::size_t own, std::size_t besides, Turn turn, std::uint64_t& order,
                  const std::atomic<bool>* cancel) {
  if (n == 0) return true;
  if (n > total_ || own > total_ - n) return false;
  std::unique_lock lk(mu_);
  if (order == 0) order = next_order_++;
  const auto fits = [&] { return used_ <= total_ && n <= total_ - used_; };
  const std::pair<int, std::uint64_t> key{turn == Turn::More ? 0 : 1, order};
  if (turn == Turn::Now || ((waiting_.empty() || key < waiting_.begin()->first) && fits())) {
    used_ += n;
    return true;
  }
  Waiter w;
  w.since = std::chrono::steady_clock::now();
  const auto it = waiting_.emplace(key, &w).first;
  const std::size_t holds = own + besides;
  waiters_hold_ += holds;
  // Every byte in use may be held by waiters now: the first in turn looks again.
  wake_first();
  bool ok = true;
  for (;;) {
    const bool first = waiting_.begin() == it;
    if (first && (fits() || waiters_hold_ >= used_ ||
                  std::chrono::steady_clock::now() - std::max(w.since, last_give_) >= kStuckAfter))
      break;
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      ok = false;
      break;
    }
    if (first || cancel)
      w.cv.wait_for(lk, kLookAgain);
    else
      w.cv.wait(lk);
  }
  waiting_.erase(it);
  waiters_hold_ -= holds;
  if (ok) used_ += n;
  wake_first();
  return ok;
}

void Budget::give(std::size_t n) {
  if (n == 0) return;
  std::lock_guard lk(mu_);
  used_ -= std::min(n, used_);
  last_give_ = std::chrono::steady_clock::now();
  wake_first();
}

void Budget::wake_first() {
  if (!waiting_.empty()) waiting_.begin()->second->cv.notify_one();
}

namespace {

// The budget bounds what replies hold only if what one reply frees serves the next. glibc gives
// threads that allocate at the same time arenas of their own, up to eight per core, and each
// arena keeps the pages of its peak: a burst of replies read on many job threads at once would
// leave the process holding several times the budget. Set as the library loads, before any
// thread has taken an arena.
constexpr int kArenas = 4;
[[maybe_unused]] const bool arenas_capped = mallopt(M_ARENA_MAX, kArenas) == 1;

}  // namespace

Budget& reply_budget() {
  static Budget b(kReplyBudget);
  return b;
}

Share::Share() : b_(&reply_budget()) {}
Share::Share(Budget& b) : b_(&b) {}
Share::Share(Share&& o) noexcept : b_(o.b_), n_(std::exchange(o.n_, 0)), order_(o.order_) {}
Share& Share::operator=(Share&& o) noexcept {
  if (this != &o) {
    give(n_);
    b_ = o.b_;
    n_ = std::exchange(o.n_, 0);
    order_ = o.order_;
  }
  return *this;
}
Share::~Share() { give(n_); }

bool Share::take(std::size_t n, Budget::Turn turn, const std::atomic<bool>* cancel) {
  // What the job holds besides counts for its turn: a job waiting here may hold what others
  // wait for.
  const std::size_t besides = b_ == &reply_budget() ? Keep::holding() : 0;
  if (!b_->take(n, n_, besides, turn, order_, cancel)) return false;
  n_ += n;
  return true;
}

void Share::give(std::size_t n) {
  n = std::min(n, n_);
  n_ -= n;
  b_->give(n);
}

void Share::add(Share&& other) {
  if (other.b_ != b_) {
    other.give(other.n_);
    return;
  }
  n_ += std::exchange(other.n_, 0);
  if (!order_) order_ = other.order_;
}

namespace {
thread_local Keep* open_keep = nullptr;
}  // namespace

Keep::Keep() : outer_(open_keep) { open_keep = this; }
Keep::~Keep() { open_keep = outer_; }
Share Keep::take() { return std::move(kept_); }
void Keep::leave(Share&& s) {
  if (open_keep) {
    open_keep->kept_.add(std::move(s));
  } else {
    Share gone(std::move(s));
  }
}
bool Keep::open() { return open_keep != nullptr; }
std::size_t Keep::holding() { return open_keep ? open_keep->kept_.bytes() : 0; }

namespace {

// The room a body of unknown length is let in with once it passes the few kilobytes that never
// wait: most replies end within it, so bodies let in together seldom wait on each other.
constexpr std::size_t kFirstRoom = 4u << 20;

}  // namespace

Outcome fetch(const Request& req, std::size_t cap, std::size_t error_cap) {
  std::string body;
  std::size_t limit = cap;
  // What the body holds of the reply budget shared by every reply held at one time, from its
  // first byte until it is freed: at least its room. A body past a few kilobytes is let in
  // once, in turn, with the room of its announced length (or kFirstRoom); it grows past that in
  // turn too. A service answering huge bodies to many requests at once cannot exhaust memory,
  // and bodies arriving together wait their turn rather than being cut.
  Share share;
  std::size_t announced = 0;  // the length the head announced for a body sent as it is
  bool let_in = false;
  bool over_budget = false;
  bool cancelled = false;
  const auto room_for = [&](std::size_t want) {
    if (want <= share.bytes()) return true;
    std::size_t more = want - share.bytes();
    if (share.bytes() + more <= kSmallShare) return share.take(more, Budget::Turn::Now);
    const bool first = !let_in;
    if (first) more = std::max(want, std::min(limit, announced ? announced : kFirstRoom)) - share.bytes();
    if (share.take(more, first ? Budget::Turn::New : Budget::Turn::More, req.cancel)) {
      let_in = true;
      return true;
    }
    cancelled = req.cancel && req.cancel->load(std::memory_order_relaxed);
    over_budget = !cancelled;
    return false;
  };
  Sink sink;
  sink.head = [&](const Head& hd) {
    limit = hd.status >= 400 ? std::min(cap, error_cap) : cap;
    announced = 0;
    if (!hd.header("content-encoding"))
      if (auto n = hd.header("content-length")) announced = textutil::parse_u64(*n).value_or(0);
    return true;
  };
  // Reading stops at the first byte past the cap (`stopped` then says the body was cut), never
  // at a body exactly as long as the cap. The body grows by doubling (or to its announced
  // length at once), within its share.
  sink.data = [&](std::string_view piece) {
    const std::size_t room = limit - body.size();
    const std::size_t n = std::min(piece.size(), room);
    if (body.size() + n > body.capacity()) {
      std::size_t want = std::max(body.size() + n, 2 * body.capacity());
      if (announced > want) want = announced;
      want = std::min(want, limit);
      if (!room_for(want)) return false;
      body.reserve(want);
      if (body.capacity() > share.bytes()) share.take(body.capacity() - share.bytes(), Budget::Turn::Now);
    }
    body.append(piece.substr(0, n));
    return piece.size() <= room;
  };
  Outcome o = stream(req, sink);
  // What the body was let in with past its room goes back.
  if (share.bytes() > body.capacity()) share.give(share.bytes() - body.capacity());
  if (o.replied() && !o.read_error) {
    if (cancelled) o.read_error = "annulée";
    else if (over_budget) o.read_error = kOverBudget;
  }
  o.body = std::move(body);
  o.share = std::move(share);
  return o;
}

bool same_origin(std::string_view url, std::string_view origin) {
  auto parts = [](std::string_view u, std::string& scheme, std::string& host, long& port) {
    const Url url = parse_url(u);
    if (!url) return false;
    CURLU* h = url.get();
    bool ok = true;
    char* p = nullptr;
    if (ok && curl_url_get(h, CURLUPART_SCHEME, &p, 0) == CURLUE_OK) {
      scheme = textutil::lower_ascii(p);
      curl_free(p);
    } else {
      ok = false;
    }
    if (ok && curl_url_get(h, CURLUPART_HOST, &p, 0) == CURLUE_OK) {
      host = textutil::lower_ascii(p);
      curl_free(p);
    } else {
      ok = false;
    }
    if (ok && curl_url_get(h, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      port = std::strtol(p, nullptr, 10);
      curl_free(p);
    } else {
      ok = false;
    }
    return ok;
  };
  std::string s1, h1, s2, h2;
  long p1 = 0, p2 = 0;
  if (!parts(url, s1, h1, p1) || !parts(origin, s2, h2, p2)) return false;
  return s1 == s2 && h1 == h2 && p1 == p2;
}

}  // namespace http

}  // namespace api
