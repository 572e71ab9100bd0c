#pragma once
#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace platform::ui {

// A row (tables) or an item (collections) in a section. Index paths order by
// section, then by row, as the platform compares them; they hash for maps.
//
// There is one way to make one, naming the row or item first as the
// platform does: indexPathForRow(row, section) or indexPathForItem(item,
// section). No constructor takes the two numbers, so `{a, b}` cannot silently
// mean section a, row b where row a of section b was meant. The default is
// row 0 of section 0.
class IndexPath {
 public:
  IndexPath() = default;

  static IndexPath indexPathForRow(long row, long section) { return IndexPath(section, row); }
  static IndexPath indexPathForItem(long item, long section) { return IndexPath(section, item); }

  long section() const { return section_; }
  // Tables speak of rows, collections of items: the same index.
  long row() const { return item_; }
  long item() const { return item_; }

  auto operator<=>(const IndexPath&) const = default;
  bool operator==(const IndexPath&) const = default;

  // "[section, row]", for messages and outlines.
  std::string description() const { return "[" + std::to_string(section_) + ", " + std::to_string(item_) + "]"; }

 private:
  IndexPath(long section, long item) : section_(section), item_(item) {}

  // Section first, so that the comparison orders by section, then row.
  long section_ = 0;
  long item_ = 0;
};

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::IndexPath> {
  std::size_t operator()(const platform::ui::IndexPath& p) const noexcept {
    std::size_t h = std::hash<long>()(p.section());
    return h ^ (std::hash<long>()(p.item()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
