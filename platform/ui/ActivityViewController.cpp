/*
 * Builds a share sheet, offers its destinations and reports how it ended. The list from
 * destinations() is laid out by boxFor and turned into tiles once, in loadView, so a type excluded
 * after that keeps its tile but is still refused when picked. A tile, Cancel, a tap outside and
 * Escape all lead to completeWithActivityType, which runs a matching application activity,
 * dismisses the sheet and then calls the completion handler. The key-value settings are guarded by
 * mutex_; the rest of the state takes no lock.
 */
#include "platform/ui/ActivityViewController.h"

#include <algorithm>
#include <utility>

#include "platform/base/SystemLog.h"
#include "platform/ui/Activity.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// The platform's own destinations, in the order its sheet offers them, each
// with its tile's colour.
struct OwnDestination {
  const char* type;
  const char* title;
  Color colour;
};
// The order here is the order of the tiles. loadView also searches this table by type to find a
// tile's colour.
const OwnDestination kOwnDestinations[] = {
    {ActivityTypeMessage, "Message", {0.2, 0.78, 0.35, 1}},
    {ActivityTypeMail, "Mail", {0.2, 0.5, 0.95, 1}},
    {ActivityTypeCopyToPasteboard, "Copy", {0.55, 0.56, 0.6, 1}},
    {ActivityTypePostToTwitter, "Twitter", {0.11, 0.63, 0.95, 1}},
    {ActivityTypePostToFacebook, "Facebook", {0.23, 0.35, 0.6, 1}},
};
const Color kApplicationTile{0.35, 0.35, 0.42, 1};

// The sheet's measures: tiles of an icon over its title, in rows.
constexpr double kTileWidth = 76;
constexpr double kTileHeight = 84;
constexpr double kIconSize = 52;
constexpr double kHeadingHeight = 36;
constexpr double kCancelHeight = 52;
constexpr double kGap = 8;
constexpr double kMostWidth = 400;

FontPtr sheetBoldFont(double size) { return std::make_shared<Font>("OpenSans-Bold", size, false); }

std::shared_ptr<Label> label(const std::string& text, FontPtr font, const Color& colour) {
  auto shown = std::make_shared<Label>();
  shown->setText(text);
  shown->setFont(std::move(font));
  shown->setTextColor(colour);
  shown->setTextAlignment(TextAlignment::center);
  return shown;
}

// The size of the box of `count` tiles at most `width` wide: its tiles'
// columns and rows, with the heading above and (on a phone) Cancel apart.
struct BoxLayout {
  std::size_t columns = 1;
  std::size_t rows = 1;
  double width = 0;
  double tilesHeight = 0;
};

// Fits as many whole tiles across as the width allows and rounds the rows up. At 400 wide, (400 -
// 16) / 76 gives 5 columns, so 5 tiles take one row of 84 and 6 take two, 168 in all. Both counts
// are at least 1: loadView divides by the columns, and an empty list still gets a row's height.
BoxLayout boxFor(std::size_t count, double width) {
  BoxLayout box;
  box.width = width;
  box.columns = std::max<std::size_t>(1, static_cast<std::size_t>((width - 2 * kGap) / kTileWidth));
  box.rows = std::max<std::size_t>(1, (count + box.columns - 1) / box.columns);
  box.tilesHeight = static_cast<double>(box.rows) * kTileHeight;
  return box;
}

}  // namespace

std::shared_ptr<ActivityViewController> ActivityViewController::initWithActivityItems(
    std::vector<Item> activityItems, std::vector<std::shared_ptr<Activity>> applicationActivities) {
  // The constructor is private, so make_shared can't reach it. The controller must still be owned
  // by a shared_ptr, as loadView and completeWithActivityType call shared_from_this().
  std::shared_ptr<ActivityViewController> controller(
      new ActivityViewController(std::move(activityItems), std::move(applicationActivities)));
  // A sheet on a phone, a popover on a tablet.
  bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad;
  controller->setModalPresentationStyle(pad ? ModalPresentationStyle::popover : ModalPresentationStyle::overFullScreen);
  if (pad) {
    const BoxLayout box = boxFor(controller->destinations().size(), kMostWidth);
    // The same sum as the root view's height in a popover: 36 + 84 + 8 + 52 = 180 for one row of
    // tiles. Change the two together.
    controller->setPreferredContentSize(Size(kMostWidth, kHeadingHeight + box.tilesHeight + kGap + kCancelHeight));
  }
  return controller;
}

