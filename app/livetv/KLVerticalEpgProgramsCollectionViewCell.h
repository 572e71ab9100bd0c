#pragma once
#include <memory>

#include "platform/base/Any.h"
#include "platform/ui/Color.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Label;
class LongPressGestureRecognizer;
class ProgressView;
}  // namespace platform::ui

namespace lumidor {

class KLCapabilitiesView;
class KLProgram;

// A programme in a column of the vertical guide, or an empty filler: the
// start time, the title, a progress bar while on air and its capability
// marks in the top trailing corner; a big cell (three
// rows) shows the cover behind a translucent title strip. A long press
// posts event 9 with the programme's id.
class KLVerticalEpgProgramsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLVerticalEpgProgramsCollectionViewCell";

  KLVerticalEpgProgramsCollectionViewCell();
  explicit KLVerticalEpgProgramsCollectionViewCell(platform::ui::Rect frame);
  ~KLVerticalEpgProgramsCollectionViewCell() override;

  std::shared_ptr<platform::ui::Label> timeLabel, titleLabel;
  std::shared_ptr<platform::ui::ImageView> backgroundImageView;
  std::shared_ptr<platform::ui::View> topSeparatorView, bottomSeparatorView, titleTransparentView;
  std::shared_ptr<platform::ui::ProgressView> progressView;
  std::shared_ptr<KLCapabilitiesView> capabilitiesView;
  // Distances of the time label, the title and the strip from the bottom.
  double timeLabelBottomConstraint = 0, titleLabelBottomConstraint = 0, titleTransparentBottomConstraint = 0;
  platform::ui::Color selectedColor;

  const platform::base::Any& programId() const { return programId_; }
  bool isBig() const;

  void awakeFromNib() override;
  void layoutSubviews() override;
  void setHighlighted(bool highlighted) override;
  void setProgram(const std::shared_ptr<KLProgram>& program);
  void longPressEvent(platform::ui::GestureRecognizer& recognizer);

 private:
  platform::base::Any programId_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
};

}  // namespace lumidor
