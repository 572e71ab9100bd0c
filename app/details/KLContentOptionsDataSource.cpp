/*
 * Moves a cursor through an array one element at a time, without wrapping. The index is not
 * checked when it is set, so each read or step checks it against the array's present size. A step
 * moves the cursor only when it lands on an element that is not null.
 */
#include "details/KLContentOptionsDataSource.h"

#include <string>

#include "core/Console.h"

namespace lumidor {

namespace {
void dataSourceOutOfBounds(const std::string& index, std::size_t count) {
  consolePrint("Index out of bounds. Index: " + index + ", Count: " + std::to_string(count));
}
}  // namespace

platform::base::Any KLContentOptionsDataSource::elementAtIndex(std::size_t index) const {
  if (index >= elements_.size()) {
    dataSourceOutOfBounds(std::to_string(index), elements_.size());
    return Any();
  }
  return elements_[index];
}

platform::base::Any KLContentOptionsDataSource::currentElement() const {
  // Unlike the steps, this answers an out-of-range index silently.
  return currentIndex_ < elements_.size() ? elements_[currentIndex_] : Any();
}

platform::base::Any KLContentOptionsDataSource::nextElement() {
  const std::size_t index = currentIndex_ + 1;
  if (index >= elements_.size()) {
    dataSourceOutOfBounds(std::to_string(index), elements_.size());
    return Any();
  }
  const Any element = elements_[index];
  // A null entry is handed back but the cursor stays, so the next call tries the same entry again.
  if (!element.isNull()) currentIndex_ = index;
  return element;
}

platform::base::Any KLContentOptionsDataSource::previousElement() {
  // Signed, so that stepping back from 0 gives -1 and is caught below instead of wrapping to a
  // huge index.
  const long index = static_cast<long>(currentIndex_) - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) {
    dataSourceOutOfBounds(std::to_string(index), elements_.size());
    return Any();
  }
  const Any element = elements_[static_cast<std::size_t>(index)];
  if (!element.isNull()) currentIndex_ = static_cast<std::size_t>(index);
  return element;
}

bool KLContentOptionsDataSource::hasMoreElements() const { return currentIndex_ + 1 < elements_.size(); }

bool KLContentOptionsDataSource::hasNextElementInDirection(bool backwards) const {
  // From outside the list (kNotFound) there is nothing either way.
  return backwards ? currentIndex_ != 0 && currentIndex_ - 1 < elements_.size() : hasMoreElements();
}

}  // namespace lumidor
