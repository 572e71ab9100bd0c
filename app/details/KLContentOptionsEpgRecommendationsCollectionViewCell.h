#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLProgram;

// A programme of the recommendations strip: its picture, title and
// "channel·day·time" (reversed right to left).
class KLContentOptionsEpgRecommendationsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLContentOptionsEpgRecommendationsCollectionViewCell";
  KLContentOptionsEpgRecommendationsCollectionViewCell();

  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitleLabel_; }

  // Empty texts and no picture without a programme.
  void setProgram(const std::shared_ptr<KLProgram>& program, const std::optional<std::string>& channelName);
  static std::string subtitleFor(const KLProgram& program, const std::optional<std::string>& channelName);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> subtitleLabel_;
};

}  // namespace lumidor
