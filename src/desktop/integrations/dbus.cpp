/*
 * Wraps libdbus for the rest of the client: typed values are written into messages and read back,
 * and a private session-bus connection sends, receives and dispatches them. Outgoing data goes
 * through the append helpers, which build nested containers with iterators, while read_value walks
 * the same structures the other way. Each Message owns one libdbus reference and drops it on
 * destruction. Connection gives libdbus raw pointers to its stored handlers, and the two static
 * callbacks turn those back into calls with a Message. Handlers run inside dispatch(), so a thread
 * must keep calling it for objects and signals to be served.
 */
#include "desktop/integrations/dbus.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <mutex>

namespace integrations::dbus {

namespace {

// session() calls this before it opens a connection, so libdbus has its locks before two threads
// can use one. The once flag makes later calls free.
void init_threads() {
  static std::once_flag once;
  std::call_once(once, [] { dbus_threads_init_default(); });
}

void append_dict(DBusMessageIter* it, const Dict& d);
void append_plain(DBusMessageIter* it, const Value& v);

// For string-like types libdbus wants the address of a char pointer, not the pointer itself. It
// copies the text into the message, so `p` need only live for the call.
void append_string(DBusMessageIter* it, int type, const std::string& s) {
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, type, &p);
}

// Wraps the value in a variant. The container is opened with the signature the value reports, so
// signature() and append_plain() must agree for each alternative: an int64 opens "x" and must then
// append exactly one INT64.
void append_value(DBusMessageIter* it, const Value& v) {
  DBusMessageIter var;
  const std::string sig = v.signature();
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig.c_str(), &var);
  append_plain(&var, v);
  dbus_message_iter_close_container(it, &var);
}

// The value itself, in its own type.
void append_plain(DBusMessageIter* it, const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          // dbus_bool_t is 32 bits wide and libdbus reads that many from the address, so a C++
          // bool cannot be passed directly.
          dbus_bool_t b = x ? TRUE : FALSE;
          dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          dbus_int64_t n = x;
          dbus_message_iter_append_basic(it, DBUS_TYPE_INT64, &n);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          dbus_uint32_t n = x;
          dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &n);
        } else if constexpr (std::is_same_v<T, double>) {
          double d = x;
          dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_string(it, DBUS_TYPE_STRING, x);
        } else if constexpr (std::is_same_v<T, ObjectPath>) {
          append_string(it, DBUS_TYPE_OBJECT_PATH, x.path);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          DBusMessageIter arr;
          dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &arr);
          for (const auto& s : x) append_string(&arr, DBUS_TYPE_STRING, s);
          dbus_message_iter_close_container(it, &arr);
        } else if constexpr (std::is_same_v<T, Dict>) {
          append_dict(it, x);
        } else if constexpr (std::is_same_v<T, Struct>) {
          DBusMessageIter st;
          // A struct takes no signature here, as libdbus derives it from the fields appended.
          // Arrays must name their element type at opening, which is also what lets an empty one
          // keep its type.
          dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
          for (const auto& f : x.fields) append_plain(&st, f);
          dbus_message_iter_close_container(it, &st);
        } else if constexpr (std::is_same_v<T, Array>) {
          DBusMessageIter arr;
          // Items go in bare, so the signature of each must equal `element`; for an array of
          // variants this branch would not add the wrapping.
          dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, x.element.c_str(), &arr);
          for (const auto& e : x.items) append_plain(&arr, e);
          dbus_message_iter_close_container(it, &arr);
        } else {
          // What remains is the byte string: appended as one block, with the address of the data
          // pointer and a length in bytes.
          DBusMessageIter arr;
          dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "y", &arr);
          const auto* p = reinterpret_cast<const unsigned char*>(x.data.data());
          dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_BYTE, &p, static_cast<int>(x.data.size()));
          dbus_message_iter_close_container(it, &arr);
        }
      },
      v.v);
}

