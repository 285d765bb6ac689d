// The service client's core: the token, prepared requests, and replies read into JSON or
// into the error the user sees.
#include "service/api.hpp"
#include "service/api/internal.hpp"

#include <algorithm>
#include <cctype>
#include <semaphore>
#include <thread>

#include "base/applog.hpp"
#include "base/blocking.hpp"
#include "base/platform.hpp"
#include "base/textutil.hpp"
#include "base/strictjson.hpp"

namespace api {

// =============================================================================================
// Helpers of the service client

std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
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

std::string avatar_url(std::string_view user_id) {
  return platform::service_origin() + "/api/avatars/" + encode(user_id);
}

std::string to_body(const Json& v) {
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
  std::shared_lock lk(mu_);
  return bearer_;
}

void Api::set_token(std::optional<std::string> token) {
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
  // A read is no longer wanted once the work that asked for it is cancelled; a write goes on.
  if (method == "GET") r.cancel = blocking::cancel_flag();
  const std::string origin = platform::service_origin();
  // A path of the service begins with "/"; any other text is a whole address. Glued to the
  // origin it could make the origin a user name ("@host") in front of another host.
  r.url = path.starts_with('/') ? origin + std::string(path) : std::string(path);
  r.set_header("Accept", "application/json");
  // The token goes to the service alone: to an address whose scheme, host and port, read as
  // the transport reads them, are the origin's.
  if (http::same_origin(r.url, origin)) {
    std::shared_lock lk(mu_);
    if (bearer_) r.set_header("Authorization", "Bearer " + *bearer_);
  }
  return r;
}

http::Outcome Api::send(const http::Request& req) { return http::fetch(req, kJsonCap); }

namespace {

// The request of a call: the body given, or an empty one where the method carries one.
http::Request call_request(const Api& api, std::string_view method, std::string_view path,
                           const std::optional<Json>& body) {
  http::Request r = api.request(method, path);
  if (body)
    r.json(*body);
  else if (method != "GET" && method != "DELETE")
    r.text("");
  return r;
}

}  // namespace

ApiResult<Json> Api::call(std::string_view method, std::string_view path,
                          std::optional<Json> body) const {
  return finish(send(call_request(*this, method, path, body)));
}

ApiResult<bool> Api::call_each(std::string_view method, std::string_view path, const EachElement& each,
                               std::optional<Json> body) const {
  return finish_each(send(call_request(*this, method, path, body)), each);
}

namespace {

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

// The least part of its share a list being read gives back at one time.
constexpr std::size_t kGiveStep = 1u << 20;

// Replies past a few kilobytes are counted and parsed a few at a time: a burst of them parsed
// at once would take every core, and the allocator's locks, from the window's thread. A turn
// is never held while waiting for the budget, so what waits for a turn never holds up what
// holds one.
class ParseTurn {
 public:
  explicit ParseTurn(std::size_t bytes) : mine_(bytes > http::kSmallShare) {
    if (mine_) gate().acquire();
  }
  ~ParseTurn() {
    if (mine_) gate().release();
  }
  ParseTurn(const ParseTurn&) = delete;
  ParseTurn& operator=(const ParseTurn&) = delete;

 private:
  static std::counting_semaphore<>& gate() {
    static std::counting_semaphore<> s(
        static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 8u)));
    return s;
  }
  bool mine_;
};

// How a reply holding `held` of the reply budget waits for `more`.
http::Budget::Turn turn_for(const http::Share& held, std::size_t more) {
  if (held.bytes() + more <= http::kSmallShare) return http::Budget::Turn::Now;
  return held.bytes() ? http::Budget::Turn::More : http::Budget::Turn::New;
}

