/*
 * Shows the current time, the short date and an optional search button, all laid out by hand. The
 * constructor runs setup, which loads the content tree, receives its parts through connectOutlet
 * and reads the view mode from the theme. awakeFromNib then styles the parts and starts a
 * repeating timer, and each tick calls updateDate to rewrite the labels. layoutSubviews places
 * everything left to right and mirrors each frame for right-to-left languages. A tap on the button
 * goes through searchContent to a weakly held delegate.
 */
#include "shell/controls/KLDateWithSearchView.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {

constexpr const char* kDateWithSearchNibName = "KLDateWithSearchView";

// The nib's content: the clock's three labels, the separator and the search
// button in a clear root view; KLDateWithSearchView places them.
std::vector<std::shared_ptr<ui::View>> buildNib(ui::NibOwner* owner) {
  // This size is only a start: setup stretches the root to the view's bounds, and layoutSubviews
  // does so again on each pass.
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, KLDateWithSearchView::clockWithSearchWidth(), 80));
  root->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  auto hour = std::make_shared<ui::Label>();
  auto minute = std::make_shared<ui::Label>();
  auto date = std::make_shared<ui::Label>();
  auto separator = std::make_shared<ui::View>();
  separator->setBackgroundColor(ui::Color::colorWithWhite(1, 0.3));
  auto search = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{hour, minute, date, separator, search}) {
    root->addSubview(view);
  }
  // The names must match those tested in connectOutlet; a name unknown there is passed on to
  // NibOwner and sets no field here.
  if (owner) {
    owner->connectOutlet("view", root);
    owner->connectOutlet("hourLabel", hour);
    owner->connectOutlet("minuteLabel", minute);
    owner->connectOutlet("dateLabel", date);
    owner->connectOutlet("separatorView", separator);
    owner->connectOutlet("searchButton", search);
  }
  return {root};
}

// Mirrors a frame laid out left to right in a right-to-left layout.
ui::Rect flipped(ui::Rect frame, double width) {
  // In a bar 138 wide, an hour frame at x 0 and 40 wide moves to 138 - 0 - 40 = 98, against the
  // right edge.
  if (Pavkit::isRTL()) frame.origin.x = width - frame.origin.x - frame.size.width;
  return frame;
}

}  // namespace

// Both names share one builder, as the phone and tablet layouts differ only in the numbers worked
// out in code.
void KLDateWithSearchView::registerNibs() {
  ui::NibRegistry::registerNib(kDateWithSearchNibName, buildNib);
  ui::NibRegistry::registerNib(std::string(kDateWithSearchNibName) + "~iPhone", buildNib);
}

double KLDateWithSearchView::clockWidth() { return Pavkit::isPad() ? 120 : 84; }

// Gives 120 + 80 = 200 on a tablet and 84 + 54 = 138 on a phone.
double KLDateWithSearchView::clockWithSearchWidth() { return clockWidth() + (Pavkit::isPad() ? 80 : 54); }

KLDateWithSearchView::KLDateWithSearchView() : KLDateWithSearchView(ui::Rect()) {}

KLDateWithSearchView::KLDateWithSearchView(ui::Rect frame) : View(frame) { setup(); }

KLDateWithSearchView::~KLDateWithSearchView() {
  // The timer repeats, so it is stopped together with the view instead of staying scheduled.
  if (dateTimer_) dateTimer_->invalidate();
  dateTimer_.reset();
}

void KLDateWithSearchView::setup() {
  // Testing the plain name is enough, because registerNibs adds both names together.
  if (!ui::NibRegistry::hasNib(kDateWithSearchNibName)) registerNibs();
  std::string name = kDateWithSearchNibName;
  if (Pavkit::isPhone()) name += "~iPhone";
  ui::NibRegistry::loadNibNamed(name, this);
  if (view_) {
    view_->setFrame(bounds());
    addSubview(view_);
  }
  setBackgroundColor(ui::Color::clearColor());
  // Any option other than 0 turns the search button on. The option is read only here, so a later
  // change does not reach a view that is already set up.
  viewMode_ = KLThemeManager::sharedInstance().searchDisplayOption() != 0 ? kViewModeClockWithSearch : kViewModeClock;
}

