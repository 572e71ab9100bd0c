/*
 * Builds and runs the main menu bar: an avatar button, a scrolling row of item views and a clock.
 * attachMenuItems() makes the entries, which report back through registerMenuItem(), addMenuItem()
 * and onMenuItemInit(); the last report builds the row, then selects and presents the first item.
 * layoutBar() computes the frames by hand from the constants of the constraints, so changing a
 * constraint takes effect at the next layout. The scroll callbacks keep the row resting on item
 * edges, and a tap goes through didSelectMenuItem() to the delegate.
 */
#include "shell/menu/KLMainMenuViewController.h"

#include <algorithm>
#include <cmath>

#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "shell/menu/KLChannelsMainMenuItemView.h"
#include "shell/menu/KLDashboardMainMenuItemView.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "shell/menu/KLDebugMainMenuItemView.h"
#include "shell/menu/KLEpgMainMenuItemView.h"
#include "core/KLImageHelper.h"
#include "shell/menu/KLMainMenuItem.h"
#include "shell/menu/KLMainMenuItemView.h"
#include "shell/menu/KLMyContentMainMenuItemView.h"
#include "shell/menu/KLMyTVMainMenuItemView.h"
#include "shell/menu/KLPromotionsMainMenuItemView.h"
#include "shell/menu/KLSettingsMainMenuItemView.h"
#include "shell/menu/KLSubscriptionsMainMenuItemView.h"
#include "shell/menu/KLVODBrowseMainMenuItemView.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

constexpr const char* kMainMenuNibName = "KLMainMenuViewController";
constexpr double kIphoneXInset = 40;

// The bar: avatar view with its round button, the row and the clock; the
// insets of the avatar and the clock as constraints of the root view, the
// clock's width as its own.
std::vector<std::shared_ptr<ui::View>> buildNib(ui::NibOwner* owner) {
  const double height = KLMainMenuViewController::menuBarHeight();
  const double width = ui::Screen::mainScreen().bounds().size.width;
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
  root->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  auto avatarView = std::make_shared<ui::View>(ui::Rect(0, 0, height, height));
  const double avatarSize = Pavkit::isPad() ? 50 : 34;
  // Centres the button in the square avatar view: (50 - 34) / 2 = 8 on a phone, (80 - 50) / 2 = 15
  // on a tablet.
  const double inset = std::round((height - avatarSize) / 2);
  auto avatarButton = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect(inset, inset, avatarSize, avatarSize));
  avatarView->addSubview(avatarButton);
  auto scrollView = std::make_shared<ui::ScrollView>(ui::Rect(height, 0, width - height, height));
  const double dateWidth = KLDateWithSearchView::clockWithSearchWidth();
  auto dateView = std::make_shared<KLDateWithSearchView>(ui::Rect(width - dateWidth, 0, dateWidth, height));
  root->addSubview(avatarView);
  root->addSubview(scrollView);
  root->addSubview(dateView);
  // The avatar and the clock must be the first items of these two constraints, because
  // findConstraint() compares the first item and attribute when the insets are read back.
  root->addConstraint(LayoutConstraint::constraintWithItem(avatarView, LayoutAttribute::leading, ui::LayoutRelation::equal,
                                                           root, LayoutAttribute::leading, 1, 0));
  root->addConstraint(LayoutConstraint::constraintWithItem(dateView, LayoutAttribute::trailing, ui::LayoutRelation::equal,
                                                           root, LayoutAttribute::trailing, 1, 0));
  dateView->addConstraint(LayoutConstraint::constraintWithItem(dateView, LayoutAttribute::width, ui::LayoutRelation::equal,
                                                               nullptr, LayoutAttribute::notAnAttribute, 1, dateWidth));
  // These names must match the ones connectOutlet() compares; "view" is not among them there and
  // goes on to the base class.
  if (owner) {
    owner->connectOutlet("view", root);
    owner->connectOutlet("avatarView", avatarView);
    owner->connectOutlet("avatarButton", avatarButton);
    owner->connectOutlet("menuItemsScrollView", scrollView);
    owner->connectOutlet("dateWithSearchView", dateView);
  }
  return {root};
}

