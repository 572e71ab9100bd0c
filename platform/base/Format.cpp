/*
 * Expands printf-style text from a list of typed arguments instead of C varargs. formatv parses
 * each directive, takes the next FormatArg and asks it for the form the conversion needs, so a
 * mismatch such as "%d" with a text is converted rather than misread. Numbers are then printed by
 * snprintf from a rebuilt directive, while "%@", "%s" and "%c" are built as strings and padded
 * here. Arguments are used strictly in order; surplus ones are ignored and missing ones print as 0
 * or "(null)".
 */
#include "platform/base/Format.h"

#include <cstdio>

#include "platform/base/Coerce.h"

namespace platform::base {

FormatArg::FormatArg(const Any& a) : kind_(Kind::Object) {
  switch (a.kind()) {
    // Stays Object with hasObject_ false, the state that isNil reports and description prints as
    // "(null)".
    case Any::Kind::Null: break;
    case Any::Kind::Bool:
    case Any::Kind::Int:
      kind_ = Kind::Signed;
      i_ = a.intValue();
      break;
    case Any::Kind::Double:
      kind_ = Kind::Real;
      d_ = a.doubleValue();
      break;
    case Any::Kind::String:
      kind_ = Kind::Text;
      text_ = *a.getString();
      break;
    default:
      // Containers and other objects keep the Object kind, so they count as 0 in number directives
      // and only description shows this placeholder.
      hasObject_ = true;
      text_ = a.isArray() ? "(array)" : a.isDictionary() ? "(dictionary)" : a.isData() ? "(data)" : "(object)";
      break;
  }
}

// Reals lose their fraction toward zero (2.9 gives 2, -2.9 gives -2), and an unsigned value above
// the signed range wraps to a negative one.
std::int64_t FormatArg::asSigned() const {
  switch (kind_) {
    case Kind::Signed: return i_;
    case Kind::Unsigned: return static_cast<std::int64_t>(u_);
    case Kind::Real: return static_cast<std::int64_t>(d_);
    case Kind::Text: return coerce::integerValue(text_);
    default: return 0;
  }
}

std::uint64_t FormatArg::asUnsigned() const {
  // Negative values wrap to 64 bits, so -1 under "%x" prints ffffffffffffffff.
  return kind_ == Kind::Unsigned ? u_ : static_cast<std::uint64_t>(asSigned());
}

double FormatArg::asReal() const {
  switch (kind_) {
    case Kind::Signed: return static_cast<double>(i_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::Real: return d_;
    case Kind::Text: return coerce::doubleValue(text_);
    default: return 0;
  }
}

std::string FormatArg::description() const {
  switch (kind_) {
    case Kind::Signed: return std::to_string(i_);
    case Kind::Unsigned: return std::to_string(u_);
    case Kind::Real: return coerce::stringFromDouble(d_);
    case Kind::Text: return text_;
    default: return hasObject_ ? text_ : "(null)";
  }
}

namespace {

// Width counts bytes, not characters, and only the '-' flag matters: "ab" in width 5 gets three
// spaces in front, or behind with '-'. A zero or negative width leaves the text alone.
std::string pad(std::string s, const std::string& flags, int width) {
  if (width <= 0 || static_cast<int>(s.size()) >= width) return s;
  std::string fill(static_cast<std::size_t>(width) - s.size(), ' ');
  return flags.find('-') != std::string::npos ? s + fill : fill + s;
}

}  // namespace

std::string formatv(std::string_view f, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(f.size() + 16 * args.size());
  std::size_t next = 0;
  // Moves on by one argument per call, also for each '*', so "%*d" uses two: first the width, then
  // the value.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c != '%') {
      out += c;
      continue;
    }
    std::size_t start = i++;
    if (i >= f.size()) {
      out += '%';
      break;
    }
    if (f[i] == '%') {
      out += '%';
      continue;
    }
    std::string flags;
    while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) flags += f[i++];
    int width = 0;
    bool hasWidth = false;
    if (i < f.size() && f[i] == '*') {
      const FormatArg* a = take();
      width = a ? static_cast<int>(a->asSigned()) : 0;
      hasWidth = true;
      ++i;
    } else {
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') width = width * 10 + (f[i++] - '0'), hasWidth = true;
    }
    // -1 means that no precision was given, while a bare "." means 0. A negative value from '*' is
    // therefore treated as not given.
    int precision = -1;
    if (i < f.size() && f[i] == '.') {
      ++i;
      precision = 0;
      if (i < f.size() && f[i] == '*') {
        const FormatArg* a = take();
        precision = a ? static_cast<int>(a->asSigned()) : 0;
        ++i;
      } else {
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') precision = precision * 10 + (f[i++] - '0');
      }
    }
    while (i < f.size() && std::string_view("hlqzjtL").find(f[i]) != std::string_view::npos) ++i;
    // The text ended inside a directive, as in "50%5", so it is kept from its '%' on.
    if (i >= f.size()) {
      out.append(f.substr(start));
      break;
    }
    char conv = f[i];
    // Rebuilt without the length modifiers: "%05.1lf" becomes "%05.1" plus the conversion, and
    // 3.14159 prints as 003.1.
    std::string spec = "%" + flags;
    if (hasWidth) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    char buf[512];
    const FormatArg* a = nullptr;
    switch (conv) {
      case 'd':
      case 'i':
        a = take();
        // "ll" is added because the value passed is a 64-bit integer whatever modifier the format
        // had; the two must agree for snprintf.
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), static_cast<long long>(a ? a->asSigned() : 0));
        out += buf;
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        a = take();
        std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(),
                      static_cast<unsigned long long>(a ? a->asUnsigned() : 0));
        out += buf;
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        a = take();
        std::snprintf(buf, sizeof buf, (spec + conv).c_str(), a ? a->asReal() : 0.0);
        out += buf;
        break;
      case 'c':
        a = take();
        out += pad(std::string(1, static_cast<char>(a ? a->asSigned() : 0)), flags, width);
        break;
      case 's':
      case '@': {
        a = take();
        std::string s = a ? a->description() : "(null)";
        // Precision cuts "%s" to that many bytes; "%@" ignores it.
        if (conv == 's' && precision >= 0 && static_cast<std::size_t>(precision) < s.size()) s.resize(precision);
        out += pad(std::move(s), flags, width);
        break;
      }
      case 'p':
        a = take();
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(a ? a->asUnsigned() : 0));
        out += buf;
        break;
      default:
        // Not a directive we know: keep the text as written.
        out.append(f.substr(start, i - start + 1));
        break;
    }
  }
  return out;
}

}  // namespace platform::base
