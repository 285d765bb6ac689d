/*
 * Wraps libdbus messages and a private session-bus connection in owning C++ types. Outgoing
 * messages are built by a factory and chained add() calls, then queued by send(). Incoming calls
 * arrive while dispatch() runs: libdbus calls on_message, which hands the message to the handler
 * registered for its path and queues the reply. Each Message gives back one libdbus reference when
 * destroyed, and the connection keeps its handlers alive for as long as libdbus may call them.
 */
#include "integrations/dbus.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <mutex>

namespace integrations::dbus {

namespace {

void init_threads() {
  // session() comes here before opening a connection; the flag keeps the set-up to one run per
  // process, even with several threads.
  static std::once_flag once;
  std::call_once(once, [] { dbus_threads_init_default(); });
}

const char* signature_of(const Value& v) {
  // The cases follow the order of the variant's alternatives. Reordering those without changing
  // this switch would announce one type and append another.
  switch (v.v.index()) {
    case 0: return "b";
    case 1: return "x";
    case 2: return "d";
    case 3: return "s";
    case 4: return "o";
    case 5: return "as";
    default: return "a{sv}";
  }
}

void append_dict(DBusMessageIter* it, const Dict& d);

void append_string(DBusMessageIter* it, int type, const std::string& s) {
  // libdbus takes the address of the pointer and copies the text up to the first NUL. Strings must
  // be valid UTF-8 and object paths well formed.
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, type, &p);
}

// Wraps the value in a D-Bus variant whose signature is fixed on opening. A nested Dict goes
// through append_dict, which calls back here for its entries, so nesting can go to any depth
// libdbus accepts.
void append_value(DBusMessageIter* it, const Value& v) {
  DBusMessageIter var;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature_of(v), &var);
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          // D-Bus booleans are read as 32 bits, so the address of a one-byte bool would not do.
          dbus_bool_t b = x ? TRUE : FALSE;
          dbus_message_iter_append_basic(&var, DBUS_TYPE_BOOLEAN, &b);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          dbus_int64_t n = x;
          dbus_message_iter_append_basic(&var, DBUS_TYPE_INT64, &n);
        } else if constexpr (std::is_same_v<T, double>) {
          double d = x;
          dbus_message_iter_append_basic(&var, DBUS_TYPE_DOUBLE, &d);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_string(&var, DBUS_TYPE_STRING, x);
        } else if constexpr (std::is_same_v<T, ObjectPath>) {
          append_string(&var, DBUS_TYPE_OBJECT_PATH, x.path);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          DBusMessageIter arr;
          dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "s", &arr);
          for (const auto& s : x) append_string(&arr, DBUS_TYPE_STRING, s);
          dbus_message_iter_close_container(&var, &arr);
        } else {
          append_dict(&var, x);
        }
      },
      v.v);
  dbus_message_iter_close_container(it, &var);
}

void append_dict(DBusMessageIter* it, const Dict& d) {
  DBusMessageIter arr;
  // Opened even for an empty Dict, which then goes out as a valid empty a{sv}.
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &arr);
  for (const auto& [k, v] : d) {
    DBusMessageIter e;
    // The signature is null because the enclosing array already fixes the entry's type; key and
    // variant must follow in that order.
    dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    append_string(&e, DBUS_TYPE_STRING, k);
    append_value(&e, v);
    dbus_message_iter_close_container(&arr, &e);
  }
  dbus_message_iter_close_container(it, &arr);
}

DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
  auto* h = static_cast<Connection::Handler*>(data);
  // libdbus only lends m, while the Message below drops a reference when destroyed; this extra one
  // balances it.
  dbus_message_ref(m);
  Message call(m);
  Message reply = (*h)(call);
  if (!reply) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // libdbus answers UnknownMethod
  // The handler has run even if the caller wants no answer; only the sending is skipped. libdbus
  // takes its own reference to a queued reply.
  if (!dbus_message_get_no_reply(m)) dbus_connection_send(c, reply.raw(), nullptr);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace

bool Value::operator==(const Value& o) const { return v == o.v; }

Message& Message::operator=(Message&& o) noexcept {
  // Without this check, moving a message onto itself would release it and leave it empty.
  if (this != &o) {
    if (m_) dbus_message_unref(m_);
    m_ = o.m_;
    o.m_ = nullptr;
  }
  return *this;
}

Message::~Message() {
  if (m_) dbus_message_unref(m_);
}

Message Message::signal(const std::string& path, const std::string& iface, const std::string& name) {
  return Message(dbus_message_new_signal(path.c_str(), iface.c_str(), name.c_str()));
}

Message Message::method_call(const std::string& dest, const std::string& path,
                             const std::string& iface, const std::string& method) {
  return Message(dbus_message_new_method_call(dest.c_str(), path.c_str(), iface.c_str(), method.c_str()));
}

// Addressed from the call held in m_, so this must be a received method call, not an empty
// message; error() needs the same.
Message Message::reply() const { return Message(dbus_message_new_method_return(m_)); }

Message Message::error(const std::string& name, const std::string& text) const {
  return Message(dbus_message_new_error(m_, name.c_str(), text.c_str()));
}

bool Message::is_call(const char* iface, const char* member) const {
  return m_ && dbus_message_is_method_call(m_, iface, member);
}