// The constraint held by `holder` whose first item and attribute these are.
std::shared_ptr<LayoutConstraint> findConstraint(const ui::View& holder, const std::shared_ptr<ui::View>& item,
                                                 LayoutAttribute attribute) {
  for (const auto& constraint : holder.constraints()) {
    if (constraint->firstItem() == item && constraint->firstAttribute() == attribute) return constraint;
  }
  // Null is an expected result: callers then fall back to an inset of 0 or to the clock's
  // intrinsic width.
  return nullptr;
}

}  // namespace

double KLMainMenuViewController::menuBarHeight() { return Pavkit::isPad() ? 80 : 50; }

// The names are those used by KLMainMenuItem::isItemEnabled() and passed to makeView() when the
// row is built. A new item needs its class here and its switch there, under the same spelling, or
// it does not appear.
void KLMainMenuViewController::registerItemViewClasses() {
  ui::ClassRegistry::registerClass<KLDashboardMainMenuItemView>("KLDashboardMainMenuItemView");
  ui::ClassRegistry::registerClass<KLMyTVMainMenuItemView>("KLMyTVMainMenuItemView");
  ui::ClassRegistry::registerClass<KLChannelsMainMenuItemView>("KLChannelsMainMenuItemView");
  ui::ClassRegistry::registerClass<KLEpgMainMenuItemView>("KLEpgMainMenuItemView");
  ui::ClassRegistry::registerClass<KLVODBrowseMainMenuItemView>("KLVODBrowseMainMenuItemView");
  ui::ClassRegistry::registerClass<KLMyContentMainMenuItemView>("KLMyContentMainMenuItemView");
  ui::ClassRegistry::registerClass<KLPromotionsMainMenuItemView>("KLPromotionsMainMenuItemView");
  ui::ClassRegistry::registerClass<KLSubscriptionsMainMenuItemView>("KLSubscriptionsMainMenuItemView");
  ui::ClassRegistry::registerClass<KLSettingsMainMenuItemView>("KLSettingsMainMenuItemView");
  ui::ClassRegistry::registerClass<KLDebugMainMenuItemView>("KLDebugMainMenuItemView");
}

void KLMainMenuViewController::registerClass() {
  ui::ClassRegistry::registerClass<KLMainMenuViewController>("KLMainMenuViewController");
  registerNibs();
  registerItemViewClasses();
}

void KLMainMenuViewController::registerNibs() { ui::NibRegistry::registerNib(kMainMenuNibName, buildNib); }

KLMainMenuViewController::KLMainMenuViewController() : ViewController(std::string(kMainMenuNibName)) {
  // Lets a menu be made without a prior registerClass(). A nib already registered under this name
  // is kept, not replaced.
  if (!ui::NibRegistry::hasNib(kMainMenuNibName)) registerNibs();
  registerItemViewClasses();
}

// The listener is registered under this object's address, so it has to be removed before the
// address becomes invalid.
KLMainMenuViewController::~KLMainMenuViewController() { unregisterObservers(); }

void KLMainMenuViewController::connectOutlet(const std::string& name, const std::shared_ptr<ui::View>& view) {
  if (name == "avatarView") {
    avatarView_ = view;
  } else if (name == "avatarButton") {
    // The cast gives null when the nib holds another type of view, so later code tests the pointer
    // before using it.
    avatarButton_ = std::dynamic_pointer_cast<ui::Button>(view);
    if (avatarButton_) {
      avatarButton_->addTarget(
          this, [this](ui::Control& sender, const ui::Event*) { logoutUser(&sender); }, ui::ControlEventTouchUpInside);
    }
  } else if (name == "dateWithSearchView") {
    dateWithSearchView_ = std::dynamic_pointer_cast<KLDateWithSearchView>(view);
  } else if (name == "menuItemsScrollView") {
    menuItemsScrollView_ = std::dynamic_pointer_cast<ui::ScrollView>(view);
  } else {
    ViewController::connectOutlet(name, view);
  }
}

void KLMainMenuViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Starts the counts of registered and reported items from zero. Items therefore have to be
  // attached after the view has loaded: what they reported earlier would be dropped here.
  registeredMenuItems_.clear();
  initedMenuItems_.clear();
  availableMenuItemsSorted_.clear();
  availableMenuItems_.clear();
  auto& theme = KLThemeManager::sharedInstance();
  view()->setBackgroundColor(theme.colorDeselected());
  if (avatarView_) avatarView_->setBackgroundColor(theme.colorDeselected());
  if (dateWithSearchView_) dateWithSearchView_->setBackgroundColor(theme.colorDeselected());
  if (avatarButton_) {
    avatarButton_->setImage(KLImageHelper::getImageForKey("defaultImageAvatar"), ui::ControlStateNormal);
    avatarButton_->setBackgroundColor(ui::Color::whiteColor());
    // Half the width as radius makes the square button a circle, 17 for a button 34 wide; clipping
    // to the bounds then cuts the image to that shape.
    avatarButton_->layer()->setCornerRadius(avatarButton_->frame().size.width / 2);
    avatarButton_->setClipsToBounds(true);
    avatarButton_->setAccessibilityLabel("avatar button");
  }
  // The object must already be owned by a shared_ptr here. The cast to this class comes first
  // because the delegate interfaces below are reached from it, not from the ViewController
  // pointer.
  auto self = std::static_pointer_cast<KLMainMenuViewController>(shared_from_this());
  if (menuItemsScrollView_) {
    menuItemsScrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
    menuItemsScrollView_->setBackgroundColor(ui::Color::clearColor());
    menuItemsScrollView_->setAlwaysBounceHorizontal(true);
    menuItemsScrollView_->setAlwaysBounceVertical(false);
    menuItemsScrollView_->setShowsHorizontalScrollIndicator(false);
    menuItemsScrollView_->setShowsVerticalScrollIndicator(false);
    menuItemsScrollView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  }
  if (dateWithSearchView_) dateWithSearchView_->setDelegate(std::static_pointer_cast<KLDateWithSearchViewDelegate>(self));
  loadUserProfile();
  registerObservers();
  // The insets and the clock's width are settled before layoutBar(), which reads both from the
  // constraints.
  if (Util::isPhoneX()) p_adoptIphonex();
  updateViewConstraints();
  layoutBar();
}

void KLMainMenuViewController::p_adoptIphonex() {
  auto root = view();
  // Matches are collected first and removed after the loop, so the list is not changed while it is
  // being walked. Either side of a constraint may name the view, so both are checked.
  std::vector<std::shared_ptr<LayoutConstraint>> tied;
  for (const auto& constraint : root->constraints()) {
    auto ties = [&](const std::shared_ptr<ui::View>& item, LayoutAttribute attribute) {
      return (constraint->firstItem() == item && constraint->firstAttribute() == attribute) ||
             (constraint->secondItem() == item && constraint->secondAttribute() == attribute);
    };
    if (ties(avatarView_, LayoutAttribute::leading) || ties(dateWithSearchView_, LayoutAttribute::trailing)) {
      tied.push_back(constraint);
    }
  }
  // The old constraints have to go before the new ones are added: findConstraint() returns the
  // first match, so a remaining one with constant 0 would hide the new inset.
  root->removeConstraints(tied);
  root->addConstraint(LayoutConstraint::constraintWithItem(avatarView_, LayoutAttribute::leading,
                                                           ui::LayoutRelation::equal, root, LayoutAttribute::leading,
                                                           1, kIphoneXInset));
  // Negative because the clock's trailing edge lies 40 before the root's; dateTrailingInset()
  // turns the sign back and returns 40.
  root->addConstraint(LayoutConstraint::constraintWithItem(dateWithSearchView_, LayoutAttribute::trailing,
                                                           ui::LayoutRelation::equal, root, LayoutAttribute::trailing,
                                                           1, -kIphoneXInset));
}

