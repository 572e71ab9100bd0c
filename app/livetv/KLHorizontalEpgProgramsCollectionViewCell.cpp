/*
 * Builds a guide cell's views in code, fills them from one programme at a time and places them by
 * hand. Construction attaches the long press, creates the views and then styles them; after that
 * setProgram may run again whenever the cell is reused, and layoutSubviews turns the cell's size
 * and the hidden leading width into frames. The programme's id is the link between filling and
 * pressing: setProgram stores or clears it, and the long press posts it only when there is one.
 */
#include "livetv/KLHorizontalEpgProgramsCollectionViewCell.h"

#include <algorithm>

#include "channeldata/ProgramViewModel.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "details/KLCapabilitiesView.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/components/AlignedImageView.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ProgressView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;

namespace {
// In points, after the 8-point margin on both sides: a title needs at least 40 points of visible
// cell (40 - 16 = 24).
constexpr double kNarrowestTitle = 24;
}  // namespace
using platform::base::Date;
using platform::foundation::Calendar;

KLHorizontalEpgProgramsCollectionViewCell::KLHorizontalEpgProgramsCollectionViewCell()
    : KLHorizontalEpgProgramsCollectionViewCell(ui::Rect()) {}

// The order matters: awakeFromNib dereferences the views that buildViews creates, and nothing else
// creates them. Called from a constructor, it runs this class's version even for a subclass.
KLHorizontalEpgProgramsCollectionViewCell::KLHorizontalEpgProgramsCollectionViewCell(ui::Rect frame)
    : CollectionViewCell(frame) {
  setup();
  buildViews();
  awakeFromNib();
}

// The recognizer's callback captures a raw this, so it is detached before the cell goes away.
KLHorizontalEpgProgramsCollectionViewCell::~KLHorizontalEpgProgramsCollectionViewCell() {
  if (longPressGestureRecognizer_) removeGestureRecognizer(longPressGestureRecognizer_);
  longPressGestureRecognizer_.reset();
}

void KLHorizontalEpgProgramsCollectionViewCell::setup() {
  longPressGestureRecognizer_ = std::make_shared<ui::LongPressGestureRecognizer>(
      this, [this](ui::GestureRecognizer& recognizer) { longPressEvent(recognizer); });
  addGestureRecognizer(longPressGestureRecognizer_);
}

void KLHorizontalEpgProgramsCollectionViewCell::buildViews() {
  // The cell's layout (its nib's role): the cover over the whole cell, the
  // title strip along the bottom with the title in it, the progress bar
  // under the strip, separators on the left, top and bottom edges.
  backgroundImageView = std::make_shared<platform::components::AlignedImageView>();
  contentView()->addSubview(backgroundImageView);
  titleTransparentView = std::make_shared<ui::View>();
  // Added before the label, so the strip lies behind the title and not over it.
  contentView()->addSubview(titleTransparentView);
  titleLabel = std::make_shared<ui::Label>();
  contentView()->addSubview(titleLabel);
  progressView = std::make_shared<ui::ProgressView>();
  contentView()->addSubview(progressView);
  capabilitiesView = KLCapabilitiesView::fromCellLayout();
  contentView()->addSubview(capabilitiesView);
  leftSeparatorView = std::make_shared<ui::View>();
  topSeparatorView = std::make_shared<ui::View>();
  bottomSeparatorView = std::make_shared<ui::View>();
  for (const auto& separator : {leftSeparatorView, topSeparatorView, bottomSeparatorView})
    contentView()->addSubview(separator);
}

void KLHorizontalEpgProgramsCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  contentView()->setFrame(bounds());
  contentView()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  setClipsToBounds(true);
  titleTransparentView->setBackgroundColor(theme.colorBackgroundTransparentLight());
  titleLabel->setFont(theme.fontWithFontSize(2, 0));
  titleLabel->setTextAlignment(ui::TextAlignment::natural);
  titleLabel->setTextColor(theme.colorText());
  progressView->setTrackTintColor(ui::Color::clearColor());
  progressView->setProgressTintColor(ui::Color::redColor());
  // A starting value only: setProgram either sets the real progress or hides the bar.
  progressView->setProgress(0.5);
  // Right to left the day runs from the right: so does the bar.
  if (pavkit::Pavkit::isRTL()) progressView->setTransform(ui::AffineTransform::makeScale(-1, 1));
  for (const auto& separator : {leftSeparatorView, topSeparatorView, bottomSeparatorView})
    separator->setBackgroundColor(theme.colorEpgTimeframeBorderDark());
  backgroundImageView->setContentMode(ui::ContentMode::scaleAspectFill);
  backgroundImageView->setBackgroundColor(ui::Color::colorWithWhite(0, 0.5));
  backgroundImageView->setClipsToBounds(true);
  backgroundImageView->setEnableScaleUp(false);
  backgroundImageView->setEnableScaleDown(true);
  backgroundImageView->setAlignLeft(true);
}

