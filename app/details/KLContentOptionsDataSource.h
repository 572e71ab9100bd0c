#pragma once
#include <cstddef>
#include <limits>

#include "platform/base/Any.h"

namespace lumidor {

// A cursor over the items of the category a details screen was opened
// from: the element at the index, and steps that do not wrap. A step
// outside the list writes "Index out of bounds. ..." and answers nothing.
class KLContentOptionsDataSource {
 public:
  using Any = platform::base::Any;
  // The position of an element not in the list: no step leads from it
  // (one on or back is still outside the list), unlike the list's size,
  // from which a step back reached the last element.
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(std::numeric_limits<long>::max());
  KLContentOptionsDataSource(platform::base::Array elements, std::size_t startIndex)
      : currentIndex_(startIndex), elements_(std::move(elements)) {}

  std::size_t currentIndex() const { return currentIndex_; }
  void setCurrentIndex(std::size_t index) { currentIndex_ = index; }
  const platform::base::Array& elements() const { return elements_; }
  void setElements(platform::base::Array elements) { elements_ = std::move(elements); }

  Any currentElement() const;
  // The element one further on, which becomes the current one (nothing, and
  // no move, past the end).
  Any nextElement();
  Any previousElement();
  Any elementAtIndex(std::size_t index) const;
  bool hasMoreElements() const;
  // YES: an element precedes the current one; NO: hasMoreElements.
  bool hasNextElementInDirection(bool backwards) const;
  std::size_t elementsCount() const { return elements_.size(); }

 private:
  std::size_t currentIndex_;
  platform::base::Array elements_;
};

}  // namespace lumidor