void KLMainMenuViewController::updateViewConstraints() {
  ViewController::updateViewConstraints();
  // Fixes the width in clock mode alone; in another mode the view's own constraints are left as
  // they are.
  if (!dateWithSearchView_ || dateWithSearchView_->viewMode() != KLDateWithSearchView::kViewModeClock) return;
  // Works on a copy, since the removal changes the list being read. Clearing first keeps repeated
  // calls from piling up widths, of which dateWidth() would read the oldest.
  dateWithSearchView_->removeConstraints(std::vector(dateWithSearchView_->constraints()));
  const int width = Pavkit::isPad() ? 120 : 84;
  dateWithSearchView_->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
      platform::base::format("H:[view(%d)]", width), {}, {{"view", dateWithSearchView_}}));
}

double KLMainMenuViewController::avatarLeadingInset() const {
  // Needs a loaded view, as the pointer is dereferenced unchecked; layoutBar() returns early when
  // there is none.
  auto constraint = findConstraint(*viewIfLoaded(), avatarView_, LayoutAttribute::leading);
  return constraint ? constraint->constant() : 0;
}

double KLMainMenuViewController::dateTrailingInset() const {
  auto constraint = findConstraint(*viewIfLoaded(), dateWithSearchView_, LayoutAttribute::trailing);
  return constraint ? -constraint->constant() : 0;
}

double KLMainMenuViewController::dateWidth() const {
  if (!dateWithSearchView_) return 0;
  auto constraint = findConstraint(*dateWithSearchView_, dateWithSearchView_, LayoutAttribute::width);
  // Without a width constraint the view's intrinsic width is used, so the row still ends where the
  // clock begins.
  return constraint ? constraint->constant() : dateWithSearchView_->intrinsicContentSize().width;
}

void KLMainMenuViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  layoutBar();
}

// Places the avatar at the leading inset, the clock at the trailing one and the row in the room
// between. Runs on each layout pass and when the items are built, so it must give the same result
// when nothing has changed.
void KLMainMenuViewController::layoutBar() {
  auto root = viewIfLoaded();
  if (!root) return;
  const double width = root->bounds().size.width;
  const double height = root->bounds().size.height;
  const bool rtl = Pavkit::isRTL();
  // Laid out leading to trailing, then mirrored in a right-to-left layout.
  auto place = [&](const std::shared_ptr<ui::View>& view, double x, double w) {
    // Mirroring keeps the width and flips the distance: in a bar 375 wide, a view 50 wide at x 0
    // goes to 375 - 0 - 50 = 325.
    if (view) view->setFrame(ui::Rect(rtl ? width - x - w : x, 0, w, height));
  };
  const double avatarX = avatarLeadingInset();
  const double clockWidth = dateWidth();
  const double clockX = width - dateTrailingInset() - clockWidth;
  place(avatarView_, avatarX, height);
  place(dateWithSearchView_, clockX, clockWidth);
  // The avatar view is as wide as the bar is high, hence the height here. On a phone 375 wide with
  // no insets and a clock of 84, the room is 291 - 0 - 50 = 241; in a very narrow bar it stops at
  // 0.
  const double room = std::max(0.0, clockX - avatarX - height);
  double rowWidth = room;
  // A row that does not fit shows whole items only: none is cut by the clock.
  const double itemWidth = KLMainMenuItemView::itemWidth();
  // With five phone items the content is 400 wide and the room 241, so the row becomes floor(241 /
  // 80) * 80 = 240, three whole items. If not even one item fits, the row keeps the full room.
  if (menuItemsScrollView_ && itemWidth > 0 && menuItemsScrollView_->contentSize().width > room && room >= itemWidth)
    rowWidth = std::floor(room / itemWidth) * itemWidth;
  place(menuItemsScrollView_, avatarX + height, rowWidth);
  // Runs on a change of width alone, so an ordinary layout pass leaves the user's scroll position
  // as it is.
  if (menuItemsScrollView_ && rowWidth != rowWidth_) {
    rowWidth_ = rowWidth;
    // Right to left the items start where the row's width leaves them
    // (flush with its leading end when they do not fill it): another width
    // moves them too, or a row narrowed after a wide start would keep a
    // shift its content does not hold, and its last items could never be
    // scrolled to.
    if (rtl) p_placeItemsFrom(std::max(0.0, std::trunc(rowWidth - menuItemsScrollView_->contentSize().width)));
    // Another room: an offset past the row's end is brought back, so no gap
    // opens before the clock and no item stays hidden; the offset keeps to
    // item edges and the selected item stays in view.
    double x = menuItemsScrollView_->contentOffset().x;
    // The furthest offset that still fills the row: content of 400 in a row of 240 gives 160. If
    // the row then grows to 320, the end is 80 and an offset of 160 is pulled back to it.
    const double end = std::max(0.0, menuItemsScrollView_->contentSize().width - rowWidth);
    if (itemWidth > 0) x = std::round(x / itemWidth) * itemWidth;
    // The trailing edge is tested first and the leading edge second, so in a row too narrow for
    // the whole item its leading edge wins. With no selection yet, itemViewNamed() returns null
    // and this step is skipped.
    if (auto selected = itemViewNamed(selectedMenuItem_)) {
      const ui::Rect item = selected->frame();
      if (item.maxX() > x + rowWidth) x = item.maxX() - rowWidth;
      if (item.minX() < x) x = item.minX();
    }
    x = std::clamp(x, 0.0, end);
    if (x != menuItemsScrollView_->contentOffset().x)
      menuItemsScrollView_->setContentOffset(ui::Point(x, menuItemsScrollView_->contentOffset().y), false);
  }
  if (avatarButton_) {
    // Keeps the button's size and recentres it vertically for the current bar height; the same
    // inset is used for x.
    const double size = avatarButton_->frame().size.width;
    const double inset = std::round((height - size) / 2);
    avatarButton_->setFrame(ui::Rect(inset, inset, size, size));
  }
}