// A part of the wrong type casts to null and leaves its field empty, which is why the code using
// these fields tests them first.
void KLDateWithSearchView::connectOutlet(const std::string& name, const std::shared_ptr<ui::View>& view) {
  if (name == "view") {
    view_ = view;
  } else if (name == "hourLabel") {
    hourLabel_ = std::dynamic_pointer_cast<ui::Label>(view);
  } else if (name == "minuteLabel") {
    minuteLabel_ = std::dynamic_pointer_cast<ui::Label>(view);
  } else if (name == "dateLabel") {
    dateLabel_ = std::dynamic_pointer_cast<ui::Label>(view);
  } else if (name == "separatorView") {
    separatorView_ = view;
  } else if (name == "searchButton") {
    searchButton_ = std::dynamic_pointer_cast<ui::Button>(view);
    if (searchButton_) {
      searchButton_->addTarget(
          this, [this](ui::Control& sender, const ui::Event*) { searchContent(&sender); },
          ui::ControlEventTouchUpInside);
    }
  } else {
    NibOwner::connectOutlet(name, view);
  }
}

void KLDateWithSearchView::awakeFromNib() {
  View::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  if (view_) view_->setBackgroundColor(ui::Color::clearColor());
  const std::pair<std::shared_ptr<ui::Label>, std::uint64_t> labels[] = {
      {hourLabel_, 7}, {minuteLabel_, 3}, {dateLabel_, 1}};
  for (const auto& [label, size] : labels) {
    if (!label) continue;
    label->setTextColor(theme.colorText());
    label->setFont(theme.fontWithFontSize(size, 0));
    label->setTextAlignment(ui::TextAlignment::natural);
  }
  // The hour's text leans towards the minutes. In a right-to-left layout its frame is mirrored to
  // the other side of them, so the alignment has to swap too.
  if (hourLabel_) hourLabel_->setTextAlignment(Pavkit::isRTL() ? ui::TextAlignment::left : ui::TextAlignment::right);
  // Without a search button the clock shows nothing beside it.
  bool search = viewMode_ == kViewModeClockWithSearch;
  if (separatorView_) separatorView_->setHidden(!search);
  if (searchButton_) {
    searchButton_->setHidden(!search);
    if (search) {
      searchButton_->setImage(KLImageHelper::getImageForKey("searchIcon"), ui::ControlStateNormal);
      searchButton_->setBackgroundColor(theme.colorSearch());
      // The shadow falls outside the button's bounds, so clipping would cut it off.
      searchButton_->setClipsToBounds(false);
      auto layer = searchButton_->layer();
      // Uses the width the button has at this moment; layoutSubviews sets the radius again from
      // the final size.
      layer->setCornerRadius(searchButton_->frame().size.width / 2);
      layer->setShadowColor(ui::Color::blackColor());
      layer->setShadowOpacity(0.3);
      layer->setShadowRadius(20);
      layer->setShadowOffset(ui::Size(0, 0));
      searchButton_->setAccessibilityLabel("search button");
    }
  }
  // The weak pointer is empty while no shared_ptr owns the view, as during construction. No timer
  // starts then, and the labels are filled just once by the call below.
  std::weak_ptr<View> self = weak_from_this();
  if (auto strong = std::static_pointer_cast<KLDateWithSearchView>(self.lock())) {
    // Stops the timer of an earlier call, so waking twice does not leave two of them ticking.
    if (dateTimer_) dateTimer_->invalidate();
    dateTimer_ = platform::components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLDateWithSearchView>(
        1.0, strong, [](KLDateWithSearchView& view, platform::components::WeakTargetTimer&) { view.updateDate(); },
        {}, true);
  }
  // Fills the labels at once instead of leaving them blank until the first tick a second later.
  updateDate();
}

