/*
 * Shows one picture in a collection cell, using two image views of the same size, one over the
 * other. setContent shows the plain cover, the two-argument setImagePath shows the captioned
 * picture, and both set the two hidden flags as a pair because a reused cell may come back in the
 * other state. The one-argument setImagePath loads into the cover and leaves the flags as they
 * are.
 */
#include "details/KLContentOptionsVodRecommendationsCollectionViewCell.h"

#include "middleware/records/KLMovie.h"
#include "middleware/records/KOLContent.h"
#include "platform/ui/ImageView.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLProgramImageWithTimeView.h"

namespace lumidor {

namespace ui = platform::ui;

KLContentOptionsVodRecommendationsCollectionViewCell::KLContentOptionsVodRecommendationsCollectionViewCell() {
  image_ = std::make_shared<KLProgramImageWithTimeView>(ui::Rect{}, false);
  coverImageUrl_ = std::make_shared<ui::ImageView>(ui::Rect{});
  coverImageUrl_->setContentMode(ui::ContentMode::scaleAspectFill);
  coverImageUrl_->setClipsToBounds(true);
  // Order matters: the cover is added last, so it lies over image_ while neither is hidden.
  contentView()->addSubview(image_);
  contentView()->addSubview(coverImageUrl_);
}

void KLContentOptionsVodRecommendationsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  image_->setFrame(contentView()->bounds());
  coverImageUrl_->setFrame(contentView()->bounds());
}

void KLContentOptionsVodRecommendationsCollectionViewCell::setContent(const platform::base::Any& content) {
  image_->setHidden(true);
  coverImageUrl_->setHidden(false);
  std::optional<std::string> picture;
  // A locked record has its own picture replaced by the lock picture, so the poster's address is
  // not even read. Content of neither type leaves picture empty, and loadImage then gets just the
  // default image type to go by.
  if (auto record = content.getObject<KOLContent>()) {
    picture = record->isParentallyLocked() ? std::optional<std::string>(KLImageHelper::kParentalLockVodImage)
                                           : record->poster();
  } else if (auto movie = content.getObject<KLMovie>()) {
    picture = movie->isParentalyLocked() ? std::optional<std::string>(KLImageHelper::kParentalLockVodImage)
                                         : movie->coverUrl();
  }
  KLImageHelper::loadImage(picture, coverImageUrl_, KLImageHelper::kDefaultImageVod);
}

void KLContentOptionsVodRecommendationsCollectionViewCell::setImagePath(const std::optional<std::string>& path) {
  if (!path || path->empty()) KLImageHelper::loadDefaultImageType(KLImageHelper::kDefaultImageVod, coverImageUrl_);
  KLImageHelper::loadImage(path, coverImageUrl_, KLImageHelper::kDefaultImageVod);
}

void KLContentOptionsVodRecommendationsCollectionViewCell::setImagePath(const std::optional<std::string>& path,
                                                                        const std::optional<std::string>& caption) {
  coverImageUrl_->setHidden(true);
  image_->setHidden(false);
  const bool hasCaption = caption && !caption->empty();
  if (!hasCaption && (!path || path->empty())) return;
  // The default picture and the caption go in first, and loadImage then works on the same inner
  // image view.
  image_->addImage(KLImageHelper::getImageForKey("defaultImageVod"), hasCaption ? caption : std::nullopt);
  KLImageHelper::loadImage(path, image_->imageView(), KLImageHelper::kDefaultImageVod);
}

}  // namespace lumidor
