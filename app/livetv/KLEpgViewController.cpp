/*
 * Runs the TV guide screen: a horizontal or a vertical guide for one channel category and one day,
 * under a title bar with the category chooser and the day selector. The controls are built at the
 * first appearance, once the categories have been fetched; each guide is built on first use and
 * then kept. Channel and category look-ups run on the global queue and return to the main queue
 * through a weak pointer to the screen. Choosing a category or a day updates the fields held here
 * and puts up a loader, which comes down when the guide reports that its programs loaded or
 * failed.
 */
#include "livetv/KLEpgViewController.h"

#include <algorithm>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "shell/controls/KLLoadFailureView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
using platform::base::Any;
using platform::base::Date;
using platform::foundation::Calendar;

namespace {

std::string localized(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}
std::string upper(const std::string& text) { return platform::foundation::uppercase(text); }

}  // namespace

KLEpgViewController::KLEpgViewController() = default;

// Only the raw pointer is used to unregister: shared_from_this, and so selfEpg, would throw once
// the last shared pointer is gone.
KLEpgViewController::~KLEpgViewController() { unregisterObservers(); }

void KLEpgViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLEpgViewController>({"KLEpgViewController"});
}

// The cast is unchecked because the object is a KLEpgViewController already. A shared pointer must
// own the screen by now, so this cannot be called from the constructor or the destructor.
std::shared_ptr<KLEpgViewController> KLEpgViewController::selfEpg() {
  return std::static_pointer_cast<KLEpgViewController>(shared_from_this());
}

// The same height serves the title bar, the top of the content below it, the arrows and the box in
// which category names are measured, so a change here moves them together.
double KLEpgViewController::titleBarHeight() { return Pavkit::isPad() ? 50 : 40; }

// Gives the perspective to start with and whether the switch button is hidden. Orientations 1 and
// 2 fix the guide to horizontal or vertical with no button; 3 starts horizontal and leaves the
// button; every other value starts vertical and leaves it.
std::pair<std::uint64_t, bool> KLEpgViewController::perspectiveForOrientation(std::int64_t epgOrientation) {
  switch (epgOrientation) {
    case 1: return {kHorizontal, true};
    case 2: return {kVertical, true};
    case 3: return {kHorizontal, false};
    default: return {kVertical, false};
  }
}

// Adds 50 points to the widest name and caps the result at 250, a limit reached from a name of 200
// points. A name of 120 gives 170 and one of 230 gives 250. With no names, or only empty ones, the
// width is 0 rather than a bare 50.
double KLEpgViewController::listWidthForWidestName(double widest) {
  if (widest <= 0) return 0;
  return std::min(widest + 50, 250.0);
}

// ---- Views ----

void KLEpgViewController::viewDidLoad() {
  // Builds just the frame of the screen: the content area, the failure view and the empty title
  // bar. The guides and the title bar's controls wait for firstLoad, because the dropdown's width
  // and the title depend on the categories.
  KLContentWidgetLayoutViewController::viewDidLoad();
  setScreenName("Epg");
  setShownHelpForScreen(4);
  auto root = view();
  const double T = titleBarHeight();
  const double W = root->bounds().size.width, H = root->bounds().size.height;
  contentView_ = std::make_shared<ui::View>(ui::Rect{0, T, W, H - T});
  contentView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  root->addSubview(contentView_);
  loadFailureView_ = KLLoadFailureView::make(contentView_->bounds());
  loadFailureView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView_->addSubview(loadFailureView_);
  titleView_ = std::make_shared<ui::View>(ui::Rect{0, 1, W, T});
  titleView_->setBackgroundColor(KLThemeManager::sharedInstance().colorDeselected());
  titleView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  root->addSubview(titleView_);
  // Makes the first viewDidAppear run firstLoad; later appearances only compare the channel and
  // category with the manager's.
  onInit_ = true;
  p_setupPerspectives();
  registerObservers();
}

// Must run before firstLoad: buildCurrentGuide picks the guide from the perspective set here, and
// initPerspectiveSwitchButton reads the hidden flag.
void KLEpgViewController::p_setupPerspectives() {
  const auto [perspective, hidden] = perspectiveForOrientation(KLThemeManager::sharedInstance().epgOrientation());
  currentEpgPerspective_ = perspective;
  perspectiveButtonHidden_ = hidden;
}

void KLEpgViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  if (onInit_) {
    onInit_ = false;
    firstLoad();
    return;
  }
  // Back from the player: follow a zap or a category change made there.
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  // The manager is asked on the global queue because its look-ups may block. The fields are
  // compared and changed only in the inner block on the main queue, where the rest of the screen
  // uses them.
  dispatch::global()->async([weak] {
    auto& manager = KLChannelManager::sharedInstance();
    auto channel = manager.getCurrentPlayingChannel();
    auto category = manager.getCurrentSetCategory();
    dispatch::main()->async([weak, channel, category] {
      auto self = weak.lock();
      if (!self) return;
      const Any P = channel ? channel->id() : Any();
      const Any K = category ? category->id() : Any();
      // A null id from the manager never counts as a change, while a first id after null does.
      // Holding null and getting 7 is a change; holding 7 and getting 7 is not; holding 7 and
      // getting null is not either.
      const bool categoryChanged = !K.isNull() && (self->currentChannelCategoryId_.isNull() || K != self->currentChannelCategoryId_);
      const bool channelChanged = !P.isNull() && (self->currentChannelId_.isNull() || P != self->currentChannelId_);
      // Without this return, each visit to the player would reload the guide even when nothing was
      // changed there.
      if (!categoryChanged && !channelChanged) return;
      // The channel is stored before the load starts, since giveGuidesChannels reads it later to
      // tell the guide which channel to select.
      self->currentChannelId_ = P;
      self->currentChannelCategoryId_ = K;
      if (self->dropdown_) self->dropdown_->setSelectedCategoryById(K);
      if (category) self->setCategoryTitle(category->name().value_or(""));
      self->loadChannelListForCategoryId(K);
    });
  });
}

void KLEpgViewController::viewDidDisappear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidDisappear(animated);
  hideCategoryDropdownList();
}

// Fetches the categories and measures their names on the global queue, then builds the controls in
// one block on the main queue. Until that block runs, the dropdown, the day selector and the
// guides are null, which is why other methods test them first.
void KLEpgViewController::firstLoad() {
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  dispatch::global()->async([weak] {
    auto categories = KLChannelManager::getLeafCategoriesList();
    auto& manager = KLChannelManager::sharedInstance();
    auto channel = manager.getCurrentPlayingChannel();
    auto category = manager.getCurrentSetCategory();
    Any channelId = channel ? channel->id() : Any();
    Any categoryId = category ? category->id() : Any();
    std::string title = upper(localized("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE"));
    auto font = KLThemeManager::sharedInstance().fontWithFontSize(2, 1);
    double widest = 0;
    bool chose = false;
    // With a current category the loop only looks up its title. With none, the first category of
    // type 1 is taken: for types 2, 1, 1 that is the second entry, and the third is passed over
    // because categoryId is no longer null. The chose flag keeps a later entry with the same id
    // from replacing the title. If nothing fits, the title stays the general heading.
    for (const auto& c : categories) {
      const std::string name = upper(c->name().value_or(""));
      // The names are measured in upper case, as the title is shown here; lower-case text would
      // usually come out narrower and make the list too small.
      widest = std::max(widest, pavkit::string::textSizeWithFont(name, font.get(), {999, titleBarHeight()}).width);
      if (!categoryId.isNull() && categoryId == c->id() && !chose) {
        title = name;
      } else if (categoryId.isNull() && c->type() == 1) {
        categoryId = c->id();
        title = name;
        chose = true;
      }
    }
    const double width = listWidthForWidestName(widest);
    dispatch::main()->async([weak, categories, channelId, categoryId, title, width] {
      auto self = weak.lock();
      if (!self) return;
      self->currentChannelId_ = channelId;
      self->currentChannelCategoryId_ = categoryId;
      // The order matters from here on. The guide goes into the content view first, the dropdown
      // must exist before it is given data, and the day selector before its date is read. The
      // channel load comes last, as it hands the guide the category, the channel and the day set
      // above.
      self->buildCurrentGuide();
      self->initCategorySelectionDropdownWithWidth(width);
      self->setCategoryTitle(title);
      std::vector<KLDropdownEntry> entries(categories.begin(), categories.end());
      self->dropdown_->updateWithData(entries, categoryId, std::nullopt);
      self->initTimelineScrollView();
      // The day selector decides the first day, so guide and selector agree; the current time
      // stands in only when it has no selected date.
      self->currentDate_ = std::make_shared<const Date>(
          self->timelineView_->getSelectedDate().value_or(platform::base::Clock::currentDate()));
      self->initPerspectiveSwitchButton();
      self->p_manageLeftRightButtons();
      self->loadChannelListForCategoryId(categoryId);
    });
  });
}

// The titled button is made on tablets only. On a phone this does nothing, as the category button
// there shows just an icon.
void KLEpgViewController::setCategoryTitle(const std::string& title) {
  if (categoryButton_) categoryButton_->setTitle(title);
}