void KLMainMenuViewController::p_placeItemsFrom(double firstX) {
  // -1 stands for no item found yet. It cannot be mistaken for a real position, as items are laid
  // out from 0 or further right. The leading filler does start below 0, which is why the search
  // looks at item views and skips other subviews.
  double current = -1;
  for (const auto& subview : menuItemsScrollView_->subviews()) {
    if (std::dynamic_pointer_cast<KLMainMenuItemView>(subview)) {
      current = current < 0 ? subview->frame().minX() : std::min(current, subview->frame().minX());
    }
  }
  if (current < 0 || current == firstX) return;
  // The items and the fillers beside them move together.
  for (const auto& subview : menuItemsScrollView_->subviews()) subview->setFrame(subview->frame().offsetBy(firstX - current, 0));
}

void KLMainMenuViewController::registerObservers() {
  // The event may come on any thread: the menu is not held there, only
  // handed on weakly to the reload, which touches it on the main queue.
  std::weak_ptr<ViewController> weak = weak_from_this();
  KLEventManager::listenForEvent(KLEventMenuAvatarUpdate, this,
                                 [weak](const Notification&) { loadUserProfileForMenu(weak); });
}

void KLMainMenuViewController::unregisterObservers() { KLEventManager::removeListener(this); }

void KLMainMenuViewController::updateAvatarIcon() { loadUserProfile(); }

void KLMainMenuViewController::loadUserProfile() { loadUserProfileForMenu(weak_from_this()); }

// Fetches the user on a background queue and returns to the main queue to store it and touch the
// button. Only a weak reference crosses the queues, so a load still under way does not keep a
// closed menu alive.
void KLMainMenuViewController::loadUserProfileForMenu(std::weak_ptr<ViewController> weak) {
  dispatch::global()->async([weak] {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    if (!user) {
      KLLog(3, "Could not get user's profile details!");
      return;
    }
    // The profile is kept on the main queue, where everything else reads it.
    dispatch::main()->async([weak, user] {
      auto self = std::static_pointer_cast<KLMainMenuViewController>(weak.lock());
      // The menu may have gone while the user was being fetched; the result is then dropped.
      if (!self) return;
      self->userProfileDetails_ = user;
      auto url = user->avatarUrl();
      // The text "null" counts as no address. Without a usable one, the image already on the
      // button stays.
      if (url && !url->empty() && *url != "null" && self->avatarButton_) {
        KLImageHelper::loadImage(url, self->avatarButton_, KLImageHelper::kDefaultImageAvatar);
      }
    });
  });
}

