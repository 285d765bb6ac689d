#pragma once
// The client's one door to the network: the process-wide HTTP agent (`api::http`) that every
// HTTP user of the client sends through, and the authenticated client of the service
// (`api::Api`) with its error record, its list and query helpers and its endpoint methods.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"

namespace api {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// The HTTP agent. One per process: a libcurl share handle keeps the connections, the DNS cache
// and the TLS sessions, so consecutive requests to one host reuse one connection whichever
// thread sends them. TLS certificates are verified; proxy variables of the environment are
// ignored; at most 5 redirects are followed and credentials never follow one to another host.
namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Why a request got no reply head. Each kind has the short English text users see inside
// "Serveur injoignable ({})".
enum class Failure : std::uint8_t {
  None,
  BadUrl,
  UnknownScheme,
  DnsFailed,
  ConnectionFailed,
  TooManyRedirects,
  BadStatus,
  BadHeader,
  NetworkError,
  Cancelled,
};
const char* failure_text(Failure f);

inline constexpr const char* kUserAgent = "OnmiraDesktop/1.1.0 (Linux)";
inline constexpr long kConnectTimeoutS = 15;
inline constexpr long kReadTimeoutS = 60;
inline constexpr int kMaxRedirects = 5;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;  // absent: no body and no Content-Length
  // Overall limit of the whole exchange; when set it replaces the 60 s stall limit.
  std::chrono::seconds deadline{0};
  // Accept gzip and inflate it. Off where the body's length must match Content-Length.
  bool compressed = true;
  // Set from any thread to abandon the request; it then ends as Failure::Cancelled (before the
  // head) or with a read error (during the body).
  const std::atomic<bool>* cancel = nullptr;

  // Header names compare without regard to case; setting one replaces it.
  void set_header(std::string_view name, std::string value);
  void remove_header(std::string_view name);
  std::optional<std::string> header(std::string_view name) const;
  // Compact JSON body (keys in ascending byte order) with Content-Type application/json
  // unless the caller chose another.
  void json(const Json& body);
  // A plain text body (an empty one still carries Content-Length: 0).
  void text(std::string body);
};

// The final reply's head: status and headers (names in lower case, in order).
struct Head {
  int status = 0;
  Headers headers;
  std::optional<std::string> header(std::string_view name) const;
};

// What became of one request.
struct Outcome {
  Failure failure = Failure::None;  // not None: there is no reply
  std::string detail;               // the HTTP client's own text for a failure
  Head head;
  std::string body;                       // the bytes collected (fetch only)
  std::optional<std::string> read_error;  // the body broke off after the head arrived
  bool stopped = false;                   // the receiver (or the cap) ended the body early
  bool replied() const { return failure == Failure::None; }
  int status() const { return head.status; }
};

// Receives a streamed reply: `head` once the final head has arrived, then `data` for each
// piece of the (inflated) body. Either returns false to stop the transfer, which is not an
// error: the outcome then says `stopped`.
struct Sink {
  std::function<bool(const Head&)> head;
  std::function<bool(std::string_view)> data;
};

// Sends the request and streams the reply to the sink. Blocking; safe from any thread.
Outcome stream(const Request& req, const Sink& sink);
// Sends the request and collects at most `cap` bytes of a success body (reading stops there)
// and at most `error_cap` bytes of an error body.
Outcome fetch(const Request& req, std::size_t cap, std::size_t error_cap = 1u << 20);

// True when the absolute URL lies on the origin (same scheme, host and port).
bool same_origin(std::string_view url, std::string_view origin);

}  // namespace http

// ---------------------------------------------------------------------------------------------
// Errors and helpers of the service client.

// A failed call: the ready-to-show French message and the HTTP status (0 when there was none).
struct ApiError {
  std::string message;
  std::uint16_t status = 0;
  bool operator==(const ApiError&) const = default;
  const std::string& to_string() const { return message; }
};

template <class T>
using ApiResult = om::Result<T, ApiError>;

inline constexpr std::size_t kJsonCap = 32u << 20;  // 33,554,432 bytes
inline constexpr std::size_t kTextCap = 8u << 20;   // 8,388,608 bytes
inline constexpr const char* kLogTarget = "onmira_tavrel::api";
inline constexpr const char* kUnexpected = "Réponse inattendue du serveur";
inline constexpr const char* kSessionExpired = "Session expirée, reconnecte-toi";

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ (for a path segment or a query value).
std::string encode(std::string_view text);

// Compact JSON text with keys in ascending byte order; invalid UTF-8 is replaced, never thrown.
std::string to_body(const Json& v);

// The shared client of the service. Built once, shared by reference counting among jobs;
// every method may run on several threads at once.
class Api {
 public:
  static std::shared_ptr<Api> create();

  std::optional<std::string> token() const;
  void set_token(std::optional<std::string> token);

  // A request for the path (appended to the service origin unless it begins with "http"),
  // accepting JSON, with the bearer token when one is held and the URL is on the origin.
  http::Request request(std::string_view method, std::string_view path) const;
  // request, the send that fits the method and body, and finish in one step.
  ApiResult<Json> call(std::string_view method, std::string_view path,
                       std::optional<Json> body = std::nullopt) const;
  // Sends a prepared request and reads its body through the JSON cap.
  static http::Outcome send(const http::Request& req);
  // Turns the outcome of a sent request into its JSON value or a French error.
  static ApiResult<Json> finish(http::Outcome outcome);
  // The body of a GET reply as text (at most 8 MiB), for replies that are not JSON.
  ApiResult<std::string> get_text(std::string_view path) const;

  // Speed test: counts the body bytes of a GET, at most 32 MiB. Errors carry status 0.
  ApiResult<std::uint64_t> download_size(std::string_view path) const;

  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

 private:
  Api() = default;
  mutable std::shared_mutex mu_;
  std::optional<std::string> bearer_;
};

}  // namespace api