// What finish checks before the body is parsed: the French error of a reply that is no JSON
// value or too large for the budget; else whether there is a value to parse (a blank body is
// none). `held` then holds the reply's share of the budget: its body's and its tree's (`tree`
// bytes of it).
ApiResult<bool> admit(http::Outcome& o, http::Share& held, std::size_t& tree) {
  if (!o.replied()) return om::err(unreachable(o));
  const int status = o.status();
  if (status >= 400) {
    // A 401 from a host the token was not sent to says nothing of the session: it is no
    // refusal of the token, and callers that end the session on 401 must not see one.
    const bool foreign_401 = status == 401 && o.credentials_dropped;
    const auto code = static_cast<std::uint16_t>(foreign_401 ? 0 : status);
    Json v = strictjson::parse_lenient(o.body);
    if (v.is_discarded()) v = nullptr;
    if (v.is_object()) {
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
  if (blank(o.body)) return false;
  // The body keeps the share it arrived with (one made elsewhere takes its room now); its
  // count and then its tree take theirs in turn with the other replies held, received or read.
  // A reply whose tree would not fit in the budget beside its body is refused.
  held = std::move(o.share);
  if (held.bytes() < o.body.capacity()) {
    const std::size_t missing = o.body.capacity() - held.bytes();
    if (!held.take(missing, turn_for(held, missing))) return om::err(ApiError{kTooBig, 0});
  }
  const std::size_t total = http::reply_budget().total();
  std::optional<std::size_t> size;
  {
    const std::size_t scan = std::min(kScanFactor * o.body.size(), total - std::min(total, held.bytes()));
    const bool took = held.take(scan, turn_for(held, scan));
    {
      const ParseTurn turn(o.body.size());
      size = strictjson::tree_size(o.body, total);
    }
    if (took) held.give(scan);
  }
  if (!size) return om::err(ApiError{kUnexpected, 0});
  if (!held.take(*size, turn_for(held, *size))) return om::err(ApiError{kTooBig, 0});
  tree = *size;
  return true;
}

// The body is read: it goes, and its part of the share with it. The tree's part stays with the
// job's Keep, for what the job builds from the tree until its answer is applied or dropped.
void read_out(http::Outcome& o, http::Share& held, std::size_t tree) {
  std::string().swap(o.body);
  held.give(held.bytes() - std::min(held.bytes(), tree));
  http::Keep::leave(std::move(held));
}

}  // namespace

ApiResult<Json> Api::finish(http::Outcome o) {
  http::Share held;
  std::size_t tree = 0;
  auto a = admit(o, held, tree);
  if (!a.ok()) return om::err(std::move(a.error()));
  if (!a.value()) return Json(nullptr);
  Json v;
  {
    const ParseTurn turn(o.body.size());
    v = strictjson::parse_lenient(o.body);
  }
  if (v.is_discarded()) return om::err(ApiError{kUnexpected, 0});
  read_out(o, held, tree);
  return v;
}

ApiResult<bool> Api::finish_each(http::Outcome o, const EachElement& each) {
  http::Share held;
  std::size_t tree = 0;
  auto a = admit(o, held, tree);
  if (!a.ok()) return om::err(std::move(a.error()));
  if (!a.value()) return false;
  // admit read the whole text as JSON: only its top value's kind is left to see.
  const auto items = strictjson::elements(o.body);
  if (!items) return false;
  // The whole tree is never built. Within a job, the tree's share stands for the elements
  // `each` keeps, until the job's answer is applied or dropped. Elsewhere, once elements are
  // read, their part of the tree's share (in proportion to their text) goes back to the
  // replies waiting for room, a megabyte or more at a time (waking the waiting replies for
  // each small element would cost more than the read).
  const bool kept = http::Keep::open();
  const ParseTurn turn(o.body.size());
  std::size_t texts = 0;
  for (const std::string_view text : *items) texts += text.size();
  std::size_t done = 0;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const std::string_view text = (*items)[i];
    Json v = strictjson::parse_lenient(text);
    if (v.is_discarded()) return om::err(ApiError{kUnexpected, 0});
    each(i, items->size(), v);
    if (kept) continue;
    done += tree * text.size() / texts;
    if (done >= kGiveStep) {
      held.give(done);
      tree -= std::min(tree, done);
      done = 0;
    }
  }
  read_out(o, held, kept ? tree : 0);
  return true;
}

ApiResult<std::string> Api::get_text(std::string_view path) const {
  http::Request r = request("GET", path);
  r.set_header("Accept", "*/*");
  http::Outcome o = http::fetch(r, kTextCap, 0);
  if (!o.replied()) return om::err(unreachable(o));
  if (o.status() >= 400)
    return om::err(ApiError{applog::fill("Erreur du serveur ({})", {std::to_string(o.status())}),
                            static_cast<std::uint16_t>(o.status())});
  if (o.read_error) return om::err(interrupted(*o.read_error));
  if (!textutil::valid_utf8(o.body)) return om::err(interrupted(kNotUtf8));
  // The text lives on in the job: its share stays with the job's Keep.
  http::Keep::leave(std::move(o.share));
  return std::move(o.body);
}

ApiResult<std::uint64_t> Api::download_size(std::string_view path) const {
  http::Request r = request("GET", path);
  std::uint64_t count = 0;
  int status = 0;
  http::Sink sink;
  sink.head = [&](const http::Head& hd) {
    status = hd.status;
    return hd.status < 400;
  };
  sink.data = [&](std::string_view piece) {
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

void log_unreadable(std::string_view path, std::string_view why) {
  applog::warn(kLogTarget, applog::fill("Lecture de {} impossible : {}", {path, why}));
}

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

ApiResult<om::Unit> unit(ApiResult<Json> r) {
  if (!r.ok()) return om::err(std::move(r.error()));
  return om::Unit{};
}

// The member of an object reply, or null.
Json take(Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? Json(nullptr) : std::move(*it);
}

}  // namespace api
