#pragma once
#include <cassert>
#include <utility>
#include <variant>

#include "platform/base/Error.h"

namespace lumidor {

// The outcome of an operation of the request pipeline: a value or an error.
template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(platform::ErrorPtr error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool isSuccess() const { return v_.index() == 0; }
  bool isFailure() const { return v_.index() == 1; }
  // The value; only on success.
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  // The error; null on success.
  platform::ErrorPtr error() const { return isFailure() ? std::get<1>(v_) : nullptr; }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> index, V&& v) : v_(index, std::forward<V>(v)) {}
  std::variant<T, platform::ErrorPtr> v_;
};

}  // namespace lumidor
