/*
 * Carries either a value or an error as a return value, so callers test it before reading. A
 * function returns a plain value or an `Err`, and both convert to `Result` implicitly.
 */
#pragma once
// A value or an error, passed across module edges instead of exceptions.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel {

template <class E>
struct Err {
  // A constructor rather than aggregate init, so Err(x) also builds with clang 14.
  explicit Err(E e) : error(std::move(e)) {}
  E error;
};
template <class E>
Err(E) -> Err<E>;
// Makes `Err("text")` hold a std::string instead of the bare pointer, so the message is owned.
Err(const char*)->Err<std::string>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  // Built by index, not by type, so a `Result` whose T and E are the same type still tells them
  // apart.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
  template <class F>
  requires std::is_constructible_v<E, F> Result(Err<F> e)
      : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT(implicit)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Needs `ok()`: std::get throws std::bad_variant_access when the other alternative is held, and
  // `error()` does the same on success.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

// With no value to store, a flag marks success; `error()` on a success gives the default-made E
// and does not throw.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  requires std::is_constructible_v<E, F> Result(Err<F> e)
      : error_(E(std::move(e.error))), ok_(false) {}  // NOLINT(implicit)

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace ostrel