// Shows the guide of the current perspective and hides the other without destroying it, so
// switching back can reuse its content. The init calls return at once when their guide exists,
// which makes this method fit for repeated use.
void KLEpgViewController::buildCurrentGuide() {
  if (currentEpgPerspective_ == kHorizontal) {
    initHorizontalEpgContainerViewController();
    horizontal_->setHidden(false);
    if (vertical_) vertical_->view()->setHidden(true);
  } else {
    initVerticalEpgCollectionViewController();
    vertical_->view()->setHidden(false);
    if (horizontal_) horizontal_->setHidden(true);
  }
}

void KLEpgViewController::initVerticalEpgCollectionViewController() {
  if (vertical_) return;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  // Zero spacing both ways puts the cells edge to edge, with no gaps between channels.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  vertical_ = std::make_shared<KLVerticalEpgChannelsCollectionViewController>(layout);
  vertical_->setDelegate(selfEpg());
  vertical_->view()->setFrame(contentView_->bounds());
  vertical_->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView_->addSubview(vertical_->view());
}

void KLEpgViewController::initHorizontalEpgContainerViewController() {
  if (horizontal_) return;
  horizontal_ = KLHorizontalEpgContainerViewController::initWithFrame(contentView_->bounds());
  horizontal_->setDelegate(selfEpg());
  horizontal_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView_->addSubview(horizontal_);
}

// Makes the button that opens the category list, then the list itself. A tablet gets a titled
// button as wide as the list and a phone a small icon button, so just one of categoryButton_ and
// phoneCategoryButton_ is ever set.
void KLEpgViewController::initCategorySelectionDropdownWithWidth(double w) {
  auto root = view();
  const double W = root->bounds().size.width, H = root->bounds().size.height, T = titleBarHeight();
  const bool rtl = Pavkit::isRTL();
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  if (Pavkit::isPad()) {
    categoryButton_ = KLCategoryMenuButton::initWithFrame({rtl ? W - w : 0, 0, w, T}, "All", true);
    categoryButton_->addTarget(weak, [weak](KLCategoryMenuButton&) {
      if (auto self = weak.lock()) self->toggleCategoriesSelectionView();
    });
    titleView_->addSubview(categoryButton_);
  } else {
    // The button is 40 wide, so W - 45 leaves the same margin of 5 on the right that x = 5 leaves
    // on the left. With a left inset of 44, the left-to-right position becomes 5 + 44 - 5 = 44,
    // the edge of the safe area.
    double x = rtl ? W - 45 : 5;
    if (Util::isPhoneX()) x += root->safeAreaInsets().left - 5;
    phoneCategoryButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{x, 6, 40, 30});
    phoneCategoryButton_->setImage(KLImageHelper::getImageForKey("categorySelectionIcon"), ui::ControlStateNormal);
    phoneCategoryButton_->setAccessibilityLabel("guide categories");
    phoneCategoryButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { toggleCategoriesSelectionView(); },
                                    ui::ControlEventTouchUpInside);
    titleView_->addSubview(phoneCategoryButton_);
  }
  double x = rtl ? W - w : 0;
  if (Util::isPhoneX()) x = root->safeAreaInsets().left - 5;
  // The list starts right under the title bar. On a phone that is 1 + 40 = 41, so a height of H -
  // 41 reaches the bottom of the screen; on a tablet it starts at 51 and takes half the screen's
  // height.
  const ui::Rect frame{x, titleView_->frame().origin.y + titleView_->frame().size.height, w,
                       Pavkit::isPad() ? H / 2 : H - 41};
  dropdown_ = KLCategorySelectionDropdown::initWithFrame(frame, 0, false, std::weak_ptr<KLCategorySelectionDropdownDelegate>(selfEpg()));
  root->addSubview(dropdown_);
}

void KLEpgViewController::initTimelineScrollView() {
  const double width = titleView_->bounds().size.width;
  // Centres the selector by taking off half its width: in a bar of 1024 the tablet's 540 points
  // run from 242 to 782. The flexible margins set below keep it centred when the bar is resized.
  const ui::Rect frame = Pavkit::isPad() ? ui::Rect{width / 2 - 270, 1, 540, 50} : ui::Rect{width / 2 - 180, 1, 360, 40};
  timelineView_ = KLEpgTimelineView::initWithFrame(frame);
  timelineView_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
  timelineView_->setDelegate(selfEpg());
  titleView_->addSubview(timelineView_);
}

