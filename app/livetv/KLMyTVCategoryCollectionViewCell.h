#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"

namespace platform::ui {
class CollectionView;
}

namespace lumidor {

class KLProgram;
class KLUserChannel;
class KLUserChannelCategory;

// One item of a What's On page: a programme or a channel.
struct KLMyTVItem {
  std::shared_ptr<KLProgram> program;
  std::shared_ptr<KLUserChannel> channel;
};

class KLMyTVCategoryCollectionViewCellDelegate {
 public:
  virtual ~KLMyTVCategoryCollectionViewCellDelegate() = default;
  virtual void didSelectCollectionViewCellWithData(const KLMyTVItem& data) = 0;
};

// One page of What's On: a grid of programme or channel items (the
// landscape cell), three across on a tablet, two on a phone. A category
// page fetches its channels itself, off the main thread. Main thread only.
class KLMyTVCategoryCollectionViewCell : public platform::ui::CollectionViewCell,
                                         public platform::ui::CollectionViewDataSource,
                                         public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kReuseIdentifier = "contentGridCollectionViewCell";
  using Items = std::vector<KLMyTVItem>;
  using ChannelsDict = std::map<std::int64_t, std::shared_ptr<KLUserChannel>>;

  KLMyTVCategoryCollectionViewCell();
  explicit KLMyTVCategoryCollectionViewCell(platform::ui::Rect frame);

  const Items& collectionData() const { return collectionData_; }
  const ChannelsDict& channelsDict() const { return channelsDict_; }
  const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
  bool shouldReload() const { return shouldReload_; }
  void setShouldReload(bool shouldReload) { shouldReload_ = shouldReload; }
  std::shared_ptr<KLMyTVCategoryCollectionViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLMyTVCategoryCollectionViewCellDelegate>& delegate) { delegate_ = delegate; }

  void setProgramsData(const Items& items, const ChannelsDict* channelsData);
  void setChannelCategoryData(const std::shared_ptr<KLUserChannelCategory>& category, const ChannelsDict& channelsData);
  // 0.1 s later, on the main queue, the grid reloads.
  void reloadData();
  void layoutSubviews() override;

  // The separator of a grid item: on a tablet none at the end of a row of
  // three (its start in right-to-left); on a phone none.
  static bool separatorForRow(long row);

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;

 private:
  void setup();
  std::weak_ptr<KLMyTVCategoryCollectionViewCell> weakSelf();

  Items collectionData_;
  ChannelsDict channelsDict_;
  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  bool shouldReload_ = false;
  std::weak_ptr<KLMyTVCategoryCollectionViewCellDelegate> delegate_;
  // Which category fetch the cell waits for; an older answer is dropped.
  std::uint64_t fetch_ = 0;
};

}  // namespace lumidor