// Writes a{sv}: each value gets a variant of its own, so one dictionary can mix types. An entry
// must be closed before the next is opened on `arr`, and `arr` before `it` is used again.
void append_dict(DBusMessageIter* it, const Dict& d) {
  DBusMessageIter arr;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &arr);
  for (const auto& [k, v] : d) {
    DBusMessageIter e;
    dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    append_string(&e, DBUS_TYPE_STRING, k);
    append_value(&e, v);
    dbus_message_iter_close_container(&arr, &e);
  }
  dbus_message_iter_close_container(it, &arr);
}

std::string iter_string(DBusMessageIter* it) {
  const char* s = nullptr;
  dbus_message_iter_get_basic(it, &s);
  return s ? s : "";
}

// Reads the value under the iterator without advancing it; callers step on themselves. Integers
// are widened to two types: byte, uint16 and uint32 become uint32, while int16, int32 and the
// 64-bit ones become int64. An INT32 of 7 thus compares equal to Value(int64 7), but would be sent
// back as "x".
Value read_value(DBusMessageIter* it) {
  switch (dbus_message_iter_get_arg_type(it)) {
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(it, &b);
      return Value(static_cast<bool>(b));
    }
    case DBUS_TYPE_BYTE: {
      unsigned char y = 0;
      dbus_message_iter_get_basic(it, &y);
      return Value(static_cast<std::uint32_t>(y));
    }
    case DBUS_TYPE_UINT16: {
      dbus_uint16_t n = 0;
      dbus_message_iter_get_basic(it, &n);
      return Value(static_cast<std::uint32_t>(n));
    }
    case DBUS_TYPE_UINT32: {
      dbus_uint32_t n = 0;
      dbus_message_iter_get_basic(it, &n);
      return Value(static_cast<std::uint32_t>(n));
    }
    case DBUS_TYPE_INT16: {
      dbus_int16_t n = 0;
      dbus_message_iter_get_basic(it, &n);
      return Value(static_cast<std::int64_t>(n));
    }
    case DBUS_TYPE_INT32: {
      dbus_int32_t n = 0;
      dbus_message_iter_get_basic(it, &n);
      return Value(static_cast<std::int64_t>(n));
    }
    case DBUS_TYPE_INT64:
    case DBUS_TYPE_UINT64: {
      dbus_int64_t n = 0;
      dbus_message_iter_get_basic(it, &n);
      return Value(static_cast<std::int64_t>(n));
    }
    case DBUS_TYPE_DOUBLE: {
      double d = 0;
      dbus_message_iter_get_basic(it, &d);
      return Value(d);
    }
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_SIGNATURE: return Value(iter_string(it));
    case DBUS_TYPE_OBJECT_PATH: return Value(ObjectPath{iter_string(it)});
    // Variants are unwrapped however deep they nest, so a variant holding a string reads the same
    // as a bare string.
    case DBUS_TYPE_VARIANT: {
      DBusMessageIter sub;
      dbus_message_iter_recurse(it, &sub);
      return read_value(&sub);
    }
    case DBUS_TYPE_STRUCT: {
      Struct st;
      DBusMessageIter sub;
      dbus_message_iter_recurse(it, &sub);
      while (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) {
        st.fields.push_back(read_value(&sub));
        dbus_message_iter_next(&sub);
      }
      return Value(std::move(st));
    }
    case DBUS_TYPE_ARRAY: {
      // The element type comes from the array's signature, not its first item, so empty arrays
      // take the right branch too.
      const int element = dbus_message_iter_get_element_type(it);
      DBusMessageIter sub;
      dbus_message_iter_recurse(it, &sub);
      if (element == DBUS_TYPE_BYTE) {
        const unsigned char* p = nullptr;
        int n = 0;
        // The pointer refers to memory inside the message, so the bytes are copied out before the
        // message can go.
        dbus_message_iter_get_fixed_array(&sub, &p, &n);
        return Value(Bytes{std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))});
      }
      if (element == DBUS_TYPE_STRING) {
        std::vector<std::string> list;
        while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING) {
          list.push_back(iter_string(&sub));
          dbus_message_iter_next(&sub);
        }
        return Value(std::move(list));
      }
      // libdbus allocates this string; it is copied and then released with dbus_free.
      char* full = dbus_message_iter_get_signature(it);
      std::string sig = full ? full : "a";
      dbus_free(full);
      // Dictionaries with string keys land here whatever their value type: a{ss} becomes a Dict of
      // string values, and would be written again as a{sv}.
      if (sig.starts_with("a{s")) {
        Dict d;
        while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_DICT_ENTRY) {
          DBusMessageIter e;
          dbus_message_iter_recurse(&sub, &e);
          std::string key = iter_string(&e);
          dbus_message_iter_next(&e);
          // A key that occurs twice keeps its last value.
          d[key] = read_value(&e);
          dbus_message_iter_next(&sub);
        }
        return Value(std::move(d));
      }
      // The element signature is the array's without the leading "a": "a(sb)" gives "(sb)".
      Array arr{sig.substr(1), {}};
      while (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) {
        arr.items.push_back(read_value(&sub));
        dbus_message_iter_next(&sub);
      }
      return Value(std::move(arr));
    }
    default: return Value();
  }
}