void KLEpgViewController::initPerspectiveSwitchButton() {
  auto root = view();
  const double W = root->bounds().size.width;
  // The button sits 5 points from the trailing edge: W - 45 for a width of 40, or 5 from the left
  // when the layout runs right to left. The safe-area case below replaces either value and puts
  // the button against the right inset.
  double x = Pavkit::isRTL() ? 5 : W - 45;
  if (Util::isPhoneX()) x = W - root->safeAreaInsets().right - 40;
  perspectiveSwitchButton_ =
      std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{x, 6, 40, Pavkit::isPad() ? 40.0 : 30.0});
  perspectiveSwitchButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  perspectiveSwitchButton_->setContentMode(ui::ContentMode::scaleAspectFit);
  perspectiveSwitchButton_->setClipsToBounds(true);
  perspectiveSwitchButton_->setAccessibilityLabel("guide switch perspective");
  perspectiveSwitchButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { switchEpgPerspective(); },
                                      ui::ControlEventTouchUpInside);
  setPerspectiveSwitchButtonImage();
  root->addSubview(perspectiveSwitchButton_);
  perspectiveSwitchButton_->setHidden(perspectiveButtonHidden_);
}

void KLEpgViewController::setPerspectiveSwitchButtonImage() {
  if (!perspectiveSwitchButton_) return;
  // The image stands for the perspective a tap leads to, not the one in view, so this must be
  // called after currentEpgPerspective_ has changed.
  perspectiveSwitchButton_->setImage(KLImageHelper::getImageForKey(currentEpgPerspective_ == kHorizontal
                                                                       ? "tvGuideSwitcherVertical"
                                                                       : "tvGuideSwitcherHorizontal"),
                                     ui::ControlStateNormal);
}

// Called after every successful channel load. The null checks let only the first call create the
// arrows; without them each load would stack another pair on the screen.
void KLEpgViewController::initNavigationButtons() {
  auto root = view();
  const double W = root->bounds().size.width, T = titleBarHeight();
  const bool tablet = Pavkit::isPad();
  ui::Rect frame{0, T, 30, tablet ? 70.0 : 50.0};
  // A phone's arrows are lower and set further down: 26 high from y = 52, against 70 high from y =
  // 50 on a tablet.
  if (!tablet) frame = {0, T + 12, 30, 26};
  auto make = [&](double x, const std::string& image, const std::string& label, std::function<void()> action) {
    ui::Rect f = frame;
    f.origin.x = x;
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, f);
    button->setImage(KLImageHelper::getImageForKey(image), ui::ControlStateNormal);
    if (button->imageView()) button->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    button->setAccessibilityLabel(label);
    button->addTarget(this, [action](ui::Control&, const ui::Event*) { action(); }, ui::ControlEventTouchUpInside);
    root->addSubview(button);
    return button;
  };
  if (!leftButton_) {
    const double x = Util::isPhoneX() ? root->safeAreaInsets().left : 0;
    leftButton_ = make(x, "backwardArrowLarger", "guide previous channels", [this] { onLeftButtonTouchEvent(); });
  }
  if (!rightButton_) {
    const double x = Util::isPhoneX() ? W - root->safeAreaInsets().right - 10 : W - 30;
    rightButton_ = make(x, "forwardArrowLarger", "guide next channels", [this] { onRightButtonTouchEvent(); });
    rightButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  }
}

// The arrows page the vertical guide only, so they are hidden with the horizontal one. New arrows
// start out visible, so this has to run after they are created as well as after a switch of
// perspective.
void KLEpgViewController::p_manageLeftRightButtons() {
  const bool hidden = currentEpgPerspective_ == kHorizontal;
  if (leftButton_) leftButton_->setHidden(hidden);
  if (rightButton_) rightButton_->setHidden(hidden);
}

// ---- Loading ----

void KLEpgViewController::loadChannelListForCategoryId(const Any& categoryId) {
  // The category is set at once, not when the list arrives, so that anything reading it meanwhile
  // already sees the new choice.
  currentChannelCategoryId_ = categoryId;
  // Each load takes the next number, and its answer counts only while that number is still the
  // latest. If load 4 is overtaken by load 5, the answer to 4 finds the counter at 5 and is
  // dropped, whichever comes back first.
  const std::uint64_t generation = ++categoryLoadGeneration_;
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  dispatch::global()->async([weak, categoryId, generation] {
    platform::base::ErrorPtr error;
    auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(categoryId, &error);
    dispatch::main()->async([weak, categoryId, generation, channels] {
      auto self = weak.lock();
      if (!self) return;
      // A later choice of category was made meanwhile: its list wins.
      if (generation != self->categoryLoadGeneration_) return;
      // A null result means the load failed: the guide keeps what it was showing and the loader is
      // taken down here, since no program load will follow to do it. An empty list is not a
      // failure and goes to the guide like any other.
      if (!channels) {
        KLLogger::log(3, __func__, __LINE__, "Could not load channel list for categoryId %@", categoryId.stringValue());
        Util::hideLoader();
        return;
      }
      // Raises the list above views added to the root after it, such as the switch button and the
      // arrows from an earlier load, so that they do not cover it.
      if (self->dropdown_) self->view()->bringSubviewToFront(self->dropdown_);
      self->giveGuidesChannels(*channels, categoryId, false);
      self->initNavigationButtons();
      self->p_manageLeftRightButtons();
    });
  });
}

