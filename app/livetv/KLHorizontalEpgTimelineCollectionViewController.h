#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

// What the timeline tells the horizontal guide's container.
class KLHorizontalEpgTimelineCollectionViewControllerDelegate {
 public:
  virtual ~KLHorizontalEpgTimelineCollectionViewControllerDelegate() = default;
  virtual void timelineCollectionViewDidScrollHorizontallyWithOffset(double offset) = 0;
  virtual void timelineCollectionViewDidSelectTime(platform::base::Date time, bool animated) = 0;
};

// The hours along the top of the horizontal guide, cut from the same scale
// as the programme grid (KLEpgGridGeometry): it scrolls with the grid, lets
// the user pick an hour, and answers where the current time and the
// selected hour lie in its content. Main thread only.
class KLHorizontalEpgTimelineCollectionViewController : public platform::ui::CollectionViewController {
 public:
  using Date = platform::base::Date;

  explicit KLHorizontalEpgTimelineCollectionViewController(std::shared_ptr<platform::ui::CollectionViewLayout> layout);

  std::shared_ptr<KLHorizontalEpgTimelineCollectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHorizontalEpgTimelineCollectionViewControllerDelegate>& delegate) {
    delegate_ = delegate;
  }
  const std::vector<Date>& timelineDates() const { return timelineDates_; }
  const std::vector<std::string>& timelineHours() const { return timelineHours_; }
  long selectedCellIndex() const { return selectedCellIndex_; }
  // The number of days on the timeline.
  long days() const { return static_cast<long>(timelineDates_.size()); }
  long currentTimeOffsetPosition() const { return currentTimeOffsetPosition_; }

  void viewDidLoad() override;
  // Adds the days not there yet (one per calendar day), in order, and
  // rebuilds the hours.
  void generateTimelineByAddingDates(const std::vector<Date>& dates);
  void resetTimeline();
  void scrollToDate(Date date, bool animated);
  // The x of now in the content (recomputed unless cached).
  double getCurrentTimeOffsetPositionCached(bool cached);
  // The first and last x of the selected hour (recomputed unless cached).
  std::pair<long, long> getSelectedTimeOffsetPositionsCached(bool cached);
  // The moment an item stands for (its day's local midnight plus its
  // hour); nothing for the blank.
  std::optional<Date> timeForItem(long item) const;

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  long dayIndexOf(Date date) const;

  std::weak_ptr<KLHorizontalEpgTimelineCollectionViewControllerDelegate> delegate_;
  std::vector<Date> timelineDates_;
  std::vector<std::string> timelineHours_;
  long currentTimeOffsetPosition_ = 0;
  long selectedCellIndex_ = 0;
  std::optional<std::pair<long, long>> selectedTimeOffsetPositions_;
};

}  // namespace lumidor
