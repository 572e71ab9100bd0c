#pragma once
#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace platform::ui {

// A row (tables) or an item (collections) in a section. Index paths order by
// section, then by row, as the platform compares them; they hash for maps.
struct IndexPath {
  long section = 0;
  long item = 0;

  static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static IndexPath indexPathForItem(long item, long section) { return {section, item}; }

  // Tables speak of rows, collections of items: the same index.
  long row() const { return item; }

  auto operator<=>(const IndexPath&) const = default;
  bool operator==(const IndexPath&) const = default;

  // "[section, row]", for messages and outlines.
  std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(item) + "]"; }
};

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::IndexPath> {
  std::size_t operator()(const platform::ui::IndexPath& p) const noexcept {
    std::size_t h = std::hash<long>()(p.section);
    return h ^ (std::hash<long>()(p.item) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