// Hands a channel list, with the channel to select and the day, to the guide in view, or to each
// guide built so far when allGuides is true. A guide left out keeps its old category and day,
// which is how switchEpgPerspective can tell that it is out of date.
void KLEpgViewController::giveGuidesChannels(const Channels& channels, const Any& categoryId, bool allGuides) {
  // The channel is passed on only if the list belongs to the screen's current category; for
  // another category the guide gets null and so no channel to select.
  const Any selected = currentChannelCategoryId_ == categoryId ? currentChannelId_ : Any();
  if (!currentDate_) currentDate_ = std::make_shared<const Date>(platform::base::Clock::currentDate());
  if (vertical_ && (allGuides || currentEpgPerspective_ == kVertical)) {
    vertical_->setChannelsList(channels, selected, currentDate_);
    vertical_->setCategoryId(categoryId);
  }
  if (horizontal_ && (allGuides || currentEpgPerspective_ == kHorizontal)) {
    horizontal_->setChannelsList(channels, selected, currentDate_);
    horizontal_->setCategoryId(categoryId);
  }
}

// Switches guides and loads channels only if the one coming into view is behind. A choice of
// category or day reaches just the visible guide, so the hidden one may still hold earlier values.
void KLEpgViewController::switchEpgPerspective() {
  const std::uint64_t target = currentEpgPerspective_ == kHorizontal ? kVertical : kHorizontal;
  currentEpgPerspective_ = target;
  // Worked out before buildCurrentGuide, which may create the target guide. A guide that does not
  // exist yet has no channels, so it keeps the starting value of true and is loaded.
  bool reload = true;
  if (target == kHorizontal && horizontal_)
    reload = !(horizontal_->categoryId() == currentChannelCategoryId_ && horizontal_->date() == currentDate_);
  if (target == kVertical && vertical_)
    reload = !(vertical_->categoryId() == currentChannelCategoryId_ && vertical_->date() == currentDate_);
  buildCurrentGuide();
  if (reload) loadChannelListForCategoryId(currentChannelCategoryId_);
  setPerspectiveSwitchButtonImage();
  p_manageLeftRightButtons();
}

void KLEpgViewController::didSelectCategoryFromDropdown(const KLDropdownEntry& entry) {
  // A dropdown entry can hold something other than a category; such an entry, or a null category,
  // is ignored before the loader goes up, as nothing would then take it down.
  const auto* category = std::get_if<std::shared_ptr<KLUserChannelCategory>>(&entry);
  if (!category || !*category) return;
  Util::showLoaderBlocking(true, true);
  loadChannelListForCategoryId((*category)->id());
  setCategoryTitle((*category)->name().value_or(""));
  if (categoryButton_) categoryButton_->setDropdownIndicatorOpen(false);
  if (dropdown_) dropdown_->hideAnimated(nullptr);
  // The manager is told as well, because viewDidAppear and reloadCurrentCategoryData take the
  // category from it and not from this screen.
  KLChannelManager::sharedInstance().setCurrentCategory((*category)->id());
}

void KLEpgViewController::toggleCategoriesSelectionView() {
  if (!dropdown_) return;
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  if (dropdown_->isDropdownHidden()) {
    // The callbacks hold the screen weakly, as it may be gone by the time they run. They test
    // categoryButton_ too, which is null on a phone.
    dropdown_->showAnimated([weak] {
      if (auto self = weak.lock(); self && self->categoryButton_) self->categoryButton_->setDropdownIndicatorOpen(true);
    });
  } else {
    dropdown_->hideAnimated([weak] {
      if (auto self = weak.lock(); self && self->categoryButton_) self->categoryButton_->setDropdownIndicatorOpen(false);
    });
  }
}

void KLEpgViewController::hideCategoryDropdownList() {
  if (dropdown_ && !dropdown_->isDropdownHidden()) dropdown_->hideAnimated(nullptr);
}

void KLEpgViewController::setDay(Date date) {
  // Each day gets a new immutable object instead of a change to the old one, so a guide still
  // holding the previous pointer does not see its day change. Only the visible guide is told; the
  // other is compared when the perspective is switched.
  currentDate_ = std::make_shared<const Date>(date);
  if (currentEpgPerspective_ == kHorizontal) {
    if (horizontal_) horizontal_->setDate(currentDate_);
  } else if (vertical_) {
    vertical_->setDate(currentDate_);
  }
}