// Works the list out afresh on each call from the current exclusions. Null activities are skipped,
// and an activity without a title shows its type instead. Types are not made unique: an activity
// that shares a platform type is listed beside the platform's own entry.
std::vector<ActivityViewController::Destination> ActivityViewController::destinations() const {
  std::vector<Destination> offered;
  auto excluded = [this](const ActivityType& type) {
    return std::find(excludedActivityTypes_.begin(), excludedActivityTypes_.end(), type) != excludedActivityTypes_.end();
  };
  for (const auto& own : kOwnDestinations) {
    if (!excluded(own.type)) offered.push_back({own.type, own.title});
  }
  for (const auto& activity : applicationActivities_) {
    if (activity && !excluded(activity->activityType())) {
      offered.push_back({activity->activityType(), activity->activityTitle().value_or(activity->activityType())});
    }
  }
  return offered;
}

void ActivityViewController::loadView() {
  const Rect screen = Screen::mainScreen().bounds();
  const bool popover = modalPresentationStyle() == ModalPresentationStyle::popover;
  const auto offered = destinations();
  // A phone narrower than 416 points gets its own width less a gap on each side; a wider one gets
  // a sheet of 400.
  const double width = popover ? kMostWidth : std::min(kMostWidth, screen.width() - 2 * kGap);
  const BoxLayout layout = boxFor(offered.size(), width);
  // Leaves Cancel out, because on a phone it stands apart from the box; a popover adds its height
  // to the root view below.
  const double boxHeight = kHeadingHeight + layout.tilesHeight + kGap;

  auto root = std::make_shared<View>(popover ? Rect(0, 0, width, boxHeight + kCancelHeight) : screen);
  setView(root);
  // The controller owns the view, whose controls hold these handlers, so a strong pointer here
  // would form a cycle and neither would be freed.
  std::weak_ptr<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  auto cancel = [weak](Control&, const Event*) {
    if (auto self = weak.lock()) self->completeWithActivityType(std::nullopt, false);
  };

  // On a phone: the dimmed screen, which a tap closes the sheet from; the
  // box and Cancel at the bottom, in the middle.
  std::shared_ptr<View> box = root;
  double cancelY = boxHeight;
  const Color light = Color::colorWithWhite(0.97, 1);
  if (!popover) {
    auto backdrop = std::make_shared<Control>(root->bounds());
    backdrop->setBackgroundColor(Color::colorWithWhite(0, 0.3));
    backdrop->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    backdrop->setAccessibilityLabel("share sheet backdrop");
    backdrop->addTarget(this, cancel, ControlEventTouchUpInside);
    // Added before the box and Cancel, so that both lie over it and it takes only the taps that
    // miss them.
    root->addSubview(backdrop);
    const double x = (root->bounds().width() - width) / 2;
    // Counted up from the bottom: gap, Cancel, gap, box. On a 320 by 568 screen five destinations
    // take two rows, so the box is 36 + 168 + 8 = 212 high and starts at 568 - 68 - 212 = 288. It
    // ends at 500, and Cancel runs from 508 to 560.
    const double top = root->bounds().height() - kGap - kCancelHeight - kGap - boxHeight;
    box = std::make_shared<View>(Rect(x, top, width, boxHeight));
    box->setBackgroundColor(light);
    box->layer()->setCornerRadius(13);
    box->setClipsToBounds(true);
    // With only the bottom margin fixed, the box stays at the foot of the screen and in the middle
    // when the root view changes size.
    box->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                             AutoresizingFlexibleTopMargin);
    root->addSubview(box);
    cancelY = top + boxHeight + kGap;
  }
  box->setAccessibilityLabel("share sheet");
  auto heading = label("Share", sheetBoldFont(13), Color::grayColor());
  heading->setFrame(Rect(0, 0, width, kHeadingHeight));
  box->addSubview(heading);

  // The tiles, row by row, each row centred.
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const std::size_t row = i / layout.columns, column = i % layout.columns;
    // The last row may be short and is centred by its own count. With 3 columns in a width of 304,
    // five tiles leave 2 for the second row, which starts at (304 - 152) / 2 = 76.
    const std::size_t inRow = std::min(layout.columns, offered.size() - row * layout.columns);
    const double left = (width - static_cast<double>(inRow) * kTileWidth) / 2;
    auto tile = std::make_shared<Control>(Rect(left + static_cast<double>(column) * kTileWidth,
                                               kHeadingHeight + static_cast<double>(row) * kTileHeight, kTileWidth,
                                               kTileHeight));
    tile->setAccessibilityLabel(offered[i].title);
    Color colour = kApplicationTile;
    // An application activity that uses one of the platform's types gets that type's colour; the
    // others keep kApplicationTile.
    for (const auto& own : kOwnDestinations) {
      if (offered[i].type == own.type) colour = own.colour;
    }
    auto icon = std::make_shared<View>(Rect((kTileWidth - kIconSize) / 2, 4, kIconSize, kIconSize));
    icon->setBackgroundColor(colour);
    icon->layer()->setCornerRadius(12);
    // Lets the touch through to the tile, the control that carries the action; the initial inside
    // the icon is covered by this too.
    icon->setUserInteractionEnabled(false);
    auto initial = label(offered[i].title.substr(0, 1), sheetBoldFont(24), Color::whiteColor());
    initial->setFrame(icon->bounds());
    icon->addSubview(initial);
    tile->addSubview(icon);
    auto title = label(offered[i].title, Font::systemFontOfSize(12), Color::darkGrayColor());
    // The icon ends at 56, so the title starts at 60 and is 84 - 12 - 52 = 20 high, which leaves 4
    // points under it.
    title->setFrame(Rect(0, 8 + kIconSize, kTileWidth, kTileHeight - 12 - kIconSize));
    title->setUserInteractionEnabled(false);
    tile->addSubview(title);
    // A copy for the handler to keep, since the list of destinations is gone once loadView
    // returns.
    const ActivityType type = offered[i].type;
    tile->addTarget(
        this,
        [weak, type](Control&, const Event*) {
          auto self = weak.lock();
          if (!self) return;
          base::SystemLog::write("Share sheet: " + type + " chosen");
          self->completeWithActivityType(type, true);
        },
        ControlEventTouchUpInside);
    box->addSubview(tile);
  }

  // Cancel: its own box under the tiles on a phone, the box's last row in a popover.
  auto cancelButton = std::make_shared<Control>(
      Rect(popover ? 0 : box->frame().minX(), cancelY, width, kCancelHeight));
  cancelButton->setAccessibilityLabel("Cancel");
  if (!popover) {
    cancelButton->setBackgroundColor(light);
    cancelButton->layer()->setCornerRadius(13);
    cancelButton->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                                      AutoresizingFlexibleTopMargin);
  } else {
    // A hairline along the top edge parts Cancel from the tiles, as both share one box in a
    // popover.
    auto line = std::make_shared<View>(Rect(0, 0, width, 0.5));
    line->setBackgroundColor(Color::colorWithWhite(0.78, 1));
    cancelButton->addSubview(line);
  }
  auto cancelTitle = label("Cancel", sheetBoldFont(17), cancelButton->tintColor());
  cancelTitle->setFrame(cancelButton->bounds());
  cancelTitle->setUserInteractionEnabled(false);
  cancelButton->addSubview(cancelTitle);
  cancelButton->addTarget(this, cancel, ControlEventTouchUpInside);
  // Goes into the root and not the box: on a phone the box clips its contents and ends above
  // Cancel.
  root->addSubview(cancelButton);
}

void ActivityViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // A popover covers only its box: a clear view under it, over the whole
  // window, takes the tap outside it, which closes the sheet.
  auto shown = viewIfLoaded();
  auto window = shown ? shown->window() : nullptr;
  // The window is known only once the view is on screen, hence the work here and not in loadView.
  // The test of outside_ keeps a repeated appearance from adding a second view.
  if (!window || modalPresentationStyle() != ModalPresentationStyle::popover || outside_) return;
  auto outside = std::make_shared<Control>(window->bounds());
  outside->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  outside->setAccessibilityLabel("share sheet backdrop");
  std::weak_ptr<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  outside->addTarget(
      this,
      [weak](Control&, const Event*) {
        if (auto self = weak.lock()) self->completeWithActivityType(std::nullopt, false);
      },
      ControlEventTouchUpInside);
  // Placed under the sheet, so that taps on the tiles and Cancel still reach them.
  window->insertSubviewBelowSubview(outside, shown);
  outside_ = outside;
}

void ActivityViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // The window holds this view too, so it would go on taking every tap after the sheet had gone
  // unless it is removed. Clearing outside_ as well lets a later appearance add a new one.
  if (auto outside = std::exchange(outside_, nullptr)) outside->removeFromSuperview();
}

bool ActivityViewController::accessibilityPerformEscape() {
  // Gives false, and does nothing, while the sheet is still coming or going, so a repeated Escape
  // can't complete it twice.
  return !isBeingPresented() && !isBeingDismissed() && completeWithActivityType(std::nullopt, false);
}

