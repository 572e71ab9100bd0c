#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

class KLProgramImageWithTimeView;

// A film or product of the recommendations strip: its poster, or a picture
// with a caption badge ("Multivariant" for a product with variants).
class KLContentOptionsVodRecommendationsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLContentOptionsVodRecommendationsCollectionViewCell";
  KLContentOptionsVodRecommendationsCollectionViewCell();

  const std::shared_ptr<platform::ui::ImageView>& coverImageUrl() const { return coverImageUrl_; }
  const std::shared_ptr<KLProgramImageWithTimeView>& image() const { return image_; }

  // A content record (KOLContent) or a film record (KLMovie); the lock
  // picture while locked.
  void setContent(const platform::base::Any& content);
  void setImagePath(const std::optional<std::string>& path);
  void setImagePath(const std::optional<std::string>& path, const std::optional<std::string>& caption);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::ImageView> coverImageUrl_;
  std::shared_ptr<KLProgramImageWithTimeView> image_;
};

}  // namespace lumidor
