#pragma once
#include <memory>

#include "platform/base/Any.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
class LongPressGestureRecognizer;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLProductProtocol;
class KLStoreCategory;
class KLVODImageView;

// What a poster cell tells the page that holds it.
class KLVodBrowseVODItemCollectionViewCellDelegate {
 public:
  virtual ~KLVodBrowseVODItemCollectionViewCellDelegate() = default;
  virtual void didLongPressProduct(const std::shared_ptr<KLProductProtocol>& product) {}
  virtual void didLongPressContent(const platform::base::Any& content) {}
};

// One film poster of a grid: the poster, a title of up to two lines below
// it, a pre-order strip on the poster, a package badge and a thin separator
// on the trailing edge. Laid out once for the cell's size. Main thread only.
class KLVodBrowseVODItemCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLVodBrowseVODItemCollectionViewCell";
  static constexpr long kPackageBadgeTag = 2;

  explicit KLVodBrowseVODItemCollectionViewCell(platform::ui::Rect frame = {});
  ~KLVodBrowseVODItemCollectionViewCell() override;

  const std::shared_ptr<KLVODImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& preorderLabel() const { return preorderLabel_; }
  const std::shared_ptr<platform::ui::View>& rightSeparatorView() const { return rightSeparatorView_; }
  platform::ui::Size calculatedLabelMaxSize() const { return calculatedLabelMaxSize_; }
  const std::shared_ptr<KLProductProtocol>& product() const { return product_; }
  const std::shared_ptr<KLStoreCategory>& category() const { return category_; }
  std::shared_ptr<KLVodBrowseVODItemCollectionViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLVodBrowseVODItemCollectionViewCellDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  void setProduct(const std::shared_ptr<KLProductProtocol>& product, const std::shared_ptr<KLStoreCategory>& category,
                  bool withSeparator);
  void longPressed();
  void layoutSubviews() override;

 private:
  void build();
  // Places the poster, title, strip and separator for the cell's size.
  void layoutForSize(platform::ui::Size size);

  std::shared_ptr<KLVODImageView> imageView_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> preorderLabel_;
  std::shared_ptr<platform::ui::View> rightSeparatorView_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
  platform::ui::Size calculatedLabelMaxSize_;
  std::optional<platform::ui::Size> laidOutSize_;
  // Measured once: the title's font and the strip's text and font are set
  // when the cell is built and never change, and a cell is configured for
  // every product scrolled past.
  std::optional<double> titleRoom_;
  std::optional<double> stripWidth_;
  std::weak_ptr<KLVodBrowseVODItemCollectionViewCellDelegate> delegate_;
  std::shared_ptr<KLProductProtocol> product_;
  std::shared_ptr<KLStoreCategory> category_;
};

}  // namespace lumidor
