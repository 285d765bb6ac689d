/*
 * Talks to the service over HTTP in two layers: a libcurl agent that performs transfers, and
 * endpoint methods that turn the replies into models. An endpoint usually builds a request that
 * carries the bearer token on the service's own origin, has it fetched under a size cap, and
 * passes the outcome to finish(), which yields a JSON value or an ApiError with a message to show.
 * Transfers run on the calling thread and hand their head and pieces to a Sink, one exchange per
 * redirect hop. Threads share the libcurl share handle, the token behind a read-write lock, and
 * one memory budget for replies. Budget that is taken must be given back, or later callers wait
 * for it.
 */
#include "service/api.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "base/applog.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace api {

// =============================================================================================
// HTTP agent
namespace http {
namespace {

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char above 127 may be.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The first match wins when a name occurs twice, and the value is returned as a copy.
std::optional<std::string> find_header(const Headers& hs, std::string_view name) {
  for (const auto& [k, v] : hs)
    if (iequal(k, name)) return v;
  return std::nullopt;
}

// The process-wide libcurl state: global init once, one share handle for connections, DNS
// and TLS sessions, with one mutex per kind of shared data.
class Agent {
 public:
  // Initialisation of a local static happens once even when several threads arrive together, so
  // curl_global_init runs a single time, ahead of the first handle made by perform().
  static Agent& get() {
    static Agent a;
    return a;
  }
  CURLSH* share() const { return share_; }

 private:
  // The lock callbacks and their user data are set before any kind of data is shared, so libcurl
  // has them from the first shared access on.
  Agent() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Agent::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Agent::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Lives for the whole process: job threads may still be sending at exit.
  ~Agent() = default;
  // The access kind libcurl passes is ignored: readers and writers alike take the mutex
  // exclusively. libcurl may call these functions from any thread that uses the share handle.
  static void lock(CURL*, curl_lock_data d, curl_lock_access, void* self) {
    static_cast<Agent*>(self)->mu_[slot(d)].lock();
  }
  static void unlock(CURL*, curl_lock_data d, void* self) {
    static_cast<Agent*>(self)->mu_[slot(d)].unlock();
  }
  // An index past the array falls to slot 0. Lock and unlock go through the same mapping, so they
  // reach the same mutex.
  static std::size_t slot(curl_lock_data d) {
    auto i = static_cast<std::size_t>(d);
    return i < kSlots ? i : 0;
  }
  static constexpr std::size_t kSlots = 16;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kSlots> mu_;
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  // Both pointers are borrowed from the caller of perform() and must live until curl_easy_perform
  // returns.
  const Request* req = nullptr;
  const Sink* sink = nullptr;
  Head pending;         // the head being received
  bool in_head = false;
  Head final_head;      // the last complete head
  bool head_complete = false;
  bool head_delivered = false;
  bool stopped = false;
  bool follow = false;  // a redirect's reply is not the caller's: its body is dropped

  // Needs a complete head, one of the five redirect codes and a Location header. A 304, or a 302
  // without Location, is handed to the caller as an ordinary reply.
  bool redirected() const {
    const int st = final_head.status;
    return follow && head_complete && (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) &&
           final_head.header("location");
  }