void KLMainMenuViewController::attachMenuItems(const std::vector<std::pair<std::string, long>>& items) {
  auto self = std::static_pointer_cast<KLMainMenuItemDelegate>(
      std::static_pointer_cast<KLMainMenuViewController>(shared_from_this()));
  menuItems_.clear();
  // All the items are made, and so registered, before the first is attached. Attaching each one
  // right after making it would give counts of 1 and 1 at the first item, and the row would be
  // built without the rest.
  for (const auto& [itemClassName, position] : items) {
    menuItems_.push_back(std::make_shared<KLMainMenuItem>(itemClassName, position, self));
  }
  // Iterates over a copy, because the last attachToMenu() builds the row and calls the delegate,
  // and the loop should not depend on menuItems_ staying unchanged meanwhile.
  for (const auto& item : std::vector(menuItems_)) item->attachToMenu();
}

bool KLMainMenuViewController::registerMenuItem(const std::string& menuItem) {
  registeredMenuItems_.push_back(menuItem);
  return true;
}

long KLMainMenuViewController::addMenuItem(const std::string& menuItem, long position) {
  // Stored by position, so a second item given the same position replaces the first.
  availableMenuItems_[position] = menuItem;
  return 1;
}

bool KLMainMenuViewController::onMenuItemInit(const std::string& menuItem) {
  initedMenuItems_.push_back(menuItem);
  // Equal counts mean that each registered item has decided. With three registered and one
  // switched off, the reports count 1, 2, 3; the third builds a row of two items.
  if (registeredMenuItems_.size() == initedMenuItems_.size()) {
    availableMenuItemsSorted_.clear();
    for (const auto& [position, name] : availableMenuItems_) availableMenuItemsSorted_.push_back(position);
    addMenuItemViews();
  }
  return true;
}

void KLMainMenuViewController::addMenuItemViews() {
  if (!menuItemsScrollView_) return;
  auto scrollView = menuItemsScrollView_;
  // Removing a view changes the scroll view's list, so the loop walks a copy. This clears the old
  // fillers along with the old items.
  for (const auto& subview : std::vector(scrollView->subviews())) subview->removeFromSuperview();

  const double itemWidth = KLMainMenuItemView::itemWidth();
  const auto count = static_cast<double>(availableMenuItemsSorted_.size());
  // The row's width follows from what it will hold.
  scrollView->setContentSize(ui::Size(count * itemWidth, scrollView->bounds().size.height));
  // Has to follow the content size, which layoutBar() compares with the room; the bounds read
  // below are then those of the final row.
  layoutBar();
  const double height = scrollView->bounds().size.height;
  const bool rtl = Pavkit::isRTL();
  double firstX = 0;
  if (rtl) {
    // Pushes a short right-to-left row against the right edge: three items of 80 in a row 400 wide
    // start at 400 - 240 = 160. A row that overflows starts at 0.
    const double x = std::trunc(scrollView->bounds().size.width - count * itemWidth);
    if (x > 0) firstX = x;
  }
  std::vector<long> positions = availableMenuItemsSorted_;
  // Views are placed from left to right, so the reversed order puts the lowest position rightmost.
  if (rtl) std::reverse(positions.begin(), positions.end());

  auto self = std::static_pointer_cast<KLMainMenuViewController>(shared_from_this());
  double x = firstX;
  long place = 0;
  for (long position : positions) {
    const std::string& name = availableMenuItems_[position];
    auto itemView = std::dynamic_pointer_cast<KLMainMenuItemView>(ui::ClassRegistry::makeView(name));
    if (!itemView) continue;
    itemView->setFrame(ui::Rect(x, 0, itemWidth, height));
    itemView->layoutSubviews();
    itemView->setDelegate(std::static_pointer_cast<KLMainMenuItemViewDelegate>(self));
    itemView->setIndex(100 + place);
    scrollView->addSubview(itemView);
    x += itemWidth;
    ++place;
    // The item with the lowest position is the start screen. In a right-to-left row it is the last
    // one reached, so the test goes by position and not by loop order. Its view must already be in
    // the scroll view, where selectMenuItem() looks for it.
    if (position == availableMenuItemsSorted_.front()) {
      selectMenuItem(name);
      presentContentViewControllerForTarget(itemView->targetClassName(), itemView->targetPresentationType());
    }
    KLLog(3, "Menu item %@ added to menu.", name);
  }
  scrollView->setContentSize(ui::Size(count * itemWidth, height));
  if (rtl) scrollView->scrollRectToVisible(ui::Rect(count * (itemWidth - 1), 0, itemWidth, height), false);

  auto& theme = KLThemeManager::sharedInstance();
  // The fillers lie outside the items on both sides and show the bar's colour when the row bounces
  // past its ends.
  auto leading = std::make_shared<ui::View>(ui::Rect(firstX - 1000, 0, 1000, height));
  auto trailing = std::make_shared<ui::View>(ui::Rect(firstX + count * itemWidth, 0, 1000, height));
  for (const auto& filler : {leading, trailing}) {
    filler->setBackgroundColor(theme.colorDeselected());
    scrollView->addSubview(filler);
  }
}

