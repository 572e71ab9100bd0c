#pragma once
#include <vector>

// The kit's helpers on lists (the platform's array class).
namespace pavkit::array {

// A new list with the same elements in reverse order.
template <class T>
std::vector<T> reversedArray(const std::vector<T>& list) {
  return std::vector<T>(list.rbegin(), list.rend());
}

}  // namespace pavkit::array
