#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/base/Any.h"
#include "platform/ui/CollectionViewController.h"

namespace platform::ui {
class Label;
}

namespace lumidor {

// The items of one My Content page: recordings, reminders and bookmarks in
// landscape cells, films in poster cells, three (tablet) or two (phone) to
// a row. A tap posts event 16 with what was tapped; a drag posts 12.
// Main thread only.
class KLMyContentRecordingCollectionViewController : public platform::ui::CollectionViewController {
 public:
  KLMyContentRecordingCollectionViewController();

  const platform::base::Array& items() const { return items_; }
  std::uint64_t contentLayoutType() const { return contentLayoutType_; }
  // Made on first need.
  const std::shared_ptr<platform::ui::Label>& noDataLabel();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // A page ("category", "type", "data") or nothing.
  void setData(const std::optional<platform::base::Dictionary>& data);

  // The separator at a cell's trailing edge.
  static bool recordingSeparator(long index, std::size_t count, bool tablet, bool rightToLeft);
  static bool filmSeparator(long index, std::size_t count, bool tablet);

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

 private:
  platform::base::Array items_;
  std::uint64_t contentLayoutType_ = 0;
  std::shared_ptr<platform::ui::Label> noDataLabel_;
};

}  // namespace lumidor