void KLDateWithSearchView::updateDate() {
  auto now = platform::base::Clock::currentDate();
  auto& util = Util::sharedUtil();
  // The 24-hour hour in every locale: "H" never carries an AM/PM part.
  if (hourLabel_) hourLabel_->setText(util.stringFromDate(now, false, "H"));
  // "mm" pads to two digits, so five past nine shows 9 beside 05.
  if (minuteLabel_) minuteLabel_->setText(platform::foundation::lowercase(util.stringFromDate(now, false, "mm")));
  if (dateLabel_) dateLabel_->setText(platform::foundation::capitalized(util.localizedShortDate(now)));
}

void KLDateWithSearchView::setShadow() {
  if (!view_) return;
  auto layer = view_->layer();
  layer->setShadowColor(ui::Color::blackColor());
  layer->setShadowOpacity(0.9);
  layer->setShadowRadius(5);
  layer->setShadowOffset(ui::Size(0, 0));
}

void KLDateWithSearchView::searchContent(const ui::Control*) {
  // With no delegate, or one already destroyed, the tap does nothing.
  if (auto delegate = delegate_.lock()) delegate->searchContent();
}

ui::Size KLDateWithSearchView::intrinsicContentSize() const {
  return {viewMode_ == kViewModeClockWithSearch ? clockWithSearchWidth() : clockWidth(), -1};
}

void KLDateWithSearchView::layoutSubviews() {
  View::layoutSubviews();
  const double width = bounds().size.width;
  const double height = bounds().size.height;
  if (view_) view_->setFrame(bounds());
  const bool pad = Pavkit::isPad();
  // In a bar narrower than the clock, the clock shrinks to the bar's width.
  const double clock = std::min(clockWidth(), width);
  // The hour takes the first half, right-aligned against the minutes and
  // the date, which sit one above the other beside it.
  const double split = std::round(clock * 0.48);
  const double gap = pad ? 4 : 3;
  const double margin = pad ? 8 : 4;  // from the separator or the bar's edge
  // On a phone with the full 84 clock, split is round(40.32) = 40, so the minutes and date start
  // at 43 and are 84 - 4 - 43 = 37 wide.
  const double right = split + gap;
  const double minuteHeight = pad ? 30 : 19;
  const double dateHeight = pad ? 19 : 12;
  // Centres the two lines as one block: on a phone 80 high, (80 - 19 - 12) / 2 = 24.5 rounds to
  // 25, so the minutes cover 25 to 44 and the date 44 to 56.
  const double top = std::round((height - minuteHeight - dateHeight) / 2);
  if (hourLabel_) hourLabel_->setFrame(flipped(ui::Rect(0, 0, split, height), width));
  if (minuteLabel_) minuteLabel_->setFrame(flipped(ui::Rect(right, top, clock - margin - right, minuteHeight), width));
  if (dateLabel_) dateLabel_->setFrame(flipped(ui::Rect(right, top + minuteHeight, clock - margin - right, dateHeight), width));
  if (separatorView_) {
    // Starts a fifth of the way down and covers three fifths of the height: in a height of 80,
    // from 16 to 64.
    separatorView_->setFrame(flipped(ui::Rect(clock, std::round(height * 0.2), 1, std::round(height * 0.6)), width));
  }
  if (searchButton_) {
    const double size = pad ? 50 : 34;
    // Centres the button in the space beside the clock: on a phone 138 wide, 84 + (138 - 84 - 34)
    // / 2 = 94. The lower limit of 0 keeps it from sliding back over the clock when that space is
    // too small.
    const double x = clock + std::max(0.0, std::round((width - clock - size) / 2));
    searchButton_->setFrame(flipped(ui::Rect(x, std::round((height - size) / 2), size, size), width));
    if (viewMode_ == kViewModeClockWithSearch) searchButton_->layer()->setCornerRadius(size / 2);
  }
}

}  // namespace lumidor
