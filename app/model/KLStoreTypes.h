#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

// The value kinds of the content protocols. A text may be absent; a list is
// an ordered list of shared references, empty where a record has none (the
// records of the newer road also keep whether a list was sent at all, for
// their own rules, but screens only test for emptiness).
using KLText = std::optional<std::string>;
template <class T>
using KLList = std::vector<std::shared_ptr<T>>;

// A list of shared references to one of their bases, the same records.
template <class To, class From>
KLList<To> klListOf(const std::vector<std::shared_ptr<From>>& list) {
  return KLList<To>(list.begin(), list.end());
}
template <class To, class From>
KLList<To> klListOf(const std::optional<std::vector<std::shared_ptr<From>>>& list) {
  return list ? klListOf<To>(*list) : KLList<To>();
}

}  // namespace lumidor
