/*
 * Fills "%@" and "%N$@" from ready-made texts and leaves other directives as written, apart from
 * "%%", which becomes "%".
 */
#include "platform/base/ObjectFormat.h"

#include <cstddef>

namespace platform::base {

std::string formatObjectsOnly(std::string_view f, const std::vector<std::string>& texts) {
  std::string out;
  out.reserve(f.size() + 32 * texts.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c != '%' || i + 1 >= f.size()) {
      out += c;
      ++i;
      continue;
    }
    if (f[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    if (f[i + 1] == '@') {
      if (next < texts.size()) {
        out += texts[next++];
      } else {
        // With the texts used up, the directive stays visible.
        out.append("%@");
      }
      i += 2;
      continue;
    }
    // "%N$@": a positional object directive (N from 1).
    std::size_t j = i + 1;
    // Reading stops once this reaches 1000, so long digit runs cannot overflow it.
    std::size_t position = 0;
    while (j < f.size() && f[j] >= '0' && f[j] <= '9' && position < 1000) position = position * 10 + (f[j++] - '0');
    if (j > i + 1 && j + 1 < f.size() && f[j] == '$' && f[j + 1] == '@' && position >= 1) {
      if (position <= texts.size()) {
        // Leaves next alone: "%2$@ %@" with a and b gives "b a".
        out += texts[position - 1];
      } else {
        out.append(f.substr(i, j + 2 - i));
      }
      i = j + 2;
      continue;
    }
    // Any other directive stays text.
    out += '%';
    // Steps past the '%' only; the rest is copied as ordinary text.
    ++i;
  }
  return out;
}

}  // namespace platform::base