// Filter that shows incoming signals to one handler. It reports the message as not handled even
// after the handler ran, so further filters still see the same signal.
DBusHandlerResult on_signal_message(DBusConnection*, DBusMessage* m, void* data) {
  if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL) {
    // The Message drops one reference when it ends, while libdbus still holds its own; this extra
    // reference keeps the count balanced.
    dbus_message_ref(m);
    Message signal(m);
    (*static_cast<Connection::SignalHandler*>(data))(signal);
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Entry point for messages to a registered object path; `data` is the Handler that
// register_object() stored.
DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
  auto* h = static_cast<Connection::Handler*>(data);
  dbus_message_ref(m);
  Message call(m);
  Message reply = (*h)(call);
  if (!reply) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // libdbus answers UnknownMethod
  // A caller that asked for no reply gets none, yet the message still counts as handled. The send
  // takes its own reference, so `reply` may be released at the end of this function.
  if (!dbus_message_get_no_reply(m)) dbus_connection_send(c, reply.raw(), nullptr);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace

// Values are equal only when they hold the same type as well as the same content: uint32 5 differs
// from int64 5.
bool Value::operator==(const Value& o) const { return v == o.v; }
bool Struct::operator==(const Struct& o) const { return fields == o.fields; }
// The element type counts too, so two empty arrays of different element types are unequal.
bool Array::operator==(const Array& o) const { return element == o.element && items == o.items; }

// The D-Bus type string that append_plain() will write for this value. A struct joins its fields,
// so a string and an int64 give "(sx)"; an array uses its declared element type rather than
// looking at its items, which works when it is empty.
std::string Value::signature() const {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) return "b";
        else if constexpr (std::is_same_v<T, std::int64_t>) return "x";
        else if constexpr (std::is_same_v<T, double>) return "d";
        else if constexpr (std::is_same_v<T, std::string>) return "s";
        else if constexpr (std::is_same_v<T, ObjectPath>) return "o";
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "as";
        else if constexpr (std::is_same_v<T, Dict>) return "a{sv}";
        else if constexpr (std::is_same_v<T, std::uint32_t>) return "u";
        else if constexpr (std::is_same_v<T, Struct>) {
          std::string s = "(";
          for (const auto& f : x.fields) s += f.signature();
          return s + ")";
        } else if constexpr (std::is_same_v<T, Array>) return "a" + x.element;
        else return "ay";
      },
      v);
}