// Example, a cell 200 by 80 with 50 hidden: the strip is 30 high, the cover takes the upper 50,
// and the title starts at x = 58 and is 134 wide. Right to left the hidden part is on the right,
// so the same title starts at x = 8 and ends at 142.
void KLHorizontalEpgProgramsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const bool rtl = pavkit::Pavkit::isRTL();
  // A cell lower than 30 points is all strip, and the cover gets height 0 rather than a negative
  // one.
  const double strip = std::min(size.height, 30.0);
  // The width is stored as given, so it is limited here: a value past the cell's width leaves a
  // title of width 0, which is then hidden.
  const double hidden = std::clamp(hiddenLeadingWidth_, 0.0, size.width);
  backgroundImageView->setFrame({0, 0, size.width, size.height - strip});
  titleTransparentView->setFrame({0, size.height - strip, size.width, strip});
  // The title stands in the strip, from the first point of the cell shown.
  const double titleWidth = std::max(0.0, size.width - hidden - 16);
  titleLabel->setFrame({rtl ? 8 : hidden + 8, size.height - strip, titleWidth, strip});
  // Too narrow for a letter and its ellipsis the title would read "." or
  // "…": such a short programme shows none.
  titleLabel->setHidden(titleWidth < kNarrowestTitle);
  // Ends one point above the cell's bottom, leaving that point to the bottom separator.
  progressView->setFrame({0, size.height - 3, size.width, 2});
  // The marks stand above the title, at its leading end.
  ui::Rect marks = capabilitiesView->frame();
  // Only the origin changes; the marks keep the size they already have. Right to left their own
  // width is subtracted too, since x is the left edge.
  marks.origin = {rtl ? size.width - hidden - 8 - marks.size.width : hidden + 8, size.height > 60 ? 8.0 : 4.0};
  capabilitiesView->setFrame(marks);
  leftSeparatorView->setFrame({0, 0, 1, size.height});
  topSeparatorView->setFrame({0, 0, size.width, 1});
  bottomSeparatorView->setFrame({0, size.height - 1, size.width, 1});
}

// An unchanged width returns early, so repeated calls while scrolling cost no layout; a new one
// takes effect at the next layout pass.
void KLHorizontalEpgProgramsCollectionViewCell::setHiddenLeadingWidth(double width) {
  if (width == hiddenLeadingWidth_) return;
  hiddenLeadingWidth_ = width;
  setNeedsLayout();
}

bool KLHorizontalEpgProgramsCollectionViewCell::belongsToSelectedHour(Date start, Date end, Date selectedTime) {
  const Calendar calendar = Calendar::current();
  if (!calendar.isDateInToday(start)) return false;
  const long startHour = calendar.component(Calendar::Unit::hour, start);
  const long endHour = calendar.component(Calendar::Unit::hour, end);
  const long selectedHour = calendar.component(Calendar::Unit::hour, selectedTime);
  // No look at the end here: 20:00 to 20:10 still belongs when 20:30 is selected.
  if (startHour == selectedHour) return true;
  // The last test compares full times, not hours. With 20:00 selected, 19:30 to 20:00 has end hour
  // 20 but is left out, as it ends just then; 19:30 to 20:15 belongs.
  return startHour < selectedHour && endHour >= selectedHour && end > selectedTime;
}

// Cells are reused, so what an earlier programme showed or hid must be set again here.
void KLHorizontalEpgProgramsCollectionViewCell::setProgram(const std::shared_ptr<KLProgram>& program,
                                                           std::optional<Date> selectedTime, bool isLastSection) {
  auto& theme = KLThemeManager::sharedInstance();
  // The option 2 branch below relies on this to bring back a strip hidden by an earlier programme.
  titleTransparentView->setHidden(!program);
  if (!program) {
    // A null id makes longPressEvent ignore presses on an empty row.
    programId_ = Any();
    backgroundImageView->setImage(nullptr);
    backgroundImageView->setHidden(true);
    titleLabel->setText("");
    progressView->setHidden(true);
    // A reused cell on an empty row shows no programme's marks.
    capabilitiesView->loadCapabilitiesForProgram(nullptr);
    return;
  }
  programId_ = program->id();
  auto model = ProgramViewModel::initWithProgram(program);
  titleLabel->setText(model->title());
  const Date now = platform::base::Clock::currentDate();
  titleLabel->setTextColor(program->endDate() < now ? theme.colorTextDisabled() : theme.colorText());
  if (program->isCurrent()) {
    progressView->setHidden(false);
    progressView->setProgress(program->currentProgress());
  } else {
    progressView->setHidden(true);
  }
  const std::int64_t option = theme.epgImagesOption();
  // Without a selected time no programme counts as in the selected hour.
  const bool selectedHour =
      selectedTime && belongsToSelectedHour(program->startDate(), program->endDate(), *selectedTime);
  if (selectedHour) {
    titleTransparentView->setHidden(false);
    backgroundImageView->setHidden(false);
    // Option 1 shows covers in the selected hour only, option 2 on every programme, and other
    // values on none. Where there is no cover the strip is hidden too, and the title stands on the
    // plain cell.
    if (option == 1 || option == 2) {
      KLImageHelper::loadImage(model->coverUrl(), backgroundImageView, KLImageHelper::kDefaultImageProgram);
    } else {
      titleTransparentView->setHidden(true);
      backgroundImageView->setHidden(true);
    }
  } else if (option == 2) {
    KLImageHelper::loadImage(model->coverUrl(), backgroundImageView, KLImageHelper::kDefaultImageProgram);
    backgroundImageView->setHidden(false);
  } else {
    titleTransparentView->setHidden(true);
    backgroundImageView->setHidden(true);
  }
  bottomSeparatorView->setHidden(!isLastSection);
  capabilitiesView->loadCapabilitiesForProgram(program);
}

void KLHorizontalEpgProgramsCollectionViewCell::longPressEvent(ui::GestureRecognizer& recognizer) {
  // The recognizer reports further states as the press goes on; acting on began alone posts one
  // event per press.
  if (recognizer.state() != ui::GestureRecognizerState::began) return;
  if (programId_.isNull()) return;
  KLEventManager::postEvent(KLEventEpgCellViewProgramLongPressed, platform::base::Dictionary{{"programId", programId_}});
}

}  // namespace lumidor
