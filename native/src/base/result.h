#pragma once
// Errors as values: a command or a file operation answers either a value or an error text that the
// pages show to the user as it is.

#include <string>
#include <utility>
#include <variant>

namespace wisplet {

struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Error> state_;
};

// A result with no value: success, or an error text.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error failure) : failure_(std::move(failure.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_; }

 private:
  std::string failure_;
  bool failed_ = false;
};

}  // namespace wisplet

// Returns the error of a failed result from the enclosing function.
#define WISPLET_TRY(expr)                                  \
  do {                                                     \
    auto&& wisplet_try_result_ = (expr);                   \
    if (!wisplet_try_result_.ok())                         \
      return ::wisplet::error(wisplet_try_result_.error()); \
  } while (0)
