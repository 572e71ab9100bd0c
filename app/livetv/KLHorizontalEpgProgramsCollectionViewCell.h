#pragma once
#include <memory>
#include <optional>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::components {
class AlignedImageView;
}  // namespace platform::components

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

// A programme of the horizontal guide: its title (greyed once it has
// ended), a progress bar while on air, its capability marks in the top
// leading corner, and the cover picture behind a translucent title strip as
// the theme's "epg-images" option says. The cover lies above the strip,
// never under the title: grey or white, a title on a light poster could not
// be read. A long press posts event 9 with the
// programme's id.
class KLHorizontalEpgProgramsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLHorizontalEpgProgramsCollectionViewCell";

  KLHorizontalEpgProgramsCollectionViewCell();
  explicit KLHorizontalEpgProgramsCollectionViewCell(platform::ui::Rect frame);
  ~KLHorizontalEpgProgramsCollectionViewCell() override;

  std::shared_ptr<platform::ui::Label> titleLabel;
  std::shared_ptr<platform::ui::ProgressView> progressView;
  std::shared_ptr<KLCapabilitiesView> capabilitiesView;
  std::shared_ptr<platform::ui::View> leftSeparatorView, topSeparatorView, bottomSeparatorView;
  // The cover fills the cell but is never blown up past its own size, and
  // lies against the cell's leading edge (where the programme begins).
  std::shared_ptr<platform::components::AlignedImageView> backgroundImageView;
  std::shared_ptr<platform::ui::View> titleTransparentView;

  const platform::base::Any& programId() const { return programId_; }
  const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
    return longPressGestureRecognizer_;
  }

  void awakeFromNib() override;
  void layoutSubviews() override;
  // p nil: the empty row's placeholder.
  void setProgram(const std::shared_ptr<KLProgram>& program, std::optional<platform::base::Date> selectedTime,
                  bool isLastSection);
  void longPressEvent(platform::ui::GestureRecognizer& recognizer);
  // How much of the cell's leading side lies outside the grid's view (a
  // programme begun before the hours shown): the title and the marks start
  // after it, so they are read whole.
  void setHiddenLeadingWidth(double width);
  double hiddenLeadingWidth() const { return hiddenLeadingWidth_; }

  // Whether a programme belongs to the selected hour: it starts today and
  // either in that hour, or earlier and ending in or after it (hours of the
  // day in the current calendar).
  static bool belongsToSelectedHour(platform::base::Date start, platform::base::Date end,
                                    platform::base::Date selectedTime);

 private:
  void setup();
  void buildViews();

  platform::base::Any programId_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
  double hiddenLeadingWidth_ = 0;
};

}  // namespace lumidor