Message& Message::operator=(Message&& o) noexcept {
  // Without this check a self-move would release the message and leave the object empty.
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

// The new message's single reference passes to the returned Message. libdbus gives null when
// memory runs out, and the result is then an empty Message.
Message Message::signal(const std::string& path, const std::string& iface, const std::string& name) {
  return Message(dbus_message_new_signal(path.c_str(), iface.c_str(), name.c_str()));
}

Message Message::method_call(const std::string& dest, const std::string& path,
                             const std::string& iface, const std::string& method) {
  return Message(dbus_message_new_method_call(dest.c_str(), path.c_str(), iface.c_str(), method.c_str()));
}

// Needs a held method call: libdbus takes the serial and the sender from it, which is how the
// answer finds its caller. error() has the same need.
Message Message::reply() const { return Message(dbus_message_new_method_return(m_)); }

Message Message::error(const std::string& name, const std::string& text) const {
  return Message(dbus_message_new_error(m_, name.c_str(), text.c_str()));
}

bool Message::is_call(const char* iface, const char* member) const {
  return m_ && dbus_message_is_method_call(m_, iface, member);
}

bool Message::is_signal(const char* iface, const char* member) const {
  return m_ && dbus_message_is_signal(m_, iface, member);
}

// This and the other text getters give an empty string both for an empty Message and for a header
// field that is absent, so callers need no null check.
std::string Message::path() const {
  const char* s = m_ ? dbus_message_get_path(m_) : nullptr;
  return s ? s : "";
}

std::string Message::sender() const {
  const char* s = m_ ? dbus_message_get_sender(m_) : nullptr;
  return s ? s : "";
}

// The type is checked first, so only error replies yield a name.
std::string Message::error_name() const {
  const char* s = m_ && dbus_message_get_type(m_) == DBUS_MESSAGE_TYPE_ERROR ? dbus_message_get_error_name(m_) : nullptr;
  return s ? s : "";
}

std::string Message::interface() const {
  const char* s = m_ ? dbus_message_get_interface(m_) : nullptr;
  return s ? s : "";
}

std::string Message::member() const {
  const char* s = m_ ? dbus_message_get_member(m_) : nullptr;
  return s ? s : "";
}

// Appending starts after the arguments already present, so chained calls set the argument order: a
// string and then an int64 make the signature "sx". The add functions do not check for an empty
// Message; one must be held.
Message& Message::add(const std::string& s) {
  DBusMessageIter it;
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

Message& Message::add(std::uint32_t x) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  dbus_uint32_t n = x;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &n);
  return *this;
}

// Adds the value in its own type, where add_variant() wraps it: a string gives "s" here and "v"
// there. The receiver's declared signature decides which one to use.
Message& Message::add_value(const Value& v) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m_, &it);
  append_plain(&it, v);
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

// The whole signature must match before anything is read, so a caller that asks for "ox" can rely
// on an object path followed by an int64. No value means a mismatch or an empty Message; a
// matching message without arguments gives an empty list.
std::optional<std::vector<Message::Arg>> Message::args(const std::string& signature) const {
  const char* sig = m_ ? dbus_message_get_signature(m_) : nullptr;
  if (!sig || signature != sig) return std::nullopt;
  std::vector<Arg> out;
  DBusMessageIter it;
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
      // Other types leave a default Arg in the list, so positions still line up with the
      // signature.
      default: break;
    }
    out.push_back(std::move(a));
  } while (dbus_message_iter_next(&it));
  return out;
}

// Unlike args(), accepts any signature and leaves it to the caller to look at the types. An empty
// Message or one without arguments gives an empty list.
std::vector<Value> Message::values() const {
  std::vector<Value> out;
  DBusMessageIter it;
  if (!m_ || !dbus_message_iter_init(m_, &it)) return out;
  do out.push_back(read_value(&it));
  while (dbus_message_iter_next(&it));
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
  // A private connection is shared with no other libdbus user in the process, which is what allows
  // it to be closed here and in the destructor.
  DBusConnection* c = dbus_connection_open_private(address, &err);
  // A connection opened by address is not yet known to the bus. Registering gives it its unique
  // name and must come before name requests or other bus traffic.
  if (c && !dbus_bus_register(c, &err)) {
    // A private connection has to be closed before its last reference is dropped.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  if (!c) {
    // The text belongs to `err`, so it is copied out before the error is freed.
    if (why) *why = err.message ? err.message : "no session bus";
    dbus_error_free(&err);
    return nullptr;
  }
  // Keeps libdbus from ending the whole process when the bus goes away; dispatch() returns false
  // instead.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  return std::unique_ptr<Connection>(new Connection(c));
}

