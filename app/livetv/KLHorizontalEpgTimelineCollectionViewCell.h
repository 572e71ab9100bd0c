#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class Label;
}

namespace lumidor {

// An hour of the guide's timeline: its time, a fading line at its leading
// edge, and two guide lines while it is the selected hour.
class KLHorizontalEpgTimelineCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLHorizontalEpgTimelineCollectionViewCell";

  KLHorizontalEpgTimelineCollectionViewCell();
  explicit KLHorizontalEpgTimelineCollectionViewCell(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::Label> timeLabel;
  std::shared_ptr<platform::ui::View> leftSeparatorView, leftGuideView, rightGuideView;

  void awakeFromNib() override;
  void layoutSubviews() override;
  // "" stays empty (the blank under the channel column); an hour is shown
  // in the locale's hour-and-minute pattern.
  void setTime(const std::optional<std::string>& time);
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
};

}  // namespace lumidor
