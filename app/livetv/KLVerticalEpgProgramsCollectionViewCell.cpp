/*
 * Shows one programme of a guide column, or an empty filler when given none. The constructor
 * creates the subviews and styles them through awakeFromNib, setProgram fills them, and
 * layoutSubviews places them for the current size. The cell's height alone decides, through isBig,
 * between the tall look with a cover image and the plain row. programId_ carries the programme
 * from setProgram to longPressEvent, which posts it as an event.
 */
#include "livetv/KLVerticalEpgProgramsCollectionViewCell.h"

#include <algorithm>

#include "channeldata/ProgramViewModel.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "details/KLCapabilitiesView.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewLayout.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIColor+Pavkit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
using platform::base::Any;

KLVerticalEpgProgramsCollectionViewCell::KLVerticalEpgProgramsCollectionViewCell()
    : KLVerticalEpgProgramsCollectionViewCell(ui::Rect()) {}

KLVerticalEpgProgramsCollectionViewCell::KLVerticalEpgProgramsCollectionViewCell(ui::Rect frame)
    : CollectionViewCell(frame) {
  // The handler holds a bare pointer to the cell, so the recognizer must not outlive it as a
  // working part; the destructor takes it off.
  longPressGestureRecognizer_ = std::make_shared<ui::LongPressGestureRecognizer>(
      this, [this](ui::GestureRecognizer& recognizer) { longPressEvent(recognizer); });
  addGestureRecognizer(longPressGestureRecognizer_);
  // The cell's layout (its nib's role): the cover over the cell, the strip
  // with the time and the title, the progress under them, a line on top
  // and at the bottom.
  backgroundImageView = std::make_shared<ui::ImageView>();
  titleTransparentView = std::make_shared<ui::View>();
  timeLabel = std::make_shared<ui::Label>();
  titleLabel = std::make_shared<ui::Label>();
  progressView = std::make_shared<ui::ProgressView>();
  topSeparatorView = std::make_shared<ui::View>();
  bottomSeparatorView = std::make_shared<ui::View>();
  capabilitiesView = KLCapabilitiesView::fromCellLayout();
  // The order is the stacking order: the cover lies at the back, the strip over it, and the texts,
  // progress, marks and lines in front.
  for (const std::shared_ptr<ui::View>& view :
       {std::static_pointer_cast<ui::View>(backgroundImageView), titleTransparentView,
        std::static_pointer_cast<ui::View>(timeLabel), std::static_pointer_cast<ui::View>(titleLabel),
        std::static_pointer_cast<ui::View>(progressView), std::static_pointer_cast<ui::View>(capabilitiesView),
        topSeparatorView, bottomSeparatorView})
    contentView()->addSubview(view);
  // Called by hand once the subviews exist, because it uses them without checking. During
  // construction the call reaches this class's version.
  awakeFromNib();
}

KLVerticalEpgProgramsCollectionViewCell::~KLVerticalEpgProgramsCollectionViewCell() {
  if (longPressGestureRecognizer_) removeGestureRecognizer(longPressGestureRecognizer_);
}

void KLVerticalEpgProgramsCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  contentView()->setFrame(bounds());
  contentView()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView()->setClipsToBounds(true);
  // Has to be set before the top line and the highlighted text colours below, which copy it.
  selectedColor = pavkit::color::colorWithHexString("FF001A2D");
  backgroundImageView->setBackgroundColor(theme.colorBackgroundDefaultImage());
  backgroundImageView->setContentMode(ui::ContentMode::scaleAspectFill);
  backgroundImageView->setClipsToBounds(true);
  titleTransparentView->setBackgroundColor(theme.colorBackgroundTransparentLight());
  topSeparatorView->setBackgroundColor(selectedColor);
  // Invisible until setHighlighted raises it.
  topSeparatorView->setAlpha(0);
  bottomSeparatorView->setBackgroundColor(theme.colorSeparator());
  timeLabel->setFont(theme.fontWithFontSize(2, 4));
  timeLabel->setTextColor(theme.colorText());
  timeLabel->setHighlightedTextColor(selectedColor);
  timeLabel->setTextAlignment(ui::TextAlignment::natural);
  timeLabel->setAdjustsFontSizeToFitWidth(true);
  titleLabel->setFont(theme.fontWithFontSize(2, 0));
  titleLabel->setTextColor(theme.colorText());
  titleLabel->setHighlightedTextColor(selectedColor);
  titleLabel->setTextAlignment(ui::TextAlignment::natural);
  progressView->setTrackTintColor(ui::Color::clearColor());
  progressView->setProgressTintColor(theme.colorProgress());
  progressView->setProgress(0.5);
  // Right to left the time stands on the right: the bar fills from there.
  if (Pavkit::isRTL()) progressView->setTransform(ui::AffineTransform::makeScale(-1, 1));
}

// The height is cut to whole points before the comparison, so a fraction above the big height
// still counts as big. It must match exactly otherwise, so the result is only right once the cell
// has its final size.
bool KLVerticalEpgProgramsCollectionViewCell::isBig() const {
  return static_cast<long>(bounds().size.height) == KLVerticalEpgProgramsCollectionViewLayout::bigCellHeight(Pavkit::isPad());
}

void KLVerticalEpgProgramsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const bool big = isBig(), rtl = Pavkit::isRTL();
  // Cells lower than 40 points get a strip of their own height.
  const double labelHeight = 20, timeWidth = 50, stripHeight = std::min(size.height, 40.0);
  if (Pavkit::isPhone()) {
    // These values are distances from the cell's bottom edge to the view's bottom edge. A plain
    // row 40 points high gives (40 - 20) / 2 = 10, which centres the label.
    timeLabelBottomConstraint = big ? 5 : (size.height - labelHeight) / 2;
    titleLabelBottomConstraint = big ? 5 : (size.height - labelHeight) / 2;
    titleTransparentBottomConstraint = 0;
  } else {
    // A plain row 60 points high puts the strip 10 above the bottom and the labels 10 + (40 - 20)
    // / 2 = 20 above it, so both are centred.
    titleTransparentBottomConstraint = big ? 0 : (size.height - stripHeight) / 2;
    timeLabelBottomConstraint = titleTransparentBottomConstraint + (stripHeight - labelHeight) / 2;
    titleLabelBottomConstraint = timeLabelBottomConstraint;
  }
  backgroundImageView->setFrame({0, 0, size.width, size.height});
  titleTransparentView->setFrame({0, size.height - titleTransparentBottomConstraint - stripHeight, size.width, stripHeight});
  // The 16 points are 6 at each edge and 4 between the labels. At width 200 the title is 134 wide,
  // from 60 to 194, or from 6 to 140 right to left, where the time starts at 144. Very narrow
  // cells give a title of width 0, not a negative one.
  const double titleWidth = std::max(0.0, size.width - timeWidth - 16);
  timeLabel->setFrame({rtl ? size.width - 6 - timeWidth : 6, size.height - timeLabelBottomConstraint - labelHeight,
                       timeWidth, labelHeight});
  titleLabel->setFrame({rtl ? 6 : 10 + timeWidth, size.height - titleLabelBottomConstraint - labelHeight, titleWidth,
                        labelHeight});
  // Two points high and ending one above the bottom, so the bar rests on the separator line
  // without covering it.
  progressView->setFrame({0, size.height - 3, size.width, 2});
  ui::Rect marks = capabilitiesView->frame();
  // Only the origin is changed; the marks keep the size their view has.
  marks.origin = {rtl ? 6 : size.width - 6 - marks.size.width, 5};
  capabilitiesView->setFrame(marks);
  topSeparatorView->setFrame({0, 0, size.width, 1});
  bottomSeparatorView->setFrame({0, size.height - 1, size.width, 1});
}

// Both directions set each value outright, so a repeated call with the same state changes nothing.
void KLVerticalEpgProgramsCollectionViewCell::setHighlighted(bool highlighted) {
  CollectionViewCell::setHighlighted(highlighted);
  topSeparatorView->setAlpha(highlighted ? 1 : 0);
  bottomSeparatorView->setBackgroundColor(highlighted ? std::optional<ui::Color>(selectedColor)
                                                      : KLThemeManager::sharedInstance().colorSeparator());
  timeLabel->setHighlighted(highlighted);
  titleLabel->setHighlighted(highlighted);
}

// Cells are reused, so each branch sets visibility, progress and accessibility label again,
// leaving no trace of the programme shown before.
void KLVerticalEpgProgramsCollectionViewCell::setProgram(const std::shared_ptr<KLProgram>& program) {
  if (!program) {
    timeLabel->setText("");
    titleLabel->setText("");
    titleTransparentView->setHidden(true);
    backgroundImageView->setImage(nullptr);
    backgroundImageView->setHidden(true);
    progressView->setProgress(0);
    progressView->setHidden(true);
    // A null id is what keeps a long press on a filler from posting an event.
    programId_ = Any();
    setAccessibilityLabel("");
    capabilitiesView->loadCapabilitiesForProgram(nullptr);
    return;
  }
  titleTransparentView->setHidden(false);
  programId_ = program->id();
  auto model = ProgramViewModel::initWithProgram(program);
  timeLabel->setText(Util::sharedUtil().localizedTime(program->startDate()));
  titleLabel->setText(model->title());
  // Pending layout is applied before isBig reads the height that chooses between the two looks.
  layoutIfNeeded();
  if (isBig()) {
    titleTransparentView->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
    backgroundImageView->setHidden(false);
    KLImageHelper::loadImage(model->coverUrl(), backgroundImageView, KLImageHelper::kDefaultImageProgram);
  } else {
    // A plain row loads no cover: the image view is hidden and the strip made clear, since the
    // cell may have been a big one before.
    titleTransparentView->setBackgroundColor(ui::Color::clearColor());
    backgroundImageView->setHidden(true);
  }
  if (program->isCurrent()) {
    progressView->setHidden(false);
    progressView->setProgress(program->currentProgress());
    // The label is set only while the programme is on air and emptied otherwise, so it marks the
    // current cell.
    setAccessibilityLabel("epg currently playing item");
  } else {
    progressView->setHidden(true);
    setAccessibilityLabel("");
  }
  capabilitiesView->loadCapabilitiesForProgram(program);
}

void KLVerticalEpgProgramsCollectionViewCell::longPressEvent(ui::GestureRecognizer& recognizer) {
  // A long press reports several states as it goes on; acting only on its beginning posts one
  // event per press.
  if (recognizer.state() != ui::GestureRecognizerState::began) return;
  if (programId_.isNull()) return;
  KLEventManager::postEvent(KLEventEpgCellViewProgramLongPressed, platform::base::Dictionary{{"programId", programId_}});
}

}  // namespace lumidor
