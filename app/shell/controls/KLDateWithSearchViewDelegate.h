#pragma once

namespace lumidor {

// Told when the clock's search button is tapped.
class KLDateWithSearchViewDelegate {
 public:
  virtual ~KLDateWithSearchViewDelegate() = default;
  virtual void searchContent() = 0;
};

}  // namespace lumidor
