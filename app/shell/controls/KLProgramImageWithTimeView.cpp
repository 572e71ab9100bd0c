/*
 * Builds the picture, the ribbon and the label in the constructor, then fills them along one of
 * two paths: addImage takes a ready picture and a caption, setProgramData derives both from a
 * programme. Both paths end in p_addViewsConstraints, which renews the constraint set and lays out
 * at once. layoutSubviews sets the frames by hand to match those constraints, and takes an empty
 * set as the sign that neither path has run yet. The ribbon's artwork comes later from
 * KLTimeRibbon, which also supplies the measures used here.
 */
#include "shell/controls/KLProgramImageWithTimeView.h"

#include <algorithm>

#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLRecordingImageView.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

KLProgramImageWithTimeView::KLProgramImageWithTimeView(ui::Rect frame, bool withOffset)
    : View(frame), withOffset_(withOffset) {
  // Must be known before drawTimeLabel, which places the ribbon and the label by it. drawImage
  // runs first so that the ribbon and the label are added above the picture.
  isRTL_ = Pavkit::isRTL();
  drawImage(withOffset);
  drawTimeLabel();
}

// Used both for the label itself and for the probe in widthFittingCaption; the measured width
// holds only while the two share one font.
std::shared_ptr<ui::Font> KLProgramImageWithTimeView::labelFont() {
  return KLThemeManager::sharedInstance().fontWithFontSize(2, 3);
}

double KLProgramImageWithTimeView::widthFittingCaption(const std::string& caption) {
  ui::Label probe;
  probe.setFont(labelFont());
  probe.setText(caption);
  // With a caption 80 points wide on a phone the result is 80 + 60 + 10 + 4 = 154. layoutSubviews
  // then gives the label 154 - 60 - 10 = 84, so 4 points are left to spare.
  probe.sizeToFit();
  // The label sits between the curve and 10 points from the trailing edge.
  return probe.frame().size.width + KLTimeRibbon::curveWidth() + 10 + 4;
}

// Adds a new image view each time it runs and does not remove an earlier one, so it is meant to
// run once, from the constructor. The height set here is provisional: layoutSubviews works it out
// again from withOffset_.
void KLProgramImageWithTimeView::drawImage(bool withOffset) {
  const ui::Size size = bounds().size;
  imageView_ = std::make_shared<ui::ImageView>(
      ui::Rect{0, 0, size.width, withOffset ? size.height - KLTimeRibbon::kHeight : size.height});
  imageView_->setImage(KLImageHelper::getImageForKey("default_image_program_landscape"));
  imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  imageView_->setClipsToBounds(true);
  imageView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundDefaultImage());
  addSubview(imageView_);
}

void KLProgramImageWithTimeView::drawTimeLabel() {
  const bool pad = Pavkit::isPad();
  const double width = bounds().size.width;
  const double ribbonWidth = KLTimeRibbon::width();
  // These frames stand only until the first constraints are installed. Left to right on a phone, a
  // view 300 wide puts the ribbon at 300 - 90 - 38 = 172 and the label at 300 - 90 + 6 = 216.
  const double x = isRTL_ ? 0 : width - ribbonWidth - (pad ? 8 : 38);
  timeImageView_ = std::make_shared<ui::ImageView>(
      ui::Rect{x, 0, ribbonWidth + KLTimeRibbon::curveWidth() + 60, KLTimeRibbon::kHeight});
  timeImageView_->setBackgroundColor(ui::Color::clearColor());
  timeImageView_->setClipsToBounds(true);
  KLTimeRibbon::setImageLater(timeImageView_, isRTL_);
  addSubview(timeImageView_);

  const double labelX = isRTL_ ? 5 : width - ribbonWidth + (pad ? 16 : 6);
  timeLabel_ = std::make_shared<ui::Label>(ui::Rect{labelX, 0, ribbonWidth, KLTimeRibbon::kHeight});
  timeLabel_->setFont(labelFont());
  timeLabel_->setTextColor(KLThemeManager::sharedInstance().colorText());
  timeLabel_->setTextAlignment(ui::TextAlignment::natural);
  timeLabel_->setBaselineAdjustment(ui::BaselineAdjustment::alignCenters);
  // A caption wider than the label is shrunk, down to half the font size, before it is cut.
  timeLabel_->setAdjustsFontSizeToFitWidth(true);
  timeLabel_->setMinimumScaleFactor(0.5);
  timeLabel_->sizeToFit();
  addSubview(timeLabel_);
}

void KLProgramImageWithTimeView::addImage(std::shared_ptr<ui::Image> image,
                                          const std::optional<std::string>& withCaption) {
  imageView_->setImage(std::move(image));
  if (!withCaption || withCaption->empty()) {
    timeImageView_->setHidden(true);
  } else {
    timeImageView_->setHidden(false);
    timeLabel_->setText(*withCaption);
  }
  p_addViewsConstraints();
}

