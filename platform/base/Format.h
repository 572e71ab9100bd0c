#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Any.h"

// printf-style formatting as the app's format strings expect it, with the
// object directive "%@": texts print as they are, numbers as the platform's
// number objects print them, a missing object as "(null)". Length modifiers
// (l, ll, h, z, q) are accepted and ignored: integers are 64-bit here.
namespace platform::base {

class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Real, Text, Object };

  template <class T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
  FormatArg(T v) : kind_(Kind::Signed), i_(v) {}
  template <class T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  FormatArg(T v) : kind_(Kind::Unsigned), u_(v) {}
  FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
  FormatArg(double v) : kind_(Kind::Real), d_(v) {}
  FormatArg(float v) : kind_(Kind::Real), d_(v) {}
  FormatArg(const char* s) : kind_(s ? Kind::Text : Kind::Object), text_(s ? s : "") {}
  FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  FormatArg(const Any& a);
  FormatArg(std::nullptr_t) : kind_(Kind::Object) {}

  Kind kind() const { return kind_; }
  std::int64_t asSigned() const;
  std::uint64_t asUnsigned() const;
  double asReal() const;
  // What "%@" prints.
  std::string description() const;
  bool isNil() const { return kind_ == Kind::Object && !hasObject_; }

 private:
  Kind kind_;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double d_ = 0;
  std::string text_;
  bool hasObject_ = false;
};

std::string formatv(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatv(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace platform::base
