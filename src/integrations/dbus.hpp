#pragma once
// A small wrapper over libdbus-1: a private connection to a bus, the values the media
// controls exchange, and messages read and written without touching libdbus elsewhere.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace integrations::dbus {

struct ObjectPath {
  std::string path;
  bool operator==(const ObjectPath&) const = default;
};

struct Value;
using Dict = std::map<std::string, Value>;  // a{sv}

// A value sent inside a variant: b, x, d, s, o, as or a{sv}.
struct Value {
  std::variant<bool, std::int64_t, double, std::string, ObjectPath, std::vector<std::string>, Dict> v;
  Value() : v(false) {}
  template <class T>
  Value(T x) : v(std::move(x)) {}
  Value(const char* s) : v(std::string(s)) {}
  bool operator==(const Value&) const;
};

// A message, owned. Reading walks the top-level arguments in order.
class Message {
 public:
  Message() = default;
  explicit Message(DBusMessage* m) : m_(m) {}  // takes ownership
  Message(Message&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
  Message& operator=(Message&& o) noexcept;
  ~Message();
  static Message signal(const std::string& path, const std::string& iface, const std::string& name);
  static Message method_call(const std::string& dest, const std::string& path,
                             const std::string& iface, const std::string& method);
  // The reply to a call, empty or carrying an error.
  Message reply() const;
  Message error(const std::string& name, const std::string& text) const;

  bool is_call(const char* iface, const char* member) const;
  std::string interface() const;
  std::string member() const;
  DBusMessage* raw() const { return m_; }
  explicit operator bool() const { return m_ != nullptr; }

  // Appending top-level arguments.
  Message& add(const std::string& s);
  Message& add(std::int64_t x);
  Message& add(const ObjectPath& o);
  Message& add(const Dict& d);          // a{sv}
  Message& add(const std::vector<std::string>& list);  // as
  Message& add_variant(const Value& v);

  // The top-level arguments read as strings, 64-bit integers and object paths (absent on a
  // type mismatch); `args` takes the expected signature.
  struct Arg {
    std::variant<std::monostate, std::string, std::int64_t, ObjectPath> v;
  };
  std::optional<std::vector<Arg>> args(const std::string& signature) const;

 private:
  DBusMessage* m_ = nullptr;
};

// A private connection to a bus, driven by one thread that dispatches and sends.
class Connection {
 public:
  // The session bus of DBUS_SESSION_BUS_ADDRESS; absent (with the reason) when unreachable.
  static std::unique_ptr<Connection> session(std::string* why = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Takes the well-known name, without queueing behind another owner.
  bool request_name(const std::string& name);
  // Calls for the object path go to the handler, which answers with a reply (or an empty
  // message to leave the call unanswered).
  using Handler = std::function<Message(const Message&)>;
  bool register_object(const std::string& path, Handler handler);
  bool send(const Message& m);
  // Reads, writes and dispatches for at most the time given; false once disconnected.
  bool dispatch(int timeout_ms);

 private:
  explicit Connection(DBusConnection* c) : c_(c) {}
  DBusConnection* c_;
  std::map<std::string, std::unique_ptr<Handler>> handlers_;
};

}  // namespace integrations::dbus