void KLEpgViewController::didChangeTimelineToDate(Date date) {
  // The blocking loader stays up after this method returns. The guide's reply, didLoadProgramsData
  // or didFailToLoadProgramsData, takes it down.
  Util::showLoaderBlocking(true, true);
  setDay(date);
  hideCategoryDropdownList();
}

void KLEpgViewController::onLeftButtonTouchEvent() {
  if (vertical_) vertical_->scrollToPreviousPage();
  hideCategoryDropdownList();
}

void KLEpgViewController::onRightButtonTouchEvent() {
  if (vertical_) vertical_->scrollToNextPage();
  hideCategoryDropdownList();
}

// ---- Events ----

void KLEpgViewController::registerObservers() {
  // Handlers hold the screen weakly, so an event already queued when the screen goes away is
  // dropped. The raw pointer passed as listener is the key by which unregisterObservers later
  // removes them all.
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  // Guides post from the main thread; the others may come from any thread,
  // so every handler does its work on the main queue.
  auto onMain = [weak](std::function<void(KLEpgViewController&, const platform::foundation::Notification&)> handler) {
    return [weak, handler](const platform::foundation::Notification& notification) {
      dispatch::main()->async([weak, handler, notification] {
        if (auto self = weak.lock()) handler(*self, notification);
      });
    };
  };
  KLEventManager::listenForEvent(KLEventEpgFooterViewNextDay, this,
                                 onMain([](auto& self, const auto&) { self.didRetrieveNextDayEventFromFooterView(); }));
  KLEventManager::listenForEvent(KLEventEpgHeaderViewChannelSelected, this,
                                 onMain([](auto& self, const auto& n) { self.didSelectChannelHeaderNotification(n); }));
  KLEventManager::listenForEvent(KLEventEpgCellViewProgramSelected, this,
                                 onMain([](auto& self, const auto& n) { self.didSelectProgramCellNotification(n); }));
  KLEventManager::listenForEvent(KLEventEpgCellViewProgramLongPressed, this,
                                 onMain([](auto& self, const auto& n) { self.didLongPressedProgramCellNotification(n); }));
  KLEventManager::listenForEvent(KLEventEpgViewDidBeginScrolling, this,
                                 onMain([](auto& self, const auto& n) { self.didBeingScrollingNotification(n); }));
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this,
                                 onMain([](auto& self, const auto&) { self.reloadCurrentCategoryData(); }));
  // The push stream's thread only reads the message; the reload runs off it.
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [weak](const platform::foundation::Notification& n) {
                                   if (auto self = weak.lock()) self->onEventReceived(n);
                                 });
  KLEventManager::listenForEvent(KLEventMenuAvatarUpdate, this,
                                 onMain([](auto& self, const auto&) { self.reloadCurrentCategoryData(); }));
}

void KLEpgViewController::unregisterObservers() { KLEventManager::removeListener(this); }

void KLEpgViewController::didRetrieveNextDayEventFromFooterView() {
  if (!currentDate_ || !timelineView_) return;
  // The calendar adds the day, since a day with a clock change has 23 or 25 hours and adding 24
  // could miss the same time of day.
  const Date next = Calendar::current().dateByAddingDays(1, *currentDate_);
  const auto days = KLEpgManager::getAvailableEPGDays();
  // Goes on only if some guide day lies strictly after the next date; an equal one is not enough.
  // With an empty list of days the test fails too and the guide stays where it is.
  if (!std::any_of(days.begin(), days.end(), [&](Date day) { return next < day; })) return;
  // The vertical guide takes the day at once; the day selector follows, and
  // its report when its animation ends gives the day to the guide again.
  currentDate_ = std::make_shared<const Date>(next);
  if (vertical_) vertical_->setDate(currentDate_);
  timelineView_->scrollToNextDay();
}

void KLEpgViewController::didSelectChannelHeaderNotification(const platform::foundation::Notification& notification) {
  const Any channelId = notification.userInfo["channelId"];
  if (channelId.isNull()) return;
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, currentChannelCategoryId_);
  showLivePlayer();
}

