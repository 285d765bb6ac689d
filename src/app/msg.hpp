#pragma once
// What background jobs and service threads send to the UI thread, and the load state of data
// being fetched.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "service/api.hpp"
#include "service/models.hpp"
#include "base/result.hpp"
#include "base/revised.hpp"

namespace app {

struct App;

// The state of data being fetched: not asked yet, requested, ready with the value, or failed
// with the user-facing message. It counts its changes as om::Revised does: every state it takes
// (an answer arriving, a copy) gets a new revision, and so does every change in place, made
// through `edit()`, so what a view builds from a list loaded once (a shared playlist's order)
// is kept while the revision stays.
template <class T>
class Loadable {
 public:
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct NotAsked {
    bool operator==(const NotAsked&) const = default;
  };

  Loadable() = default;  // loading
  Loadable(const Loadable& o) : v_(o.v_) {}
  Loadable(Loadable&& o) noexcept : v_(std::move(o.v_)), rev_(o.rev_) { o.rev_ = om::next_revision(); }
  Loadable& operator=(const Loadable& o) {
    v_ = o.v_;
    rev_ = om::next_revision();
    return *this;
  }
  Loadable& operator=(Loadable&& o) noexcept {
    v_ = std::move(o.v_);
    rev_ = o.rev_;
    o.rev_ = om::next_revision();
    return *this;
  }
  static Loadable not_asked() { return Loadable(std::in_place_index<3>, NotAsked{}); }
  static Loadable loading() { return Loadable(); }
  static Loadable ready(T v) { return Loadable(std::in_place_index<1>, std::move(v)); }
  static Loadable failed(std::string m) { return Loadable(std::in_place_index<2>, Failed{std::move(m)}); }
  // A job's answer: the value, or the error's message (an error record with a `message`).
  template <class E>
  static Loadable from(om::Result<T, E> r) {
    if (r.ok()) return ready(std::move(r).value());
    return failed(std::move(r.error().message));
  }

  bool is_not_asked() const { return v_.index() == 3; }
  bool is_loading() const { return v_.index() == 0; }
  bool is_ready() const { return v_.index() == 1; }
  bool is_failed() const { return v_.index() == 2; }
  const T* value() const { return std::get_if<1>(&v_); }
  // The one way to change the value in place. Hold the pointer only for the change at hand.
  T* edit() {
    rev_ = om::next_revision();
    return std::get_if<1>(&v_);
  }
  std::uint64_t revision() const { return rev_; }
  const std::string* failure() const {
    auto f = std::get_if<2>(&v_);
    return f ? &f->message : nullptr;
  }
  bool operator==(const Loadable& o) const { return v_ == o.v_; }

 private:
  template <std::size_t I, class V>
  Loadable(std::in_place_index_t<I> i, V&& v) : v_(i, std::forward<V>(v)) {}
  std::variant<std::monostate, T, Failed, NotAsked> v_;
  std::uint64_t rev_ = om::next_revision();
};

// A one-shot callback on the state, run on the UI thread. Move-only, so it may own what the
// job produced.
class Once {
 public:
  Once() = default;
  template <class F>
  explicit Once(F f) : p_(std::make_unique<Impl<F>>(std::move(f))) {}
  // Runs the callback once; later calls do nothing.
  void operator()(App& app) {
    if (!p_) return;
    auto p = std::move(p_);
    p->call(app);
  }
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call(App& app) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F fn) : f(std::move(fn)) {}
    void call(App& app) override { f(app); }
    F f;
  };
  std::unique_ptr<Base> p_;
};

// A job's or a service thread's answer: its apply step, run on the UI thread. An empty one
// only asks for the repaint.
struct Msg {
  struct Apply {
    Once f;
  };

  // The account generation the sender was started under; an answer from an older
  // generation (a logout or another sign-in since) is dropped.
  std::uint64_t generation = 0;
  Apply body;
  bool any_account = false;  // applied whatever the generation
};

// The answer that shows `text` in the toast, a failure's in the error colour; an empty text
// shows nothing.
Msg::Apply toast_answer(std::string text, bool error = false);

// The group of an account generation's jobs (JobTurn::group), cancelled at its sign-out.
std::string account_jobs(std::uint64_t generation);

// The scopes of jobs the App asks for (JobTurn::scope): the page open, and the track about to
// play (a track link's lookup).
inline constexpr const char* kPageJobs = "page";
inline constexpr const char* kPlayJobs = "play";
inline constexpr const char* kSearchJobs = "search";
inline constexpr const char* kSuggestJobs = "suggest";

// A job's answer to a service call: the call's error as the toast, else `success`.
template <class T>
Msg::Apply toast_or(api::ApiResult<T> r, Msg::Apply success) {
  if (!r.ok()) return toast_answer(std::move(r.error().message), true);
  return success;
}

}  // namespace app