  // Delivers the final head to the sink once; false when the sink refused it.
  bool deliver_head() {
    // A repeated call does not reach the sink again; it repeats the first answer, so on_data can
    // call this for each piece.
    if (head_delivered) return !stopped;
    head_delivered = true;
    if (sink->head && !sink->head(final_head)) stopped = true;
    return !stopped;
  }
};

// libcurl calls this once per header line. A status line opens a head, an empty line closes it,
// and lines in between are added to `pending`. The full size must be returned, since any other
// number makes curl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* ud) {
  auto* t = static_cast<Transfer*>(ud);
  std::string_view line(data, size * n);
  std::string_view s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  if (s.starts_with("HTTP/")) {
    // Each status line starts from an empty head, so headers of an interim reply do not leak into
    // the one that follows.
    t->pending = Head{};
    t->in_head = true;
    auto sp = s.find(' ');
    if (sp != std::string_view::npos) {
      // Reads the digits after the first space, so "HTTP/1.1 404 Not Found" and "HTTP/2 404" both
      // give 404; a line without digits there leaves 0.
      int code = 0;
      for (std::size_t i = sp + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
           ++i)
        code = code * 10 + (s[i] - '0');
      t->pending.status = code;
    }
  } else if (s.empty()) {
    // Interim 1xx heads, such as 100 Continue, end here without becoming the final head.
    if (t->in_head && t->pending.status >= 200) {
      t->final_head = t->pending;
      t->head_complete = true;
    }
    // Trailer lines can arrive after the body; with the head closed they are ignored instead of
    // being added to it.
    t->in_head = false;
  } else if (t->in_head) {
    auto colon = s.find(':');
    if (colon != std::string_view::npos) {
      std::string name(s.substr(0, colon));
      // Names are stored in lower case. Lookups ignore case anyway, so this just gives the list
      // one spelling.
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
  // Claiming the whole length lets curl read the redirect's body to its end, so the transfer
  // finishes without error and perform() can fetch the target.
  if (t->redirected()) return len;
  if (!t->deliver_head()) return 0;
  // The head reaches the sink before the first piece, because sinks prepare for the body there:
  // fetch() picks its limit and the export download opens its file. Returning 0 makes curl fail
  // the transfer, and `stopped` tells that failure from a network one.
  if (t->sink->data && !t->sink->data(std::string_view(data, len))) {
    t->stopped = true;
    return 0;
  }
  return len;
}

int on_progress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(ud);
  // A nonzero result aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Relaxed order is enough
  // because nothing but the flag itself is read.
  return t->req->cancel && t->req->cancel->load(std::memory_order_relaxed) ? 1 : 0;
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
      // One curl code covers both a bad status line and a bad header, so the error text decides
      // between them.
      return mentions_header(detail) ? Failure::BadHeader : Failure::BadStatus;
    case CURLE_OPERATION_TIMEDOUT: {
      // The connect time stays 0 until the connection is made, which separates a server that never
      // answered the connection from one that went quiet afterwards.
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
  // Reached for a value outside the enumeration, so the function always has a text to return.
  return "Network Error";
}

// Replaces the first match in place, keeping its position and the spelling of its name; a new name
// goes to the end.
void Request::set_header(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (iequal(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

void Request::remove_header(std::string_view name) {
  // Removes every entry with that name, unlike set_header, which changes just the first.
  std::erase_if(headers, [&](const auto& kv) { return iequal(kv.first, name); });
}

std::optional<std::string> Request::header(std::string_view name) const {
  return find_header(headers, name);
}

void Request::json(const Json& v) {
  body = to_body(v);
  // A Content-Type set beforehand is kept, so a caller can send JSON under another type.
  if (!header("Content-Type")) set_header("Content-Type", "application/json");
}

// Sets no Content-Type, and perform() then stops curl from adding its own form type. An empty
// string still counts as a body.
void Request::text(std::string b) { body = std::move(b); }

std::optional<std::string> Head::header(std::string_view name) const {
  return find_header(headers, name);
}

namespace {

// One exchange without following redirects. With `follow`, a redirect reply is not delivered:
// its target is put in `next` instead.
Outcome perform(const Request& req, const Sink& sink, bool follow, std::string& next) {
  Outcome out;
  // Headers and URL are checked before a curl handle exists, so these early returns have nothing
  // to release. A colon inside a name would move the point where the name ends once the line is
  // put together.
  for (const auto& [k, v] : req.headers)
    if (k.empty() || !header_safe(k) || !header_safe(v) || k.find(':') != std::string::npos) {
      out.failure = Failure::BadHeader;
      out.detail = "invalid request header";
      return out;
    }
  if (!header_safe(req.url) || req.url.find(' ') != std::string::npos) {
    out.failure = Failure::BadUrl;
    out.detail = "invalid URL";
    return out;
  }

  // Must come before curl_easy_init, because the first call runs curl's global initialisation.
  Agent& agent = Agent::get();
  CURL* h = curl_easy_init();
  if (!h) {
    out.failure = Failure::NetworkError;
    out.detail = "curl_easy_init failed";
    return out;
  }
  // The handle keeps raw pointers to `t` and `errbuf`; both are locals that live past
  // curl_easy_cleanup on each way out.
  Transfer t;
  t.req = &req;
  t.sink = &sink;
  t.follow = follow;
  char errbuf[CURL_ERROR_SIZE] = {0};

  // An isolated request leaves the share handle aside, opens a new connection and closes it
  // afterwards, so it neither uses nor leaves behind shared connections, DNS entries or TLS
  // sessions.
  if (req.isolated) {
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_SHARE, agent.share());
  }
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Without this, libcurl may use signals for its timeouts, which does not work in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  // A deadline covers the whole transfer, connection included, and takes the place of the silence
  // test below rather than adding to it.
  if (req.deadline.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(req.deadline.count()));
  } else {
    // No byte for 60 s ends the request; there is no overall deadline.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kReadTimeoutS);
  }
  // Redirects are followed by stream(), which keeps the Authorization header on the origin only.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Schemes other than these two fail inside curl as unsupported, which classify() reports as
  // UnknownScheme.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // environment proxies are not used
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 100L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // curl also decodes the reply when this is set, so sinks receive inflated bytes and the caps of
  // fetch() count the inflated size.
  if (req.compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // curl calls the progress function only when NOPROGRESS is 0; a request with a cancel flag could
  // not be interrupted without it.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, req.cancel ? 0L : 1L);

  // Method and body: GET keeps curl's own verb; every other verb is sent as given.
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets a body hold zero bytes and lets an empty one be sent. curl does not
    // copy POSTFIELDS, so `req.body` has to stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    // CUSTOMREQUEST changes just the verb; curl still sends the body the way it would for a POST.
    if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (req.method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  curl_slist* list = nullptr;
  // curl_slist_append copies the text, so the temporary string may die at once. The list itself
  // must outlive the transfer and is freed after it.
  for (const auto& [k, v] : req.headers) list = curl_slist_append(list, (k + ": " + v).c_str());
  // curl would add a form content type, an Accept and an Expect header on its own: a request
  // carries only the headers it was given.
  if (req.body && !req.header("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  if (!req.header("Accept")) list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(h);
  // curl's own message names the host or the cause; the general text for the code stands in when
  // the buffer stayed empty.
  std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);

  // The sink has seen nothing at this point, since on_data dropped the redirect's body without
  // delivering the head.
  if (rc == CURLE_OK && t.redirected()) {
    char* target = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
    if (target) {
      // `target` belongs to the handle, so it has to be copied before curl_easy_cleanup. The head
      // goes along because stream() picks the next method from its status.
      next = target;
      out.head = t.final_head;
      curl_slist_free_all(list);
      curl_easy_cleanup(h);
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
    // A reply without a body never reaches on_data, so its head is delivered here. This comes
    // before `stopped` is read because the sink may refuse the head at this moment.
    if (!t.head_delivered) t.deliver_head();
    out.head = t.final_head;
    out.stopped = t.stopped;
  } else if (t.head_complete && (t.head_delivered || !t.redirected())) {
    // The final head arrived and the body broke off.
    out.head = t.final_head;
    // Has an effect when the connection broke before the first body byte: the sink still gets the
    // head, so its status is known to the caller.
    t.deliver_head();
    // The outcome keeps its head and counts as a reply with a read error, so callers can look at
    // the status before the interruption.
    out.read_error = rc == CURLE_ABORTED_BY_CALLBACK ? std::string("cancelled") : detail;
    // CURLE_PARTIAL_FILE means that fewer bytes came than announced. The export download relies on
    // this flag to tell a short body from other breaks.
    out.ended_early = rc == CURLE_PARTIAL_FILE;
  } else {
    // Taken when no complete head arrived, and also when a redirect to be followed broke off
    // before it could be.
    out.failure = classify(rc, h, detail);
    out.detail = detail;
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(h);
  return out;
}

}  // namespace

Outcome stream(const Request& req, const Sink& sink) {
  std::string next;
  // An isolated request does not follow redirects: the 3xx reply goes to its sink like any other
  // and `next` stays empty.
  Outcome out = perform(req, sink, !req.isolated, next);
  if (next.empty()) return out;
  // Each hop is a request of its own. Only a hop on the request's own origin carries its
  // Authorization header (a service moving a path answers with the same token); any other host
  // never sees it.
  const std::optional<std::string> auth = req.header("Authorization");
  Request hop = req;
  // The first exchange is not counted. The count is tested before a hop is sent, so exactly
  // kMaxRedirects hops may go out, and one more redirect gives the error.
  for (int hops = 1;; ++hops) {
    if (hops > kMaxRedirects) {
      Outcome too_many;
      too_many.failure = Failure::TooManyRedirects;
      too_many.detail = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
      return too_many;
    }
    // Tested here as well as in curl so that a refused target is never requested and the detail
    // says why. A target without a colon is compared whole and refused too.
    const std::string scheme = textutil::lower_ascii(std::string_view(next).substr(0, next.find(':')));
    if (scheme != "http" && scheme != "https") {
      Outcome refused;
      refused.failure = Failure::UnknownScheme;
      refused.detail = "redirect to a refused scheme";
      return refused;
    }
    // As browsers do: a 303 turns into a GET, and so does a POST answered by 301 or 302.
    const int st = out.head.status;
    // A PUT answered by 302 stays a PUT, and 307 or 308 repeat the method with its body.
    if ((st == 303 && hop.method != "HEAD") || ((st == 301 || st == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body.reset();
      // The type described the body just dropped; left in place, it would go out with a GET that
      // has none.
      hop.remove_header("Content-Type");
    }
    hop.url = std::move(next);
    // A moved-from string has no guaranteed content, and perform() writes to `next` only on a
    // redirect. Without the clear, a final reply could look like another hop.
    next.clear();
    // The comparison is with the first URL, not the previous hop, so a chain that leaves the
    // origin and comes back carries the token again.
    const bool carry = auth && same_origin(hop.url, req.url);
    if (carry) hop.set_header("Authorization", *auth);
    else hop.remove_header("Authorization");
    out = perform(hop, sink, true, next);
    // Describes the last hop alone. Api::finish reads it to tell a 401 that refuses the token from
    // one by a host that never received it.
    out.credentials_dropped = auth && !carry;
    if (next.empty()) return out;
  }
}

Budget::Budget(std::size_t total) : total_(total) {}

// Never waits. `used_` does not exceed `total_`, so the subtraction cannot wrap, whereas `used_ +
// n` could for a huge `n`. With a total of 100 and 70 used, 30 is granted and 31 is refused.
bool Budget::try_take(std::size_t n) {
  std::lock_guard lk(mu_);
  if (n > total_ - used_) return false;
  used_ += n;
  return true;
}

bool Budget::take(std::size_t n) {
  // More than the total could never be granted, and waiting for it would block for ever; false is
  // returned at once.
  if (n > total_) return false;
  std::unique_lock lk(mu_);
  // The predicate is checked again after each wake-up, because another waiter may have taken the
  // freed amount first.
  freed_.wait(lk, [&] { return n <= total_ - used_; });
  used_ += n;
  return true;
}

void Budget::give(std::size_t n) {
  {
    std::lock_guard lk(mu_);
    // Giving back more than is held stops at 0 instead of wrapping to a huge number, which would
    // break the subtractions above.
    used_ -= std::min(n, used_);
  }
  // Waiters ask for different amounts, so all are woken: a single wake-up could go to one that
  // still does not fit while another would.
  freed_.notify_all();
}

std::size_t Budget::used() const {
  std::lock_guard lk(mu_);
  return used_;
}

// One instance for the process: fetch() draws on it while receiving and Api::finish while parsing,
// so the two compete for the same bytes.
Budget& reply_budget() {
  static Budget b(kReplyBudget);
  return b;
}

Outcome fetch(const Request& req, std::size_t cap, std::size_t error_cap) {
  std::string body;
  std::size_t limit = cap;
  // The bytes held are taken from the budget shared by every reply received at one time (twice
  // over: a growing string may hold a copy while it moves), so a service answering huge
  // bodies to many requests at once cannot exhaust memory.
  std::size_t taken = 0;
  bool over_budget = false;
  Sink sink;
  sink.head = [&](const Head& hd) {
    // The status is known before the first piece, so an error reply gets the smaller of the two
    // caps, and a large error page is cut early.
    limit = hd.status >= 400 ? std::min(cap, error_cap) : cap;
    return true;
  };
  // Reading stops at the first byte past the cap (`stopped` then says the body was cut), never
  // at a body exactly as long as the cap.
  sink.data = [&](std::string_view piece) {
    // The body never grows past `limit`, so this cannot wrap. With a limit of 10 and 8 bytes held,
    // a piece of 5 adds 2 and then stops the transfer, since 5 is more than the room.
    const std::size_t room = limit - body.size();
    const std::size_t n = std::min(piece.size(), room);
    // try_take rather than take: this transfer may already hold part of the budget, and transfers
    // waiting on one another's shares could all stall.
    if (!reply_budget().try_take(2 * n)) {
      over_budget = true;
      return false;
    }
    taken += 2 * n;
    body.append(piece.substr(0, n));
    return piece.size() <= room;
  };
  Outcome o = stream(req, sink);
  // Given back once the transfer is over, whatever its result. The returned body is no longer
  // counted; finish() takes a share of its own before it parses.
  reply_budget().give(taken);
  // The refusal also set `stopped`. The read error lets callers report an interrupted reply
  // instead of one cut at its cap; an earlier read error is kept.
  if (over_budget && o.replied() && !o.read_error) o.read_error = kOverBudget;
  o.body = std::move(body);
  return o;
}

bool same_origin(std::string_view url, std::string_view origin) {
  auto parts = [](std::string_view u, std::string& scheme, std::string& host, long& port) {
    CURLU* h = curl_url();
    if (!h) return false;
    std::string s(u);
    bool ok = curl_url_set(h, CURLUPART_URL, s.c_str(), 0) == CURLUE_OK;
    char* p = nullptr;
    if (ok && curl_url_get(h, CURLUPART_SCHEME, &p, 0) == CURLUE_OK) {
      scheme = textutil::lower_ascii(p);
      curl_free(p);
    } else {
      // Failures set `ok` instead of returning, so the steps that follow are skipped and
      // curl_url_cleanup still runs.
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
    curl_url_cleanup(h);
    return ok;
  };
  std::string s1, h1, s2, h2;
  long p1 = 0, p2 = 0;
  if (!parts(url, s1, h1, p1) || !parts(origin, s2, h2, p2)) return false;
  return s1 == s2 && h1 == h2 && p1 == p2;
}

}  // namespace http

// =============================================================================================
// Helpers of the service client

std::string encode(std::string_view text) {
  // Works on bytes: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". A slash becomes "%2F", so an id
  // keeps to one path segment, and "&" becomes "%26", so a value cannot start a new parameter.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the longest result, so the string does not have to grow.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    // isalnum follows the C locale and may accept bytes above 127; the second test keeps those for
    // the percent form.
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string to_body(const Json& v) {
  // Invalid UTF-8 becomes the replacement character; nlohmann's default handler would throw
  // instead.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// True when the text holds only Unicode white space.
bool blank(std::string_view s) { return textutil::trim_white_space(s).empty(); }

}  // namespace

// =============================================================================================
// Api

std::shared_ptr<Api> Api::create() { return std::shared_ptr<Api>(new Api()); }

std::optional<std::string> Api::token() const {
  // Readers share the lock and get a copy, so a token changed meanwhile does not affect a request
  // in preparation.
  std::shared_lock lk(mu_);
  return bearer_;
}

void Api::set_token(std::optional<std::string> token) {
  // The old token is moved out under the lock and released at the end of the function, after the
  // lock, which keeps the exclusive section short. An empty optional signs out.
  std::optional<std::string> old;
  {
    std::unique_lock lk(mu_);
    old.swap(bearer_);
    bearer_ = std::move(token);
  }
}

http::Request Api::request(std::string_view method, std::string_view path) const {
  http::Request r;
  r.method = std::string(method);
  const std::string origin = platform::service_origin();
  // Text starting with "http" is taken as a full URL. Anything else is appended to the origin as
  // it stands, so a path needs its leading slash.
  const bool absolute = path.size() >= 4 && path.substr(0, 4) == "http";
  r.url = absolute ? std::string(path) : origin + std::string(path);
  r.set_header("Accept", "application/json");
  // The token goes on requests to the service's own origin. A full URL has to match scheme, host
  // and port, so a link to another host leaves without it.
  const bool on_origin = !absolute || http::same_origin(r.url, origin);
  if (on_origin) {
    std::shared_lock lk(mu_);
    if (bearer_) r.set_header("Authorization", "Bearer " + *bearer_);
  }
  return r;
}

http::Outcome Api::send(const http::Request& req) { return http::fetch(req, kJsonCap); }

// The path common to most endpoints: build, send, interpret. A POST or PUT without a body gets an
// empty one, so it goes out with a length of 0, while GET and DELETE go without.
ApiResult<Json> Api::call(std::string_view method, std::string_view path,
                          std::optional<Json> body) const {
  http::Request r = request(method, path);
  if (body)
    r.json(*body);
  else if (method != "GET" && method != "DELETE")
    r.text("");
  return finish(send(r));
}

namespace {

// Code 0 marks an error that is not an HTTP refusal, so callers looking for 401 do not mistake a
// lost connection for an ended session.
ApiError unreachable(const http::Outcome& o) {
  return ApiError{applog::fill("Serveur injoignable ({})", {http::failure_text(o.failure)}), 0};
}

ApiError interrupted(std::string_view why) {
  return ApiError{applog::fill("Réponse interrompue : {}", {textutil::redact_secrets(why)}), 0};
}

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// Counting a tree reads the whole text, and when the text is not JSON the parser's error text
// costs up to this many times its length (it keeps what was read since the last value and copies
// it while building the message): the count runs within a share of the budget that size.
constexpr std::size_t kScanFactor = 8;

}  // namespace

// The order of the tests matters. No reply comes first, then an error status, whose body is read
// for a message even if incomplete, then interruptions, encoding and the cut body. Parsing comes
// last, when the text is known to be whole. Errors other than HTTP refusals carry code 0.
ApiResult<Json> Api::finish(http::Outcome o) {
  if (!o.replied()) return om::err(unreachable(o));
  const int status = o.status();
  if (status >= 400) {
    // A 401 from a host the token was not sent to says nothing of the session: it is no
    // refusal of the token, and callers that end the session on 401 must not see one.
    const bool foreign_401 = status == 401 && o.credentials_dropped;
    const auto code = static_cast<std::uint16_t>(foreign_401 ? 0 : status);
    Json v = strictjson::parse_lenient(o.body);
    // An error body that is not JSON, such as an HTML page, becomes null and leads to the general
    // message for the status.
    if (v.is_discarded()) v = nullptr;
    if (v.is_object()) {
      // "message" is tried only when "error" is absent; an "error" that is not a string leads to
      // the general message.
      auto e = v.find("error");
      if (e != v.end()) {
        // The service's words are shown as they are, but never an address's query or a secret
        // it may have echoed.
        if (e->is_string())
          return om::err(ApiError{textutil::redact_secrets(e->get<std::string>()), code});
      } else if (auto m = v.find("message"); m != v.end() && m->is_string()) {
        return om::err(ApiError{textutil::redact_secrets(m->get<std::string>()), code});
      }
    }
    std::string msg;
    if (status == 401 && !foreign_401)
      msg = kSessionExpired;
    else if (status == 429)
      msg = "Trop de requêtes, réessaie dans un instant";
    else
      msg = applog::fill("Erreur du serveur ({})", {std::to_string(status)});
    return om::err(ApiError{std::move(msg), code});
  }
  if (o.read_error) return om::err(interrupted(*o.read_error));
  if (!textutil::valid_utf8(o.body)) return om::err(interrupted(kNotUtf8));
  // A body cut at the cap is not the reply, whatever it holds: it is refused unread.
  if (o.stopped) return om::err(ApiError{kUnexpected, 0});
  // A success without content, as with 204, gives null. Endpoints that need a value must test for
  // it.
  if (blank(o.body)) return Json(nullptr);
  // Replies read at one time share the reply budget with those being received, for the count
  // of the tree and then for the tree: a reply whose tree would not fit in it alone is refused,
  // others wait for their turn.
  const std::size_t scan = std::min((kScanFactor + 1) * o.body.size(), http::kReplyBudget);
  http::reply_budget().take(scan);
  const std::optional<std::size_t> size = strictjson::tree_size(o.body, http::kReplyBudget);
  // The scan's share goes back before the next take(). A thread that kept it while waiting for
  // more could block others that wait in the same way.
  http::reply_budget().give(scan);
  if (!size) return om::err(ApiError{kUnexpected, 0});
  // While the parser runs, the text and the tree it builds are in memory together, so both are
  // counted.
  const std::size_t need = *size + o.body.size();
  if (!http::reply_budget().take(need)) return om::err(ApiError{kTooBig, 0});
  Json v = strictjson::parse_lenient(o.body);
  // The share covers the parse alone; the tree returned to the caller is not counted afterwards.
  http::reply_budget().give(need);
  if (v.is_discarded()) return om::err(ApiError{kUnexpected, 0});
  return v;
}

ApiResult<std::string> Api::get_text(std::string_view path) const {
  http::Request r = request("GET", path);
  // Replaces the JSON Accept header that request() put there.
  r.set_header("Accept", "*/*");
  // The error cap of 0 stops an error reply at its first body byte; the message below uses just
  // the status.
  http::Outcome o = http::fetch(r, kTextCap, 0);
  if (!o.replied()) return om::err(unreachable(o));
  if (o.status() >= 400)
    return om::err(ApiError{applog::fill("Erreur du serveur ({})", {std::to_string(o.status())}),
                            static_cast<std::uint16_t>(o.status())});
  if (o.read_error) return om::err(interrupted(*o.read_error));
  if (!textutil::valid_utf8(o.body)) return om::err(interrupted(kNotUtf8));
  return std::move(o.body);
}

// Counts the bytes that really arrive, keeping none of them, and stops at kJsonCap: a larger
// download gives the cap itself.
ApiResult<std::uint64_t> Api::download_size(std::string_view path) const {
  http::Request r = request("GET", path);
  std::uint64_t count = 0;
  int status = 0;
  http::Sink sink;
  sink.head = [&](const http::Head& hd) {
    status = hd.status;
    // Refusing the head ends the transfer before the body is read. The status was saved first,
    // because the test after stream() needs it.
    return hd.status < 400;
  };
  sink.data = [&](std::string_view piece) {
    // `count` never passes kJsonCap, so this cannot wrap. A piece that fills the room exactly also
    // ends the transfer, as further bytes could not change the result.
    std::uint64_t room = kJsonCap - count;
    if (piece.size() >= room) {
      count += room;
      return false;
    }
    count += piece.size();
    return true;
  };
  http::Outcome o = http::stream(r, sink);
  if (!o.replied())
    return om::err(ApiError{applog::fill("{} : {}", {r.url, o.detail}), 0});
  if (status >= 400)
    return om::err(
        ApiError{applog::fill("{} : statut {}", {r.url, std::to_string(status)}), 0});
  if (o.read_error) return om::err(ApiError{*o.read_error, 0});
  return count;
}

// =============================================================================================
// Endpoint methods

void log_unreadable(std::string_view path, std::string_view why) {
  applog::warn(kLogTarget, applog::fill("Lecture de {} impossible : {}", {path, why}));
}

// The token is required, the user is not: a missing or unreadable user gives a default one, so a
// sign-in that worked is not lost over its profile.
ApiResult<std::pair<std::string, models::User>> token_and_user(const Json& reply) {
  if (!reply.is_object()) return om::err(ApiError{kUnexpected, 0});
  auto t = reply.find("token");
  if (t == reply.end() || !t->is_string()) return om::err(ApiError{kUnexpected, 0});
  models::User user;
  if (auto u = reply.find("user"); u != reply.end()) {
    auto r = models::User::from_json(*u);
    if (r.ok()) user = std::move(r).value();
  }
  return std::make_pair(t->get<std::string>(), std::move(user));
}

namespace {

// For endpoints whose reply body carries nothing the caller needs; the error passes through
// unchanged.
ApiResult<om::Unit> unit(ApiResult<Json> r) {
  if (!r.ok()) return om::err(std::move(r.error()));
  return om::Unit{};
}

// The member of an object reply, or null.
Json take(Json& v, const char* key) {
  // The member is moved out and the reply keeps a hollow value under that key, so a key can be
  // taken once. Different keys may be taken one after the other, as memories() does.
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? Json(nullptr) : std::move(*it);
}

Json tracks_body(const std::vector<models::Track>& tracks) {
  Json arr = Json::array();
  for (const auto& t : tracks) arr.push_back(t.to_value());
  return arr;
}

// A prepared request made straight on the agent: no Accept and no token.
http::Request bare(std::string_view method, std::string url) {
  // Used by the device code calls and the password sign-in, so a token from an earlier session
  // does not go along with them.
  http::Request r;
  r.method = std::string(method);
  r.url = std::move(url);
  return r;
}

}  // namespace

// --- Sign-in and account --------------------------------------------------------------------

ApiResult<models::User> Api::me() const {
  auto v = call("GET", "/api/auth/me");
  if (!v.ok()) return om::err(std::move(v.error()));
  // A null reply also ends in the error below, because take() gives null for anything that is not
  // an object.
  Json user = take(v.value(), "user");
  // Only the service's 401 ends a session; a reply without the user is merely unreadable.
  if (!user.is_object()) return om::err(ApiError{kUnexpected, 0});
  return read_quiet<models::User>(std::move(user));
}

ApiResult<om::Unit> Api::register_device_code(std::string_view code) const {
  http::Request r = bare("POST", platform::service_origin() + "/api/auth/device-code");
  r.json(Json{{"code", std::string(code)}});
  return unit(finish(send(r)));
}

// Three results: a sign-in once the token is there, an empty optional while the user has not
// answered, and an error when the request failed or was refused. Callers repeat the call on the
// empty one.
ApiResult<std::optional<Api::SignIn>> Api::poll_device_code(std::string_view code) const {
  http::Request r =
      bare("GET", platform::service_origin() + "/api/auth/token/poll?code=" + encode(code));
  auto v = finish(send(r));
  if (!v.ok()) return om::err(std::move(v.error()));
  const Json& reply = v.value();
  // A blank or odd reply counts as still waiting, so one such answer does not end the sign-in.
  if (!reply.is_object()) return std::optional<SignIn>{};
  if (auto t = reply.find("token"); t != reply.end() && t->is_string()) {
    auto signed_in = token_and_user(reply);
    if (!signed_in.ok()) return om::err(std::move(signed_in.error()));
    return std::optional<SignIn>(std::move(signed_in).value());
  }
  // Only an explicit false means refusal. A missing "pending", or one of another type, falls
  // through to the waiting result.
  if (auto p = reply.find("pending"); p != reply.end() && p->is_boolean() && !p->get<bool>()) {
    auto m = reply.find("message");
    return om::err(ApiError{m != reply.end() && m->is_string() ? m->get<std::string>()
                                                               : std::string("Connexion refusée"),
                            0});
  }
  return std::optional<SignIn>{};
}

ApiResult<Api::SignIn> Api::login_password(std::string_view identifier,
                                           std::string_view password) const {
  http::Request r = bare("POST", platform::service_origin() + "/api/auth/token");
  r.set_header("Accept", "application/json");
  // The same text goes under both "email" and "identifier", so the user may type either into one
  // field.
  r.json(Json{{"email", std::string(identifier)},
              {"identifier", std::string(identifier)},
              {"password", std::string(password)}});
  auto v = finish(send(r));
  if (!v.ok()) {
    // On this endpoint a 500 is shown as an account without a password. The code stays 500, so
    // callers can still tell it from a wrong password.
    if (v.error().status == 500)
      return om::err(ApiError{
          "Ce compte n'a pas de mot de passe : utilise « Se connecter avec OM'ID »", 500});
    return om::err(std::move(v.error()));
  }
  return token_and_user(v.value());
}

// Trades the session's token for another one. The reply must hold it as a string; anything else is
// an error, not an empty token.
ApiResult<std::string> Api::exchange_token() const {
  auto v = call("POST", "/api/auth/token/exchange");
  if (!v.ok()) return om::err(std::move(v.error()));
  Json t = take(v.value(), "token");
  if (!t.is_string()) return om::err(ApiError{kUnexpected, 0});
  return t.get<std::string>();
}

ApiResult<om::Unit> Api::save_session(Json session) const {
  return unit(call("PUT", "/api/settings", Json{{"session", std::move(session)}}));
}

ApiResult<models::SubsonicAccess> Api::subsonic_access() const {
  return get<models::SubsonicAccess>("/api/subsonic");
}

ApiResult<models::SubsonicAccess> Api::subsonic_enable() const {
  auto v = call("POST", "/api/subsonic/enable");
  if (!v.ok()) return om::err(std::move(v.error()));
  return read_quiet<models::SubsonicAccess>(std::move(v).value());
}

ApiResult<models::ServerSettings> Api::settings() const {
  return get<models::ServerSettings>("/api/settings");
}

// --- Catalogue and search -------------------------------------------------------------------

ApiResult<std::vector<models::Track>> Api::search_tracks(std::string_view q) const {
  // The query is encoded because it is free text: typed as is, "a&b" would end the parameter after
  // "a".
  return get_list<models::Track>("/api/search?type=songs&q=" + encode(q));
}
ApiResult<std::vector<models::AlbumResult>> Api::search_albums(std::string_view q) const {
  return get_list<models::AlbumResult>("/api/search?type=albums&q=" + encode(q));
}
ApiResult<std::vector<models::ArtistResult>> Api::search_artists(std::string_view q) const {
  return get_list<models::ArtistResult>("/api/search?type=artists&q=" + encode(q));
}
ApiResult<std::vector<models::PendingRequest>> Api::search_users(std::string_view q) const {
  return get_list<models::PendingRequest>("/api/users/search?q=" + encode(q));
}
ApiResult<Json> Api::search_typed(std::string_view q, std::string_view type) const {
  return call("GET", "/api/search?q=" + encode(q) + "&type=" + encode(type));
}

ApiResult<std::vector<std::string>> Api::suggestions(std::string_view q) const {
  auto v = call("GET", "/api/search/suggestions?q=" + encode(q));
  if (!v.ok()) return om::err(std::move(v.error()));
  // A reply that is not an array gives no suggestions rather than an error, and items that are not
  // strings are left out.
  std::vector<std::string> out;
  if (v.value().is_array())
    for (auto& item : v.value())
      if (item.is_string()) out.push_back(std::move(item.get_ref<std::string&>()));
  return out;
}

ApiResult<std::vector<models::Track>> Api::track_radio(std::string_view id) const {
  return get_list<models::Track>("/api/radio/track/" + encode(id));
}
ApiResult<std::vector<models::DailyMix>> Api::daily_mixes() const {
  return get_list<models::DailyMix>("/api/radio/daily-mixes");
}
ApiResult<models::Track> Api::track_info(std::string_view id) const {
  return get<models::Track>("/api/track-info/" + encode(id));
}

ApiResult<om::Unit> Api::choose_version(std::string_view id, std::string_view candidate) const {
  return unit(call("PUT", "/api/versions/" + encode(id),
                   Json{{"candidateId", std::string(candidate)}}));
}

// The tests run from the most specific kind of track to the general one: station, podcast episode,
// local file, then catalogue. The order matters because the last form would accept any id.
std::string Api::stream_url(const models::Track& t, bool low_quality) {
  const std::string o = platform::service_origin();
  if (auto station = t.station_uuid(); station && !station->empty())
    return o + "/api/radio-stations/stream/" + encode(*station) + "?format=mp3";
  std::optional<std::string> source;
  if (auto a = t.extra.find("audioUrl"); a != t.extra.end()) source = models::value_str(a->second);
  // The four characters of "pod:" are cut and the rest is used as the audio address. This is a
  // fallback: an audioUrl in the track's extra fields comes first.
  if (!source && t.id.starts_with("pod:")) source = t.id.substr(4);
  if (source && !source->empty()) return o + "/api/podcasts/audio?url=" + encode(*source);
  if (t.id.starts_with("local_")) return o + "/api/local-tracks/" + encode(t.id) + "/audio";
  std::string url = o + "/api/stream/" + encode(t.id);
  // The quality choice applies to catalogue tracks alone; the three other kinds have returned by
  // now.
  if (low_quality) url += "?quality=low";
  return url;
}

ApiResult<models::AlbumPage> Api::album(std::string_view id) const {
  return get<models::AlbumPage>("/api/album/" + encode(id));
}
ApiResult<models::ArtistPage> Api::artist(std::string_view id) const {
  return get<models::ArtistPage>("/api/artist/" + encode(id));
}
ApiResult<std::vector<models::Track>> Api::top50() const {
  auto c = get<models::Chart>("/api/charts/top50");
  if (!c.ok()) return om::err(std::move(c.error()));
  return std::move(c.value().tracks);
}

ApiResult<std::pair<std::vector<models::Track>, std::vector<std::string>>> Api::for_you() const {
  auto v = call("GET", "/api/radio/for-you");
  if (!v.ok()) return om::err(std::move(v.error()));
  auto tracks = list_from<models::Track>(take(v.value(), "tracks"));
  std::vector<std::string> names;
  // Keeps the lowered keys apart from the names to show: "Daft Punk" followed by "daft punk"
  // leaves the first spelling. The search is linear, which suits a short list.
  std::vector<std::string> seen;  // lower-cased ASCII, to keep the first spelling
  // `cand` below is a view into this value, so it has to outlive the loop; the names are copied
  // out of it.
  Json based = take(v.value(), "basedOn");
  if (based.is_array())
    for (const auto& e : based) {
      std::string_view cand;
      // An entry may be a plain name or an object with an "artist" member. Any other shape leaves
      // `cand` empty and is skipped.
      if (e.is_string()) {
        cand = e.get_ref<const std::string&>();
      } else if (e.is_object()) {
        auto a = e.find("artist");
        if (a != e.end() && a->is_string()) cand = a->get_ref<const std::string&>();
      }
      cand = textutil::trim_white_space(cand);
      if (cand.empty()) continue;
      std::string key = textutil::lower_ascii(cand);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(std::move(key));
      names.emplace_back(cand);
    }
  return std::make_pair(std::move(tracks), std::move(names));
}

ApiResult<std::vector<models::Track>> Api::autoplay(const std::vector<std::string>& seeds,
                                                    const std::vector<std::string>& exclude) const {
  auto v = call("POST", "/api/radio/autoplay",
                Json{{"seeds", seeds}, {"exclude", exclude}, {"limit", 10}});
  if (!v.ok()) return om::err(std::move(v.error()));
  // A reply without "tracks" passes null to list_from, the same way as in for_you() and
  // memories().
  return list_from<models::Track>(take(v.value(), "tracks"));
}

ApiResult<std::pair<std::vector<models::Track>, std::vector<models::Track>>> Api::memories()
    const {
  auto v = call("GET", "/api/radio/memories");
  if (!v.ok()) return om::err(std::move(v.error()));
  auto forgotten = list_from<models::Track>(take(v.value(), "forgotten"));
  auto year_ago = list_from<models::Track>(take(v.value(), "yearAgo"));
  return std::make_pair(std::move(forgotten), std::move(year_ago));
}

ApiResult<models::Lyrics> Api::lyrics(const models::Track& t) const {
  // Local tracks have an endpoint that needs just the id; the others send title, artist and length
  // along.
  if (t.is_local()) return get<models::Lyrics>("/api/local-tracks/" + encode(t.id) + "/lyrics");
  // Whole seconds, rounded down: 215999 ms gives 215. An unknown length is sent as 0.
  const std::int64_t secs = t.durationMs ? *t.durationMs / 1000 : 0;
  return get<models::Lyrics>("/api/lyrics/" + encode(t.id) + "?title=" + encode(t.title) +
                             "&artist=" + encode(t.artist) + "&duration=" + std::to_string(secs));
}

ApiResult<Json> Api::versions(std::string_view id, std::string_view title,
                              std::string_view artist) const {
  return call("GET", "/api/versions/" + encode(id) + "?title=" + encode(title) +
                         "&artist=" + encode(artist));
}

ApiResult<std::vector<models::PodcastEpisode>> Api::podcast_episodes(std::string_view source,
                                                                     std::string_view id) const {
  return get_list<models::PodcastEpisode>("/api/podcasts/episodes?source=" + encode(source) +
                                          "&id=" + encode(id));
}

// --- Radio and podcasts ---------------------------------------------------------------------

ApiResult<std::vector<models::RadioCountry>> Api::radio_countries() const {
  return get_list<models::RadioCountry>("/api/radio-stations/countries");
}
ApiResult<std::vector<models::RadioStation>> Api::radio_stations(std::string_view code) const {
  return get_list<models::RadioStation>("/api/radio-stations/stations/" + encode(code));
}
ApiResult<std::vector<models::Podcast>> Api::podcasts_search(std::string_view q) const {
  return get_list<models::Podcast>("/api/podcasts/search?q=" + encode(q));
}
ApiResult<models::PodcastToken> Api::podcast_token() const {
  return get<models::PodcastToken>("/podcast/token");
}

// --- Likes and dislikes ---------------------------------------------------------------------

ApiResult<models::Dislikes> Api::dislikes() const {
  return get<models::Dislikes>("/api/radio/dislikes");
}
ApiResult<om::Unit> Api::add_dislike_track(const models::Track& t) const {
  return unit(call("POST", "/api/radio/dislikes", Json{{"track", t.to_value()}}));
}
ApiResult<om::Unit> Api::add_dislike_artist(std::string_view name) const {
  return unit(call("POST", "/api/radio/dislikes", Json{{"artist", std::string(name)}}));
}
ApiResult<om::Unit> Api::remove_dislike_track(std::string_view id) const {
  // Removal is a POST with a JSON body, like its counterpart for artists, so the id or name needs
  // no URL encoding.
  return unit(call("POST", "/api/radio/dislikes/remove", Json{{"id", std::string(id)}}));
}
ApiResult<om::Unit> Api::remove_dislike_artist(std::string_view name) const {
  return unit(call("POST", "/api/radio/dislikes/remove", Json{{"artist", std::string(name)}}));
}
ApiResult<std::vector<models::Track>> Api::like(const models::Track& t) const {
  auto v = call("POST", "/api/liked", t.to_value());
  if (!v.ok()) return om::err(std::move(v.error()));
  // The reply is the complete new list of liked tracks, which callers put in place of their own,
  // so anything but an array must be an error.
  if (!v.value().is_array()) return om::err(ApiError{kUnexpected, 0});
  return list_from<models::Track>(std::move(v).value());
}
ApiResult<std::vector<models::Track>> Api::unlike(std::string_view id) const {
  auto v = call("DELETE", "/api/liked/" + encode(id));
  if (!v.ok()) return om::err(std::move(v.error()));
  // Anything but the list would empty the liked tracks: it is an unexpected reply instead.
  if (!v.value().is_array()) return om::err(ApiError{kUnexpected, 0});
  return list_from<models::Track>(std::move(v).value());
}

namespace {
// Keeps the key in the body with a null value instead of leaving it out.
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(); }
}  // namespace

ApiResult<om::Unit> Api::like_album(const models::AlbumResult& a, std::string_view playlist_id) const {
  return unit(call("POST", "/api/liked-albums",
                   Json{{"albumId", a.albumId},
                        {"name", a.name},
                        {"artist", text_or_null(a.artist)},
                        {"thumbnail", text_or_null(a.thumbnail)},
                        {"year", text_or_null(a.year)},
                        {"playlistId", std::string(playlist_id)}}));
}
ApiResult<om::Unit> Api::unlike_album(std::string_view id) const {
  return unit(call("DELETE", "/api/liked-albums/" + encode(id)));
}
ApiResult<om::Unit> Api::pin_artist(const models::ArtistResult& a) const {
  return unit(call("POST", "/api/pinned-artists",
                   Json{{"artistId", a.artistId}, {"name", a.name}, {"thumbnail", text_or_null(a.thumbnail)}}));
}
ApiResult<om::Unit> Api::unpin_artist(std::string_view id) const {
  return unit(call("DELETE", "/api/pinned-artists/" + encode(id)));
}
ApiResult<std::string> Api::create_described_playlist(std::string_view name, std::string_view description) const {
  auto v = call("POST", "/api/playlists", Json{{"name", std::string(name)}, {"description", std::string(description)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  const Json& o = v.value();
  // The playlist may exist even when its id cannot be read, so this is a success with an empty
  // string, which callers must test for.
  return o.is_object() && o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::string();
}

// --- Playlists and sharing ------------------------------------------------------------------

ApiResult<std::vector<models::Playlist>> Api::playlists() const {
  // The user's own playlists are required: if they fail, the whole call fails. The two other lists
  // are extras whose failure is logged, and the rest is still returned.
  auto own = get_list<models::Playlist>("/api/playlists");
  if (!own.ok()) return own;
  std::vector<models::Playlist> all = std::move(own).value();
  for (const char* path : {"/api/playlists/collaborative", "/api/playlists/followed"}) {
    auto more = get_list<models::Playlist>(path);
    if (!more.ok()) {
      applog::warn(kLogTarget, applog::fill("{} : {}", {path, more.error().message}));
      continue;
    }
    for (auto& p : more.value()) all.push_back(std::move(p));
  }
  // A playlist the user both owns or follows and collaborates on comes back twice.
  std::vector<models::Playlist> out;
  out.reserve(all.size());
  std::vector<std::string> ids;
  // The first copy wins, and own playlists were put first, so the user's own entry is the one
  // kept.
  for (auto& p : all) {
    // Playlists without an id cannot be compared, so they are all kept.
    if (!p.id.empty()) {
      if (std::find(ids.begin(), ids.end(), p.id) != ids.end()) continue;
      ids.push_back(p.id);
    }
    out.push_back(std::move(p));
  }
  return out;
}

ApiResult<std::optional<models::Playlist>> Api::create_playlist(std::string_view name) const {
  auto v = call("POST", "/api/playlists", Json{{"name", std::string(name)}, {"description", ""}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto p = models::Playlist::from_json(std::move(v).value());
  // The request succeeded, so an unreadable reply is not reported as a failure, which might lead
  // to a second attempt and a duplicate. The empty optional tells the caller to load the list
  // again.
  if (!p.ok()) return std::optional<models::Playlist>{};
  return std::optional<models::Playlist>(std::move(p).value());
}

ApiResult<om::Unit> Api::rename_playlist(std::string_view id, std::string_view name) const {
  // Sends the name alone, while update_playlist sends the description too and set_playlist_private
  // just the flag; a change to one field does not mention the others.
  return unit(call("PUT", "/api/playlists/" + encode(id), Json{{"name", std::string(name)}}));
}
ApiResult<om::Unit> Api::update_playlist(std::string_view id, std::string_view name,
                                         std::string_view description) const {
  return unit(call("PUT", "/api/playlists/" + encode(id),
                   Json{{"name", std::string(name)}, {"description", std::string(description)}}));
}
ApiResult<om::Unit> Api::delete_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id)));
}
ApiResult<om::Unit> Api::set_playlist_private(std::string_view id, bool on) const {
  return unit(call("PUT", "/api/playlists/" + encode(id), Json{{"private", on}}));
}
ApiResult<om::Unit> Api::add_to_playlist(std::string_view id, const models::Track& t) const {
  return unit(call("POST", "/api/playlists/" + encode(id) + "/tracks", t.to_value()));
}
ApiResult<om::Unit> Api::add_tracks_to_playlist(std::string_view id,
                                                const std::vector<models::Track>& tracks) const {
  // One request for the whole list, where add_to_playlist would take one per track.
  return unit(call("POST", "/api/playlists/" + encode(id) + "/tracks/bulk",
                   Json{{"tracks", tracks_body(tracks)}}));
}
ApiResult<om::Unit> Api::remove_from_playlist(std::string_view id,
                                              std::string_view track_id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id) + "/tracks/" + encode(track_id)));
}

ApiResult<std::optional<std::string>> Api::share_playlist(std::string_view id) const {
  auto v = call("POST", "/api/playlists/" + encode(id) + "/share");
  if (!v.ok()) return om::err(std::move(v.error()));
  Json url = take(v.value(), "url");
  // An empty optional means the service accepted the share but gave no link; share_queue says the
  // same with an empty string.
  if (!url.is_string()) return std::optional<std::string>{};
  return std::optional<std::string>(url.get<std::string>());
}
ApiResult<om::Unit> Api::unshare_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/playlists/" + encode(id) + "/share"));
}
ApiResult<std::string> Api::share_queue(const std::vector<models::Track>& tracks) const {
  auto v = call("POST", "/api/queue-shares", Json{{"tracks", tracks_body(tracks)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  Json url = take(v.value(), "url");
  return url.is_string() ? url.get<std::string>() : std::string();
}

ApiResult<std::vector<models::SmartPlaylist>> Api::smart_playlists() const {
  return get_list<models::SmartPlaylist>("/api/smart-playlists");
}

ApiResult<std::optional<models::SmartPlaylist>> Api::create_smart_playlist(
    std::string_view name, const models::SmartRules& rules) const {
  auto v = call("POST", "/api/smart-playlists",
                Json{{"name", std::string(name)}, {"rules", rules.to_json()}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto p = models::SmartPlaylist::from_json(std::move(v).value());
  // As in create_playlist, an unreadable answer to a successful creation is an empty result, not
  // an error.
  if (!p.ok()) return std::optional<models::SmartPlaylist>{};
  return std::optional<models::SmartPlaylist>(std::move(p).value());
}

ApiResult<models::SmartPlaylist> Api::update_smart_playlist(std::string_view id,
                                                            std::string_view name,
                                                            const models::SmartRules& rules) const {
  auto v = call("PUT", "/api/smart-playlists/" + encode(id),
                Json{{"name", std::string(name)}, {"rules", rules.to_json()}});
  if (!v.ok()) return om::err(std::move(v.error()));
  // Unlike creation, an update needs the returned playlist, so an unreadable one goes through
  // read_quiet and is an error.
  return read_quiet<models::SmartPlaylist>(std::move(v).value());
}
ApiResult<om::Unit> Api::delete_smart_playlist(std::string_view id) const {
  return unit(call("DELETE", "/api/smart-playlists/" + encode(id)));
}
ApiResult<models::SmartPlaylist> Api::smart_playlist_tracks(std::string_view id) const {
  return get<models::SmartPlaylist>("/api/smart-playlists/" + encode(id) + "/tracks");
}

// --- Library export -------------------------------------------------------------------------

ApiResult<std::optional<models::LibraryExport>> Api::library_export() const {
  auto v = call("GET", "/api/library/export");
  if (!v.ok()) return om::err(std::move(v.error()));
  // A null reply means there is no export. An unreadable one gives the same empty result, so
  // callers cannot tell the two apart.
  if (v.value().is_null()) return std::optional<models::LibraryExport>{};
  auto r = models::LibraryExport::from_json(std::move(v).value());
  if (!r.ok()) return std::optional<models::LibraryExport>{};
  return std::optional<models::LibraryExport>(std::move(r).value());
}

ApiResult<std::optional<models::LibraryExport>> Api::start_library_export(
    std::string_view format) const {
  auto v = call("POST", "/api/library/export", Json{{"format", std::string(format)}});
  if (!v.ok()) return om::err(std::move(v.error()));
  auto r = models::LibraryExport::from_json(std::move(v).value());
  if (!r.ok()) return std::optional<models::LibraryExport>{};
  return std::optional<models::LibraryExport>(std::move(r).value());
}

namespace {

// The destination with its file name's extension replaced by "zip.part".
std::string part_path(const std::string& dest) {
  // The dot must belong to the file name: "/a.b/export" gives "/a.b/export.zip.part", while
  // "/tmp/lib.zip" gives "/tmp/lib.zip.part". The part file stays in the destination's directory,
  // which lets the final rename be a move within one file system.
  const std::size_t slash = dest.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = dest.rfind('.');
  if (dot == std::string::npos || dot < name) return dest + ".zip.part";
  return dest.substr(0, dot + 1) + "zip.part";
}

// An unsigned decimal header value ("+" allowed); absent for anything else.
std::optional<std::uint64_t> read_length(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since n * 10 + d could wrap. 18446744073709551615 is the largest
    // value accepted; with a last digit of 6 it is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::string os_error(int e) { return std::strerror(e); }

}  // namespace

// Writes the archive to a part file beside `dest` and renames it once its length is checked, so
// `dest` never holds a half-written download. `progress` gets a fraction and is called on this
// thread, from within the transfer.
om::Result<om::Unit, std::string> Api::download_library_export(
    const std::string& dest, const std::function<void(float)>& progress) const {
  using clock = std::chrono::steady_clock;
  http::Request r = request("GET", "/api/library/export/download");
  r.set_header("Accept", "*/*");
  // Six hours for the whole transfer. Setting a deadline also turns off the test for a silent
  // connection in perform().
  r.deadline = std::chrono::seconds(21600);
  // The length check compares the bytes on disk with Content-Length: no inflating.
  r.compressed = false;

  const std::string part = part_path(dest);
  // Stays -1 until the head has been accepted and the file opened; the code after the transfer
  // uses it to tell whether there is a file to close.
  int fd = -1;
  int status = 0;
  std::optional<std::uint64_t> length;
  std::optional<std::string> fail;  // a failure of ours that stopped the transfer
  std::uint64_t count = 0;
  auto last = clock::now();

  http::Sink sink;
  sink.head = [&](const http::Head& h) {
    status = h.status;
    // Error replies are refused before the file is opened, so they neither create a part file nor
    // truncate an existing one.
    if (status >= 400) return false;
    length = read_length(h.header("content-length"));
    // O_TRUNC starts over: bytes left by an earlier attempt are dropped, not resumed.
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      fail = os_error(errno);
      return false;
    }
    last = clock::now();
    return true;
  };
  sink.data = [&](std::string_view piece) {
    std::size_t off = 0;
    // write may accept just part of a piece, so the loop goes on from where it stopped. A call
    // interrupted by a signal is repeated.
    while (off < piece.size()) {
      ssize_t n = ::write(fd, piece.data() + off, piece.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The message is stored because the transfer itself can only report that it was stopped;
        // the code after stream() reads it from here.
        fail = applog::fill("Écriture impossible : {}",
                            {n < 0 ? os_error(errno) : std::string("aucun octet écrit")});
        return false;
      }
      off += static_cast<std::size_t>(n);
    }
    count += piece.size();
    const auto now = clock::now();
    // Reports are at least 251 ms apart, so about four a second at most. Bytes that come after the
    // last report cause none, so callers must not wait for a final 1.0.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() >= 251) {
      last = now;
      // Without a readable Content-Length there is no fraction to give. The lower bound of 1
      // avoids dividing by zero when the announced length is 0.
      if (length && progress)
        progress(static_cast<float>(count) / static_cast<float>(std::max<std::uint64_t>(*length, 1)));
    }
    return true;
  };

  http::Outcome o = http::stream(r, sink);
  // Closes before unlinking and resets `fd`, so a second call would not close a number that may by
  // then belong to another file.
  auto discard = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(part.c_str());
  };
  if (!o.replied())
    return om::err(applog::fill("Serveur injoignable ({})", {http::failure_text(o.failure)}));
  // On this endpoint 404 means that no export is ready, so it gets its own message ahead of the
  // general one.
  if (status == 404) return om::err(std::string("Aucune archive prête"));
  if (status >= 400)
    return om::err(applog::fill("Erreur du serveur ({})", {std::to_string(status)}));
  // Past the status tests, a missing descriptor means the open failed, and `fail` holds the
  // system's reason.
  if (fd < 0) return om::err(fail.value_or(std::string("Écriture impossible")));
  // Comes before the read error because a failed write also stops the transfer, and the disk's
  // reason is the useful one.
  if (fail) {
    discard();
    return om::err(*fail);
  }
  // A body that closed before its announced length falls to the length check below.
  if (o.read_error && !(o.ended_early && length)) {
    discard();
    return om::err(applog::fill("Téléchargement interrompu : {}", {*o.read_error}));
  }
  ::close(fd);
  fd = -1;
  // Without an announced length, the end of the transfer is accepted as the end of the archive.
  if (length && count != *length) {
    ::unlink(part.c_str());
    return om::err(std::string("Téléchargement incomplet"));
  }
  // rename replaces an existing file in one step, so a reader of `dest` finds either the old
  // archive or the complete new one.
  if (::rename(part.c_str(), dest.c_str()) != 0) return om::err(os_error(errno));
  return om::Unit{};
}

// --- Social ---------------------------------------------------------------------------------

ApiResult<models::UserProfile> Api::user_profile(std::string_view id) const {
  return get<models::UserProfile>("/api/users/" + encode(id));
}
ApiResult<Json> Api::accept_friend(std::string_view id) const {
  return call("POST", "/api/friends/accept/" + encode(id));
}
ApiResult<Json> Api::remove_friend(std::string_view id) const {
  return call("DELETE", "/api/friends/" + encode(id));
}
ApiResult<Json> Api::send_friend_request(std::string_view user) const {
  return call("POST", "/api/friends/" + encode(user));
}
ApiResult<std::vector<models::Friend>> Api::friends_activity() const {
  return get_list<models::Friend>("/api/friends/activity");
}

// Suggestions are optional, so a failed call and an unusable reply both give an empty list and the
// caller sees no error.
std::vector<models::Friend> Api::discord_suggestions() const {
  auto v = call("GET", "/api/friends/discord-suggestions");
  if (!v.ok()) return {};
  Json list = take(v.value(), "suggestions");
  if (!list.is_array()) return {};
  std::vector<models::Friend> out;
  out.reserve(list.size());
  for (auto& item : list) {
    auto f = models::Friend::from_json(std::move(item));
    if (!f.ok()) return {};  // one bad suggestion voids them all
    out.push_back(std::move(f).value());
  }
  return out;
}

ApiResult<models::SharedCollection> Api::shared_collection(std::string_view code) const {
  return get<models::SharedCollection>("/api/share/playlist/" + encode(code));
}

// --- Economy and statistics -----------------------------------------------------------------

ApiResult<models::Economy> Api::economy() const { return get<models::Economy>("/api/economy/me"); }
ApiResult<models::Shop> Api::shop() const { return get<models::Shop>("/api/economy/shop"); }
ApiResult<models::Inventory> Api::inventory() const {
  return get<models::Inventory>("/api/economy/inventory");
}
ApiResult<Json> Api::buy_item(std::string_view item_id) const {
  return call("POST", "/api/economy/buy", Json{{"itemId", std::string(item_id)}});
}
ApiResult<Json> Api::claim_battle_pass(std::int64_t level) const {
  return call("POST", "/api/economy/battlepass/claim", Json{{"level", level}});
}
ApiResult<Json> Api::equip_item(std::string_view kind, std::optional<std::string> item_id) const {
  // Without an item the id is sent as an explicit null, so the body still names the kind of slot
  // but no item for it.
  Json id = item_id ? Json(std::move(*item_id)) : Json(nullptr);
  return call("POST", "/api/economy/equip", Json{{"type", std::string(kind)}, {"itemId", id}});
}
ApiResult<models::BattlePass> Api::battle_pass() const {
  return get<models::BattlePass>("/api/economy/battlepass");
}
ApiResult<models::Leaderboard> Api::leaderboard() const {
  return get<models::Leaderboard>("/api/economy/leaderboard");
}

// Asks for the ticket that report_play sends back when the listening is reported. Any failure, an
// empty ticket included, gives an empty optional.
std::optional<std::string> Api::start_play(std::string_view track_id) const {
  auto v = call("POST", "/api/stats/play/start",
                Json{{"track", Json{{"id", std::string(track_id)}}}});
  if (!v.ok()) return std::nullopt;
  Json t = take(v.value(), "ticket");
  if (!t.is_string() || t.get_ref<const std::string&>().empty()) return std::nullopt;
  return t.get<std::string>();
}

// Returns what the service says was earned. A failed call, a missing amount and one past the
// signed range all give 0, so the caller cannot tell a failure from a play that earned nothing.
std::int64_t Api::report_play(const models::Track& track, std::uint64_t listened_ms,
                              std::string_view ticket) const {
  auto v = call("POST", "/api/stats/play",
                Json{{"track", track.now_playing()},
                     {"listenedMs", listened_ms},
                     {"ticket", std::string(ticket)}});
  if (!v.ok()) return 0;
  Json e = take(v.value(), "earned");
  if (e.is_number_unsigned()) {
    auto u = e.get<std::uint64_t>();
    // A plain cast would turn an amount past the signed range into a negative one.
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : 0;
  }
  if (e.is_number_integer()) return e.get<std::int64_t>();
  return 0;
}

ApiResult<models::Stats> Api::stats(std::string_view range) const {
  return get<models::Stats>("/api/stats?range=" + encode(range));
}

ApiResult<models::MonthRecap> Api::month_recap(
    std::optional<std::pair<std::int32_t, std::int32_t>> month) const {
  // The pair is year, then month: (2024, 3) gives "?year=2024&month=3". Without it no query is
  // sent and the service picks the month.
  std::string path = "/api/stats/month-recap";
  if (month)
    path += "?year=" + std::to_string(month->first) + "&month=" + std::to_string(month->second);
  return get<models::MonthRecap>(path);
}

}  // namespace api
