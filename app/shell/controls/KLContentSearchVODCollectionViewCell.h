#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
class LongPressGestureRecognizer;
}  // namespace platform::ui

namespace lumidor {

class KLBookmark;
class KLMovie;
class KLProduct;
class Promotion;

// The portrait poster cell of the grids of films, promotions and store
// products: a poster, a title, a details text, a pre-order badge and a
// separator on its right. Registered under "KLContentSearchVODCollectionViewCell".
// A long press on a cell that shows a film posts event 18 with its id.
//
// Each configuration sets the fields of its kind and clears what another
// kind left (the film's id, the details text, the badge), so a reused cell
// never reports or shows what it showed before. A bookmark's film is
// fetched off the main thread and applied only while the cell still shows
// that bookmark. Main thread only.
class KLContentSearchVODCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLContentSearchVODCollectionViewCell";

  KLContentSearchVODCollectionViewCell();
  explicit KLContentSearchVODCollectionViewCell(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::View> containerView;
  std::shared_ptr<platform::ui::ImageView> vodImageView;
  std::shared_ptr<platform::ui::Label> titleLabel;
  std::shared_ptr<platform::ui::Label> textLabel;
  std::shared_ptr<platform::ui::View> rightSeparatorView;
  std::shared_ptr<platform::ui::Label> preorderLabel;
  const platform::base::Any& movieId() const { return movieId_; }
  const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
    return longPressGestureRecognizer_;
  }

  void awakeFromNib() override;
  void layoutSubviews() override;

  void setMovie(const std::shared_ptr<KLMovie>& movie, bool withSeparator);
  void setPromotion(const std::shared_ptr<Promotion>& promotion, bool withSeparator);
  void setBookmarkData(const std::shared_ptr<KLBookmark>& bookmark, bool withSeparator);
  void setProduct(const std::shared_ptr<KLProduct>& product, bool withSeparator);
  static platform::ui::AttributedString getFormattedTextForMovie(const KLMovie& movie);

  void longPressEvent(platform::ui::GestureRecognizer& recognizer);

 private:
  void setup();
  void buildViews();

  platform::base::Any movieId_;
  std::uint64_t configuration_ = 0;  // bumped by every configuration
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
};

}  // namespace lumidor