// A program that is on now starts the player on its channel; one that is over or still to come
// opens the options view instead. The event's object may be missing or of another class, in which
// case nothing happens.
void KLEpgViewController::didSelectProgramCellNotification(const platform::foundation::Notification& notification) {
  auto program = notification.userInfo["program"].getObject<KLProgram>();
  if (!program) return;
  if (!program->isCurrent()) {
    showOptionsViewForContentId(program->id(), Any(), 1, selfEpg());
    return;
  }
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  const Any channelId = program->channelId();
  dispatch::global()->async([weak, channelId] {
    auto& manager = KLChannelManager::sharedInstance();
    auto setCategory = manager.getCurrentSetCategory();
    // With no category set, the first one of type 1 is made current before the channel is set; if
    // there is none, the manager gets a null id.
    if (!setCategory) {
      Any first;
      if (auto categories = KLChannelManager::getChannelCategoriesWithError(nullptr)) {
        for (const auto& c : *categories)
          if (c->type() == 1) {
            first = c->id();
            break;
          }
      }
      manager.setCurrentCategory(first);
    }
    manager.setCurrentChannel(channelId, setCategory ? setCategory->id() : Any());
    // The channel is set before this block is queued, so the player opens after the manager has
    // been told what to play.
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->showLivePlayer();
    });
  });
}

void KLEpgViewController::didLongPressedProgramCellNotification(const platform::foundation::Notification& notification) {
  const Any programId = notification.userInfo["programId"];
  if (programId.isNull()) return;
  showOptionsViewForContentId(programId, Any(), 1, selfEpg());
}

void KLEpgViewController::didBeingScrollingNotification(const platform::foundation::Notification&) {
  hideCategoryDropdownList();
}

// Runs on the push stream's thread, so it touches none of the screen's fields. It lets through
// only a changed-resource message about channel categories, then reloads on the main queue if the
// current category is of type 2. The type is tested before the body is read as that of a changed
// resource.
void KLEpgViewController::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  const auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  const auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body || body->resource() != KLResourceTypeChannelCategories) return;
  // The channel manager may hear this push after us: its categories go
  // first, so the re-read below is fresh.
  KLChannelManager::sharedInstance().invalidateChannelCategoriesCache();
  // Never on the push stream's thread: the category look-up may block.
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  dispatch::global()->async([weak] {
    auto category = KLChannelManager::sharedInstance().getCurrentSetCategory();
    if (!category || category->type() != 2) return;
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->reloadCurrentCategoryData();
    });
  });
}

// Reads the channels of the manager's current category again and gives them to the guides. With no
// category set, the first id of type 1 is used and stored as current, so later look-ups agree with
// what is shown.
void KLEpgViewController::reloadCurrentCategoryData() {
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  dispatch::global()->async([weak] {
    auto& manager = KLChannelManager::sharedInstance();
    Any categoryId;
    if (auto category = manager.getCurrentSetCategory()) {
      categoryId = category->id();
    } else if (auto ids = KLChannelManager::getCategoriesByType(1); ids && !ids->empty()) {
      categoryId = ids->front();
      manager.setCurrentCategory(categoryId);
    }
    platform::base::ErrorPtr error;
    auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(categoryId, &error);
    dispatch::main()->async([weak, categoryId, channels, error] {
      auto self = weak.lock();
      if (!self) return;
      if (channels) {
        if (self->dropdown_) self->view()->bringSubviewToFront(self->dropdown_);
        // Both guides are refreshed, not just the visible one. The hidden guide may hold the same
        // category and day, and switchEpgPerspective would then skip its reload and bring the old
        // channels back into view.
        self->giveGuidesChannels(*channels, categoryId, true);
      } else if (error) {
        // An error is shown to the user with its own text; a failure without one has nothing to
        // show and only goes to the system log.
        Util::showStatus(error->localizedDescription());
      } else {
        platform::base::SystemLog::write("[reloadCurrentCategoryData]Failed to reload current Category Data!");
      }
    });
  });
}

// Asks the visible guide to reload its own data. The channel list, category and day are left as
// they are, unlike in reloadCurrentCategoryData.
void KLEpgViewController::reloadEpg() {
  if (currentEpgPerspective_ == kHorizontal) {
    if (horizontal_) horizontal_->reloadData();
  } else if (vertical_) {
    vertical_->reloadData();
  }
}

// ---- Delegates ----

void KLEpgViewController::didFailToLoadProgramsData(const platform::base::ErrorPtr& error) {
  // Takes down the loader that the choice of a day or category put up; the blocking one would
  // otherwise keep the user from reaching the message and its retry.
  KLLogger::log(3, __func__, __LINE__, "The guide of the day could not be loaded: %@",
                error ? error->localizedDescription() : std::string());
  Util::hideLoader();
  // The guide asks again only when the person does: a middleware that keeps
  // timing out is not asked without end.
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  loadFailureView_->showMessage(localized("RAZIV_EPG_LOAD_ERROR"), [weak] {
    auto self = weak.lock();
    if (!self || !self->currentDate_) return;
    Util::showLoaderBlocking(true, true);
    // The day is read when the user asks again, not when the load failed, so a retry after a
    // change of day loads the day now chosen. Going through setDay sends the request to whichever
    // guide is in view by then.
    self->setDay(*self->currentDate_);
  });
}