bool ActivityViewController::completeWithActivityType(const std::optional<ActivityType>& activityType,
                                                      bool completed) {
  // An excluded type is refused whether or not it is completed, with the sheet left up and no
  // handler called. Closing without a type always passes this test.
  if (activityType && std::find(excludedActivityTypes_.begin(), excludedActivityTypes_.end(), *activityType) !=
                          excludedActivityTypes_.end()) {
    return false;
  }
  // The platform's own types match no activity unless the application supplies one, so for them
  // the items are not asked for here. Only the first activity of the type runs, and it must be
  // prepared before it is performed; both happen before the dismissal starts.
  if (activityType && completed) {
    for (auto& activity : applicationActivities_) {
      if (activity && activity->activityType() == *activityType) {
        activity->prepareWithActivityItems(itemsForActivityType(*activityType));
        activity->performActivity();
        break;
      }
    }
  }
  // Keeps the controller alive until the dismissal calls back, even if its presenter lets go of
  // it.
  auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
  dismissViewControllerAnimated(false, [self, activityType, completed] {
    // The handler is read only now, so one set or cleared during the dismissal counts. Calling a
    // copy lets the handler replace itself while it runs. The returned items are always empty and
    // the error null.
    if (auto handler = self->completionHandler_) handler(activityType, completed, {}, nullptr);
  });
  return true;
}

void ActivityViewController::setValue(base::Any value, const std::string& forKey) {
  std::lock_guard lock(mutex_);
  values_[forKey] = std::move(value);
}

base::Any ActivityViewController::valueForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // The pointer leads into values_, so the value is copied out while the lock is still held.
  if (const base::Any* value = values_.find(key)) return *value;
  return {};
}

std::vector<base::Any> ActivityViewController::placeholderItems() {
  std::vector<base::Any> items;
  for (const Item& item : activityItems_) {
    if (const auto* source = std::get_if<std::shared_ptr<ActivityItemSource>>(&item)) {
      // A null source adds nothing, so the result can be shorter than activityItems_ and its
      // indices need not match. A plain null value, unlike in itemsForActivityType, is kept.
      if (*source) items.push_back((*source)->activityViewControllerPlaceholderItem(*this));
    } else {
      items.push_back(std::get<base::Any>(item));
    }
  }
  return items;
}

std::vector<base::Any> ActivityViewController::itemsForActivityType(const ActivityType& activityType) {
  std::vector<base::Any> items;
  for (const Item& item : activityItems_) {
    base::Any value;
    if (const auto* source = std::get_if<std::shared_ptr<ActivityItemSource>>(&item)) {
      // The source runs without our lock: it may set values on us.
      if (*source) value = (*source)->activityViewController(*this, activityType);
    } else {
      value = std::get<base::Any>(item);
    }
    // Drops null plain values as well as sources that gave nothing, so an activity is never handed
    // a null item.
    if (!value.isNull()) items.push_back(std::move(value));
  }
  return items;
}

}  // namespace platform::ui