// Swaps the picture alone; unlike addImage it leaves the ribbon, the caption and the constraints
// as they are.
void KLProgramImageWithTimeView::setImage(std::shared_ptr<ui::Image> image) { imageView_->setImage(std::move(image)); }

void KLProgramImageWithTimeView::setProgramData(std::shared_ptr<KLProgram> program) {
  programData_ = std::move(program);
  // A null programme is stored too, but the picture and the text stay as they were and only the
  // layout is renewed.
  if (programData_) {
    auto viewModel = ProgramViewModel::initWithProgram(programData_);
    // Stays empty when programme pictures are off and the view model has no channel; loadImage is
    // still called then, with the default picture's key.
    std::optional<std::string> url;
    if (KLThemeManager::sharedInstance().epgImagesOption() != 0) {
      url = viewModel->coverUrl();
    } else if (auto channel = viewModel->channel()) {
      url = channel->iconUrlOrParentalLockedImage();
    }
    KLImageHelper::loadImage(url, imageView_, KLImageHelper::kDefaultImageProgram);
    // A programme without its times keeps the label's text, in either direction.
    const bool hasTimes = programData_->startDate().timeIntervalSince1970() != 0 &&
                          programData_->endDate().timeIntervalSince1970() != 0;
    // A date of exactly 1970 counts as not set, and one such date out of the two is enough to
    // leave the text alone.
    if (hasTimes) {
      // A range reads from its start to its end in either direction: the
      // text is laid out as written, so the end first would read backwards.
      auto& util = Util::sharedUtil();
      // Right to left, the times are formatted here from the programme's dates; otherwise the view
      // model's ready strings are used. Both branches put the start before the dash.
      if (isRTL_) {
        timeLabel_->setText(platform::base::format(
            "%@ - %@", util.stringFromDate(programData_->startDate(), false, Util::hourWithMinuteFormat()),
            util.stringFromDate(programData_->endDate(), false, Util::hourWithMinuteFormat())));
      } else {
        timeLabel_->setText(platform::base::format("%@ - %@", viewModel->startTime(), viewModel->endTime()));
      }
    }
  }
  p_addViewsConstraints();
}

void KLProgramImageWithTimeView::p_addViewsConstraints() {
  // A new set replaces the one before, so repeated data never piles up
  // constraints that fight each other.
  removeConstraints(constraints_);
  timeImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  timeLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  using A = ui::LayoutAttribute;
  using R = ui::LayoutRelation;
  const double curve = KLTimeRibbon::curveWidth();
  // A null second item stands for this view. The label starts one curve width in and the ribbon
  // starts one curve width before the label, on a phone 60 - 60 = 0, so the ribbon spans the full
  // width.
  constraints_ = {
      ui::LayoutConstraint::constraintWithItem(timeLabel_, A::leading, R::equal, nullptr, A::leading, 1, curve),
      ui::LayoutConstraint::constraintWithItem(timeLabel_, A::trailing, R::equal, nullptr, A::trailing, 1, -10),
      ui::LayoutConstraint::constraintWithItem(timeLabel_, A::centerY, R::equal, timeImageView_, A::centerY, 1, 0),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::trailing, R::equal, nullptr, A::trailing, 1, 0),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::leading, R::equal, timeLabel_, A::leading, 1, -curve),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::top, R::equal, nullptr, A::top, 1, 0),
  };
  addConstraints(constraints_);
  // Forces the pass now, so the frames are already right when addImage or setProgramData returns.
  // constraints_ has to be filled before this, because layoutSubviews leaves early while it is
  // empty.
  setNeedsLayout();
  layoutIfNeeded();
}

void KLProgramImageWithTimeView::layoutSubviews() {
  // The base class goes first, so the frames set below are the ones that remain.
  View::layoutSubviews();
  // The picture follows the view's size: cells make the view before they
  // know theirs.
  const ui::Size size = bounds().size;
  // The clamp keeps the height from going negative while the view is still lower than the ribbon,
  // for instance with an empty frame.
  imageView_->setFrame({0, 0, size.width, withOffset_ ? std::max(0.0, size.height - KLTimeRibbon::kHeight) : size.height});
  if (constraints_.empty()) return;
  // What the constraints say: the ribbon across the whole top, the label on
  // it between the curve and 10 points from the trailing edge.
  const double width = bounds().size.width;
  const double curve = KLTimeRibbon::curveWidth();
  timeImageView_->setFrame({0, 0, width, KLTimeRibbon::kHeight});
  const double labelWidth = std::max(0.0, width - curve - 10);
  // On a phone 200 wide the label gets 200 - 60 - 10 = 130 points: from 60 to 190 left to right,
  // from 10 to 140 right to left. The 60 points of the curve stay free on the leading side either
  // way.
  timeLabel_->setFrame({isRTL_ ? 10 : curve, 0, labelWidth, KLTimeRibbon::kHeight});
}

}  // namespace lumidor
