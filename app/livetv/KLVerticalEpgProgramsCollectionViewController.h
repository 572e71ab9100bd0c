#pragma once
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "livetv/KLEpgChannelEntry.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewLayout.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

class KLProgram;
class KLUserChannel;

// The programme columns of a vertical-guide page: one column per channel,
// one cell per programme, padded with empty fillers and three-row cells so
// that the programmes on air end on one line (KLVerticalEpgGeometry::align),
// then centred on the middle column's (or the selected channel's) on-air
// programme. The next-day footer lies under the longest column. A tap posts
// event 8 (with a null programme for a filler). Main thread only.
class KLVerticalEpgProgramsCollectionViewController : public platform::ui::CollectionViewController,
                                                      public KLVerticalEpgProgramsCollectionViewLayoutDataSource {
 public:
  using Date = platform::base::Date;
  using Any = platform::base::Any;

  explicit KLVerticalEpgProgramsCollectionViewController(std::shared_ptr<KLVerticalEpgProgramsCollectionViewLayout> layout);
  ~KLVerticalEpgProgramsCollectionViewController() override;

  bool shouldShowFooterView() const { return shouldShowFooterView_; }
  const std::vector<std::shared_ptr<KLUserChannel>>& contentSections() const { return contentSections_; }
  const std::map<long, std::vector<long>>& contentSectionBigCellSizeIndexes() const { return bigCells_; }
  // Per column, the cells in row order; nullptr is a filler.
  const std::vector<std::vector<std::shared_ptr<KLProgram>>>& contentItems() const { return contentItems_; }
  const std::optional<Date>& currentDate() const { return currentDate_; }
  // The cell centred after the last fill (row, column), if any.
  const std::optional<std::pair<long, long>>& scrollTarget() const { return scrollTarget_; }

  void viewDidLoad() override;
  void setData(const std::vector<KLEpgChannelEntry>& entries, const Any& selectedChannelId, Date forDate);

  long heightForCellAtIndexPath(const platform::ui::IndexPath& indexPath) override;

  long numberOfSectionsInCollectionView(platform::ui::CollectionView& collectionView) override;
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::shared_ptr<platform::ui::CollectionReusableView> viewForSupplementaryElementOfKind(
      platform::ui::CollectionView& collectionView, const std::string& kind,
      const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

 private:
  bool shouldShowFooterView_ = true;
  std::vector<std::shared_ptr<KLUserChannel>> contentSections_;
  std::map<long, std::vector<long>> bigCells_;
  std::vector<std::vector<std::shared_ptr<KLProgram>>> contentItems_;
  std::optional<Date> currentDate_;
  std::optional<std::pair<long, long>> scrollTarget_;
};

}  // namespace lumidor