// A filter is found again by the same function and data pointer it was added with. The handlers
// are members, so they are freed after this body, when the closed connection can no longer call
// them.
Connection::~Connection() {
  for (auto& h : signal_handlers_) dbus_connection_remove_filter(c_, on_signal_message, h.get());
  dbus_connection_close(c_);
  dbus_connection_unref(c_);
}

// Without queueing, a name held by someone else fails at once instead of being granted later. A
// bus error gives -1, which matches neither accepted result and so also returns false.
bool Connection::request_name(const std::string& name) {
  DBusError err;
  dbus_error_init(&err);
  int r = dbus_bus_request_name(c_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  return r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || r == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

bool Connection::register_object(const std::string& path, Handler handler) {
  // libdbus keeps the raw pointer, so the handler sits on the heap: its address stays the same
  // when the owning pointer moves into the map. The table itself may be a local, since libdbus
  // copies the function out of it.
  auto h = std::make_unique<Handler>(std::move(handler));
  DBusObjectPathVTable vt{};
  vt.message_function = on_message;
  if (!dbus_connection_register_object_path(c_, path.c_str(), &vt, h.get())) return false;
  handlers_[path] = std::move(h);
  return true;
}

// True means the message was queued, not that it was delivered.
bool Connection::send(const Message& m) {
  if (!m) return false;
  // Written by the dispatching thread's next turn.
  return dbus_connection_send(c_, m.raw(), nullptr);
}

std::string Connection::unique_name() const {
  const char* s = dbus_bus_get_unique_name(c_);
  return s ? s : "";
}

// Blocks until the reply arrives or the timeout passes. An error reply is not returned as a
// message: the result is empty and `error` reads "name: text". On success `error` is left
// untouched. Other messages that arrive during the wait are queued for a later dispatch().
Message Connection::call(const Message& m, int timeout_ms, std::string* error) {
  if (!m) return Message();
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* r = dbus_connection_send_with_reply_and_block(c_, m.raw(), timeout_ms, &err);
  if (!r && error) *error = std::string(err.name ? err.name : "") + ": " + (err.message ? err.message : "");
  dbus_error_free(&err);
  return Message(r);
}

bool Connection::add_match(const std::string& rule) {
  DBusError err;
  dbus_error_init(&err);
  // Passing an error object makes libdbus wait for the bus's answer, so a rule it refuses is
  // reported here.
  dbus_bus_add_match(c_, rule.c_str(), &err);
  const bool ok = !dbus_error_is_set(&err);
  dbus_error_free(&err);
  return ok;
}

// Each handler sees the signals that reach this connection, whichever match rule brought them, and
// must pick out its own. It is stored only if the filter was added; otherwise it is freed here,
// with no pointer left in libdbus.
void Connection::on_signal(SignalHandler handler) {
  auto h = std::make_unique<SignalHandler>(std::move(handler));
  if (dbus_connection_add_filter(c_, on_signal_message, h.get(), nullptr)) signal_handlers_.push_back(std::move(h));
}

// Waits up to the timeout for traffic, writes queued messages and dispatches at most one, running
// its handler on the calling thread. False means the connection is gone, so a loop around this
// should end.
bool Connection::dispatch(int timeout_ms) {
  return dbus_connection_read_write_dispatch(c_, timeout_ms);
}

}  // namespace integrations::dbus
