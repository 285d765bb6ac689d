#pragma once
// A value that counts its changes. Reads are free; every write goes through `edit()` (or an
// assignment), which gives the value a new revision, so whatever is built from it (a view's rows)
// can be kept for as long as the revision stays. Revisions come from one process-wide counter:
// two values, or a value and a new one at the same address, never share one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace om {

inline std::uint64_t next_revision() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

template <class T>
class Revised {
 public:
  Revised() : rev_(next()) {}
  Revised(T v) : v_(std::move(v)), rev_(next()) {}
  Revised(const Revised& o) : v_(o.v_), rev_(next()) {}
  Revised& operator=(const Revised& o) { return *this = o.v_; }
  Revised& operator=(T v) {
    v_ = std::move(v);
    rev_ = next();
    return *this;
  }

  // The one way to change the value in place. Hold the reference only for the change at hand.
  T& edit() {
    rev_ = next();
    return v_;
  }
  std::uint64_t revision() const { return rev_; }

  operator const T&() const { return v_; }
  // An optional value reads as one: present or not.
  explicit operator bool() const
    requires std::is_constructible_v<bool, const T&>
  {
    return static_cast<bool>(v_);
  }
  const T& operator*() const { return v_; }
  const T* operator->() const { return &v_; }

  // What a container is read through, so that loops and lookups read as they would on T.
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  decltype(auto) operator[](std::size_t i) const { return v_[i]; }
  decltype(auto) front() const { return v_.front(); }
  decltype(auto) back() const { return v_.back(); }
  template <class K>
  auto find(const K& k) const {
    return v_.find(k);
  }
  template <class K>
  std::size_t count(const K& k) const {
    return v_.count(k);
  }
  template <class K>
  decltype(auto) at(const K& k) const {
    return v_.at(k);
  }
  void clear() { edit().clear(); }
  friend bool operator==(const Revised& a, const T& b) { return a.v_ == b; }
  template <class V>
  void push_back(V&& v) {
    edit().push_back(std::forward<V>(v));
  }

 private:
  static std::uint64_t next() { return next_revision(); }
  T v_;
  std::uint64_t rev_;
};

}  // namespace om
