#pragma once
// A small wrapper over libdbus-1: a private connection to a bus, the values the media
// controls and the file-dialog portal exchange, and messages read and written without
// touching libdbus elsewhere.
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
// A structure: (…) of its fields' types.
struct Struct {
  std::vector<Value> fields;
  bool operator==(const Struct&) const;
};
// An array of any element type; the element signature is kept so an empty one can be sent.
struct Array {
  std::string element;  // e.g. "(us)"
  std::vector<Value> items;
  bool operator==(const Array&) const;
};
// ay: raw bytes (a file name with its final NUL, for instance).
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

// A value: b, x, d, s, o, as, a{sv}, u, a structure, an array or ay. Read back, every signed
// integer becomes x and every unsigned one up to 32 bits u.
struct Value {
  std::variant<bool, std::int64_t, double, std::string, ObjectPath, std::vector<std::string>, Dict,
               std::uint32_t, Struct, Array, Bytes>
      v;
  Value() : v(false) {}
  template <class T>
  Value(T x) : v(std::move(x)) {}
  Value(const char* s) : v(std::string(s)) {}
  bool operator==(const Value&) const;
  // The D-Bus signature of this value.
  std::string signature() const;
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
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
  bool is_signal(const char* iface, const char* member) const;
  std::string interface() const;
  std::string member() const;
  std::string path() const;
  std::string sender() const;
  // The error name of an error reply, empty for any other message.
  std::string error_name() const;
  DBusMessage* raw() const { return m_; }
  explicit operator bool() const { return m_ != nullptr; }

  // Appending top-level arguments.
  Message& add(const std::string& s);
  Message& add(std::int64_t x);
  Message& add(std::uint32_t x);
  // Any value as a top-level argument of its own type (not wrapped in a variant).
  Message& add_value(const Value& v);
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
  // Every top-level argument decoded whole (variants unwrapped).
  std::vector<Value> values() const;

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
  // The connection's unique name on the bus (":1.42").
  std::string unique_name() const;
  // Sends a call and waits for its reply; an empty message, with the error's name and text in
  // `error`, when the call failed or timed out.
  Message call(const Message& m, int timeout_ms, std::string* error = nullptr);
  // Asks the bus to route the signals that match the rule to this connection.
  bool add_match(const std::string& rule);
  // Every signal received is shown to the handler, on the dispatching thread.
  using SignalHandler = std::function<void(const Message&)>;
  void on_signal(SignalHandler handler);
  // Reads, writes and dispatches for at most the time given; false once disconnected.
  bool dispatch(int timeout_ms);

 private:
  explicit Connection(DBusConnection* c) : c_(c) {}
  DBusConnection* c_;
  std::map<std::string, std::unique_ptr<Handler>> handlers_;
  std::vector<std::unique_ptr<SignalHandler>> signal_handlers_;
};

}  // namespace integrations::dbus