void KLMainMenuViewController::selectMenuItem(const std::string& menuItem) {
  if (!menuItemsScrollView_) return;
  for (const auto& subview : menuItemsScrollView_->subviews()) {
    auto itemView = std::dynamic_pointer_cast<KLMainMenuItemView>(subview);
    // Items are matched by class name, so the first view of that class is the one selected. If
    // none matches, the remembered selection and the scroll position stay unchanged. Earlier
    // selections are not cleared here; didSelectMenuItem() does that first.
    if (!itemView || itemView->className() != menuItem) continue;
    itemView->setSelected();
    selectedMenuItem_ = menuItem;
    const ui::Size size = menuItemsScrollView_->bounds().size;
    // Half the row before the item, in whole items, so the row rests on
    // item edges (with an odd number of items in view, the item is in the
    // middle one).
    const double itemWidth = KLMainMenuItemView::itemWidth();
    double before = std::round(size.width / 2);
    // In a row 240 wide with items of 80, floor(120 / 80) * 80 = 80 is left before the item. An
    // item at 160 asks for the range from 80 to 320 and so lands in the middle.
    if (itemWidth > 0 && size.width >= itemWidth) before = std::floor(size.width / 2 / itemWidth) * itemWidth;
    menuItemsScrollView_->scrollRectToVisible(
        ui::Rect(itemView->frame().origin.x - before, 0, size.width, size.height), true);
    return;
  }
}

std::shared_ptr<ui::View> KLMainMenuViewController::itemViewNamed(const std::string& menuItem) const {
  if (!menuItemsScrollView_ || menuItem.empty()) return nullptr;
  for (const auto& subview : menuItemsScrollView_->subviews()) {
    auto itemView = std::dynamic_pointer_cast<KLMainMenuItemView>(subview);
    if (itemView && itemView->className() == menuItem) return itemView;
  }
  return nullptr;
}

void KLMainMenuViewController::scrollViewWillEndDragging(ui::ScrollView& scrollView, ui::Point,
                                                         ui::Point* targetContentOffset) {
  const double itemWidth = KLMainMenuItemView::itemWidth();
  if (!targetContentOffset || itemWidth <= 0 || &scrollView != menuItemsScrollView_.get()) return;
  const double end = std::max(0.0, scrollView.contentSize().width - scrollView.bounds().size.width);
  // Rewrites where the glide will stop. With items of 80, a target of 130 becomes round(1.625) *
  // 80 = 160; the clamp keeps the result inside the content.
  targetContentOffset->x = std::clamp(std::round(targetContentOffset->x / itemWidth) * itemWidth, 0.0, end);
}

void KLMainMenuViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (&scrollView != menuItemsScrollView_.get()) return;
  const double x = scrollView.contentOffset().x;
  // The offset is remembered before the early returns, so the direction worked out below refers to
  // the latest movement, even after drags and animations that are not corrected here.
  const double from = lastRowOffset_;
  lastRowOffset_ = x;
  const double itemWidth = KLMainMenuItemView::itemWidth();
  // A drag, its glide and an animated scroll end on item edges by themselves.
  if (restingOnItemEdge_ || itemWidth <= 0 || scrollView.isTracking() || scrollView.isDragging() ||
      scrollView.isDecelerating() || scrollView.isScrollAnimating())
    return;
  // Item edges lie a whole number of items from the first item (which a
  // right-to-left row laid out wider than its items does not start at 0).
  double phase = 0;
  // The items stand whole widths apart, so one of them is enough to find the phase. A first item
  // at 90 with a width of 80 gives edges at 10, 90, 170.
  if (auto first = itemViewNamed(availableMenuItems_.empty() ? std::string() : availableMenuItems_.begin()->second))
    phase = std::fmod(first->frame().minX(), itemWidth);
  const double items = (x - phase) / itemWidth;
  // The tolerance absorbs floating-point error, so a row already on an edge is not moved again.
  if (std::abs(items - std::round(items)) < 1e-6) return;
  // On the way it moved, so that a small step (a wheel's notch is half an
  // item on a phone) still moves the row by an item.
  const double end = std::max(0.0, scrollView.contentSize().width - scrollView.bounds().size.width);
  // Moving from 0 to 40 on a phone gives 0.5 items, rounded up to an edge at 80; moving back from
  // 80 to 40 rounds down to 0. Rounding to the nearest edge could undo such a small step.
  const double edge =
      std::clamp(phase + (x > from ? std::ceil(items) : std::floor(items)) * itemWidth, 0.0, end);
  // Setting the offset can call this method again; the flag makes that inner call return before it
  // corrects anything.
  restingOnItemEdge_ = true;
  scrollView.setContentOffset(ui::Point(edge, scrollView.contentOffset().y), false);
  restingOnItemEdge_ = false;
  // Reads the offset back from the scroll view, so the next comparison starts from the position it
  // really holds.
  lastRowOffset_ = scrollView.contentOffset().x;
}

void KLMainMenuViewController::deselectMenuItems() {
  if (!menuItemsScrollView_) return;
  // Resets the looks but keeps selectedMenuItem_, which the next successful selectMenuItem()
  // overwrites.
  for (const auto& subview : menuItemsScrollView_->subviews()) {
    if (auto itemView = std::dynamic_pointer_cast<KLMainMenuItemView>(subview)) itemView->setDeselected();
  }
}

void KLMainMenuViewController::didSelectMenuItem(const std::string& menuItem, const std::string& targetClass,
                                                 long targetPresentationType) {
  // Deselecting comes first, or the previous item would keep its selected look. Tapping the item
  // already selected takes the same path and asks the delegate for its screen again.
  deselectMenuItems();
  selectMenuItem(menuItem);
  presentContentViewControllerForTarget(targetClass, targetPresentationType);
}

void KLMainMenuViewController::presentContentViewControllerForTarget(const std::string& target,
                                                                     long targetPresentationType) {
  if (auto delegate = delegate_.lock()) delegate->showContentViewControllerForTarget(target, targetPresentationType);
}

void KLMainMenuViewController::logoutUser(const ui::Control*) {
  auto& localization = KLLocalizationManager::sharedInstance();
  // The alert's handler holds the menu weakly and locks it when run, so an open alert does not
  // extend the menu's life. Logging out is left to the delegate; without a menu or a delegate
  // nothing happens.
  std::weak_ptr<ViewController> weak = weak_from_this();
  Util::sharedUtil().showAlertViewInController(
      shared_from_this(), localization.getLocalisationForKey("RAZIV_AVATAR_POPUP_DIALOG_TITLE", std::nullopt),
      localization.getLocalisationForKey("RAZIV_AVATAR_POPUP_DIALOG_MESSAGE", std::nullopt),
      Util::AlertButtonOK | Util::AlertButtonCancel,
      [weak] {
        auto self = std::static_pointer_cast<KLMainMenuViewController>(weak.lock());
        if (auto delegate = self ? self->delegate() : nullptr) delegate->logoutCurrentUser();
      },
      nullptr, nullptr);
}

void KLMainMenuViewController::searchContent() {
  // A delegate without a search screen keeps the default, which does nothing.
  if (auto delegate = delegate_.lock()) delegate->presentSearchView();
}

}  // namespace lumidor