void KLEpgViewController::didLoadProgramsData() {
  loadFailureView_->dismiss();
  Util::hideLoader();
  checkAndAddHelp();
}

// Lists the option actions this screen handles itself and leaves the rest to the base class. A
// handler added below needs its action here too, or the answer for it is whatever the base class
// gives.
bool KLEpgViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  using A = KLContentOptionsViewControllerDelegate::Action;
  switch (action) {
    case A::watchLiveWithChannelId:
    case A::switchToChannelWithChannelId:
    case A::playFromStartWithProgramId:
    case A::parentalLocked:
    case A::parentalUnLocked:
      return true;
    default:
      return KLContentWidgetLayoutViewController::respondsToAction(action);
  }
}

// The category sent with the action is ignored; the channel is set within the category this screen
// is showing.
void KLEpgViewController::contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any&) {
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, currentChannelCategoryId_);
  showLivePlayer();
}

void KLEpgViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) {
  contentOptionActionWatchLiveWithChannelId(channelId, categoryId);
}

void KLEpgViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) {
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, currentChannelCategoryId_);
  showLivePlayerWithProgramId(programId);
}

void KLEpgViewController::contentOptionActionParentalLocked() { reloadEpg(); }
void KLEpgViewController::contentOptionActionParentalUnLocked() { reloadEpg(); }

// Runs after each successful program load, as the tips are placed from the frames of controls that
// exist only after firstLoad. The work is queued on the main queue, so it starts after the guide's
// report has been dealt with.
void KLEpgViewController::checkAndAddHelp() {
  std::weak_ptr<KLEpgViewController> weak = selfEpg();
  dispatch::main()->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    const bool tablet = Pavkit::isPad(), rtl = Pavkit::isRTL();
    auto centre = [](const ui::Rect& frame) {
      return ui::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    };
    // The counter lets the tips be added once only. Each path below adds exactly three, so
    // kMaxHelpItems has to match that number: with another value the tips would be added again on
    // later loads and the equality needed to show them could be missed.
    if (self->helpItemsAdded_ != kMaxHelpItems && self->perspectiveSwitchButton_ && self->timelineView_) {
      auto add = [&](long index, const std::string& key, ui::Point point, std::uint64_t alignment) {
        auto tip = std::make_shared<KLHelpDataObject>();
        tip->index = index;
        tip->text = localized(key);
        tip->centerPoint = point;
        tip->helpItemAligment = alignment;
        tip->helpItemType = 1;
        self->helpItems().push_back(tip);
        self->helpItemsAdded_++;
      };
      ui::Point p = centre(self->perspectiveSwitchButton_->frame());
      // The tip is placed below and to the right of the button's centre. On a phone 568 wide the
      // left-to-right button is at x = 523, its centre is (543, 21) and the tip goes to (561, 53).
      // Alignments 1 and 3 change places when the layout runs right to left.
      add(0, "RAZIV_HELP_TAP_TO_CHANGE_VIEW", {p.x + (tablet ? 10 : 18), p.y + (tablet ? 60 : 32)}, rtl ? 1 : 3);
      p = centre(self->timelineView_->frame());
      add(1, "RAZIV_HELP_TAP_TO_CHANGE_DAY", {p.x, p.y + (tablet ? 60 : 32)}, 2);
      if (tablet && self->dropdown_) {
        p = centre(self->dropdown_->frame());
        add(2, "RAZIV_HELP_TAP_TO_CHOOSE_CATEGORY", {p.x, p.y - 120}, rtl ? 3 : 1);
      } else if (self->phoneCategoryButton_) {
        p = centre(self->phoneCategoryButton_->frame());
        add(2, "RAZIV_HELP_TAP_TO_CHOOSE_CATEGORY", {p.x - 14, p.y + 32}, rtl ? 3 : 1);
      } else {
        // With no control to point at, the tip is still added, at the origin, so that the count
        // comes to the same three.
        add(2, "RAZIV_HELP_TAP_TO_CHOOSE_CATEGORY", {0, 0}, rtl ? 3 : 1);
      }
    }
    if (self->helpItemsAdded_ == kMaxHelpItems &&
        KLHelpSettings::sharedInstance().shouldShowHelpForScreen(self->shownHelpForScreen())) {
      // The parent screen shows the help window, not the guide itself; if there is no parent of
      // the base screen class, no help appears.
      if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(self->parentViewController()))
        parent->showHelpWindow(nullptr);
    }
  });
}

}  // namespace lumidor