std::string Message::interface() const {
  // A method call may leave out its interface, so an empty result does not imply an empty message.
  const char* s = m_ ? dbus_message_get_interface(m_) : nullptr;
  return s ? s : "";
}

std::string Message::member() const {
  const char* s = m_ ? dbus_message_get_member(m_) : nullptr;
  return s ? s : "";
}

Message& Message::add(const std::string& s) {
  DBusMessageIter it;
  // Each add() starts a fresh iterator at the message's end, so arguments keep call order: a
  // string then an int64 gives "sx". Add everything before sending, since libdbus locks a sent
  // message.
  dbus_message_iter_init_append(m_, &it);
  append_string(&it, DBUS_TYPE_STRING, s);
  return *this;
}

Message& Message::add(std::int64_t x) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  dbus_int64_t n = x;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT64, &n);
  return *this;
}

Message& Message::add(const ObjectPath& o) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  append_string(&it, DBUS_TYPE_OBJECT_PATH, o.path);
  return *this;
}

Message& Message::add(const Dict& d) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  append_dict(&it, d);
  return *this;
}

Message& Message::add(const std::vector<std::string>& list) {
  DBusMessageIter it, arr;
  dbus_message_iter_init_append(m_, &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
  for (const auto& s : list) append_string(&arr, DBUS_TYPE_STRING, s);
  dbus_message_iter_close_container(&it, &arr);
  return *this;
}

Message& Message::add_variant(const Value& v) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  append_value(&it, v);
  return *this;
}

std::optional<std::vector<Message::Arg>> Message::args(const std::string& signature) const {
  const char* sig = m_ ? dbus_message_get_signature(m_) : nullptr;
  // The match is exact: asking for "sx" on a message holding "so" gives nullopt, so callers can
  // rely on the count and types of the arguments.
  if (!sig || signature != sig) return std::nullopt;
  std::vector<Arg> out;
  DBusMessageIter it;
  // No arguments, matching an empty signature: an empty list, unlike the nullopt of a mismatch.
  if (!dbus_message_iter_init(m_, &it)) return out;
  do {
    Arg a;
    switch (dbus_message_iter_get_arg_type(&it)) {
      case DBUS_TYPE_STRING: {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        a.v = std::string(s ? s : "");
        break;
      }
      case DBUS_TYPE_OBJECT_PATH: {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        a.v = ObjectPath{s ? s : ""};
        break;
      }
      case DBUS_TYPE_INT64: {
        dbus_int64_t n = 0;
        dbus_message_iter_get_basic(&it, &n);
        a.v = static_cast<std::int64_t>(n);
        break;
      }
      // Other types leave a default Arg, so later arguments keep their positions.
      default: break;
    }
    out.push_back(std::move(a));
  } while (dbus_message_iter_next(&it));
  return out;
}

std::unique_ptr<Connection> Connection::session(std::string* why) {
  init_threads();
  // Read the address every time: libdbus's own session-bus lookup keeps the first one.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    if (why) *why = "DBUS_SESSION_BUS_ADDRESS absent";
    return nullptr;
  }
  DBusError err;
  dbus_error_init(&err);
  // Private, so this object may close it; libdbus forbids closing a shared connection.
  DBusConnection* c = dbus_connection_open_private(address, &err);
  if (c && !dbus_bus_register(c, &err)) {
    // A private connection must be closed before its last reference goes.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  if (!c) {
    if (why) *why = err.message ? err.message : "no session bus";
    dbus_error_free(&err);
    return nullptr;
  }
  // Must follow registration, which turns this on: losing the bus would otherwise end the whole
  // process.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  return std::unique_ptr<Connection>(new Connection(c));
}

Connection::~Connection() {
  // Handlers are members, destroyed after this body, so they outlive the connection that points to
  // them.
  dbus_connection_close(c_);
  dbus_connection_unref(c_);
}

bool Connection::request_name(const std::string& name) {
  DBusError err;
  dbus_error_init(&err);
  // Waits for the bus to answer. A name held by another process gives false instead of a place in
  // the queue; a failed call returns -1, which also gives false.
  int r = dbus_bus_request_name(c_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  return r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || r == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

bool Connection::register_object(const std::string& path, Handler handler) {
  auto h = std::make_unique<Handler>(std::move(handler));
  DBusObjectPathVTable vt{};
  vt.message_function = on_message;
  // libdbus keeps the raw pointer. The handler sits on the heap, so moving its unique_ptr into the
  // map leaves that address valid; if registration fails, it is freed and handlers_ stays as it
  // was.
  if (!dbus_connection_register_object_path(c_, path.c_str(), &vt, h.get())) return false;
  handlers_[path] = std::move(h);
  return true;
}

bool Connection::send(const Message& m) {
  // True from the call below means queued, not delivered.
  if (!m) return false;
  // Written by the dispatching thread's next turn.
  return dbus_connection_send(c_, m.raw(), nullptr);
}

bool Connection::dispatch(int timeout_ms) {
  // Handles at most one message per call, so callers loop. It waits up to timeout_ms (-1 for no
  // limit), runs handlers on the calling thread, and returns false once the disconnection has been
  // processed.
  return dbus_connection_read_write_dispatch(c_, timeout_ms);
}

}  // namespace integrations::dbus
