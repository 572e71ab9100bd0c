#pragma once
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

// Page dots. currentPage stays within the pages; a tap on the left half
// goes one page back, on the right half one on, sending valueChanged when
// the page changed. With hidesForSinglePage a single page shows no dots.
class PageControl : public Control {
 public:
  using Control::Control;

  long numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(long pages);
  long currentPage() const { return currentPage_; }
  void setCurrentPage(long page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) {
    if (hidesForSinglePage_ == hides) return;
    hidesForSinglePage_ = hides;
    noteContentChanged(*this);
  }
  // Whether dots show (not hidden for a single page, at least one page).
  bool showsDots() const;
  const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
  void setPageIndicatorTintColor(std::optional<Color> color) {
    if (pageTint_ == color) return;
    pageTint_ = color;
    noteContentChanged(*this);
  }
  const std::optional<Color>& currentPageIndicatorTintColor() const { return currentPageTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) {
    if (currentPageTint_ == color) return;
    currentPageTint_ = color;
    noteContentChanged(*this);
  }

  // 7-point dots 9 points apart, 37 points high.
  Size sizeForNumberOfPages(long pages) const;
  Size sizeThatFits(Size size) const override { return sizeForNumberOfPages(numberOfPages_); }
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  long numberOfPages_ = 0;
  long currentPage_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> pageTint_, currentPageTint_;
};

}  // namespace platform::ui
