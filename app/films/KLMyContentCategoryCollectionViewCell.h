/*
 * Declares a collection cell that holds a list controller of its own and takes its page's data
 * through setData.
 */
#pragma once
#include <memory>
#include <optional>

#include "platform/base/Any.h"
#include "platform/ui/CollectionViewCell.h"

namespace lumidor {

class KLMyContentRecordingCollectionViewController;

// One My Content page: the list of its category's items over the whole cell.
class KLMyContentCategoryCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLMyContentCategoryCollectionViewCell";
  explicit KLMyContentCategoryCollectionViewCell(platform::ui::Rect frame = {});

  const std::shared_ptr<KLMyContentRecordingCollectionViewController>& recordingCollectionViewController() const {
    return recordingCollectionViewController_;
  }
  void setData(const std::optional<platform::base::Dictionary>& data);

 private:
  // Made in the constructor and kept when the cell is reused, so setData must replace what the
  // previous page showed.
  std::shared_ptr<KLMyContentRecordingCollectionViewController> recordingCollectionViewController_;
};

}  // namespace lumidor
