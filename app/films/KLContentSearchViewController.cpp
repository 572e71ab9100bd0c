/*
 * Runs a search screen: the text and the checked criteria go to the catalogue and, when a key is
 * set, to a video site, and the hits come back as side-by-side pages with a strip of buttons above
 * them. Each page is one section of a horizontally paged collection view, so a section number, a
 * button's index and selectedPageIndex_ all count the same thing. viewDidLoad builds the views
 * once, layoutViews places them again at each layout pass, and showPages is where new results
 * enter. Sorting hits into pages blocks on the store, so it runs on a background queue and returns
 * to the main one. searchGeneration_ ties those steps together: results that come back under an
 * old number are dropped. Right to left, the order of the pages is reversed, so code must convert
 * between a page's kind and its index and never treat them as equal.
 */
#include "films/KLContentSearchViewController.h"

#include <cmath>

#include "store/KOLSdk.h"
#include "core/KLImageHelper.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Console.h"
#include "core/Util.h"
#include "films/KLContentSearchResultTypeCollectionViewCell.h"
#include "middleware/records/KLLastSearchResults.h"
#include "films/KLSearchProvider.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "films/KLYoutubeSearch.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/KLShellText.h"
#include "shell/controls/KLTextField.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using pavkit::Pavkit;

namespace {

// The kinds of page, in their left-to-right order.
enum PageKind : int { kAllPage = 0, kLivePage = 1, kFilmsPage = 2, kVideosPage = 3 };

// Stands in the same order as the criteria table in buildViews, which pairs the two by position.
// The values become button tags whose sign tells checked from unchecked, so a zero could not be
// used here.
constexpr long kCriteriaTags[] = {KLSearchCriteriaName, KLSearchCriteriaDescription, KLSearchCriteriaCast,
                                  KLSearchCriteriaGenre};

// The kinds of the pages a list of pages holds, in the order shown.
std::vector<int> kindsOfPages(bool withVideos) {
  // Videos go last before the reversal. Left to right the first three indexes are thus the same
  // with or without them, but right to left they all move by one: the all page is at 2 in {films,
  // live, all} and at 3 in {videos, films, live, all}.
  std::vector<int> kinds{kAllPage, kLivePage, kFilmsPage};
  if (withVideos) kinds.push_back(kVideosPage);
  if (Pavkit::isRTL()) std::reverse(kinds.begin(), kinds.end());
  return kinds;
}

// Where a kind's page is among the pages, or past their end when it has none.
long indexOfKind(const std::vector<int>& kinds, int kind) {
  // A missing kind gives the size of the list: videos looked up among three pages gives 3. Callers
  // rely on that number failing the range checks against the page count, so it selects a button
  // without scrolling anywhere.
  auto at = std::find(kinds.begin(), kinds.end(), kind);
  return static_cast<long>(at - kinds.begin());
}

// Runs a handler on the main queue: events may be posted from any thread.
void onMain(std::function<void()> block) {
  // On the main thread the block has finished when onMain returns; from another thread it runs
  // later. A block must therefore own what it uses and not refer to the caller's locals.
  if (platform::dispatch::isMainThread()) {
    block();
  } else {
    platform::dispatch::main()->async(std::move(block));
  }
}

}  // namespace

void KLContentSearchViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentSearchViewController>({kNibName, std::string(kNibName) + "~iPhone"});
}

KLContentSearchViewController::KLContentSearchViewController() = default;

// The listeners were registered with this object's address as their key, so they have to go before
// the address can be used by another object.
KLContentSearchViewController::~KLContentSearchViewController() { KLEventManager::removeListener(this); }

// Works only once a shared_ptr owns the screen, so it can't be called from the constructor. That
// is one reason the views and handlers are set up in viewDidLoad.
std::weak_ptr<KLContentSearchViewController> KLContentSearchViewController::weakSelf() {
  return std::static_pointer_cast<KLContentSearchViewController>(shared_from_this());
}

// Both the videos button and the second request in search hang on this test; without a key the
// screen deals with the catalogue alone.
bool KLContentSearchViewController::isVideoSearchOn() {
  return !KLConfigurationManager::sharedInstance().YOUTUBE_API_KEY().empty();
}

// ---- view ----

void KLContentSearchViewController::viewDidLoad() {
  // The order matters below: buildViews reads headerColor_, addTypeButtons puts its buttons into
  // the strip that buildViews makes, and layoutViews needs both the views and the buttons to
  // exist.
  KLBaseViewController::viewDidLoad();
  setScreenName("Search");
  // Makes the first viewDidAppear, and no later one, bring back the last search.
  onInit_ = true;
  headerColor_ = KLThemeManager::sharedInstance().colorDeselected();
  isSwippingPages_ = false;
  buildViews();
  // Before any search the pages are taken as the three of the catalogue:
  // right to left the all page, at their right end, is the third.
  selectedPageIndex_ = indexOfKind(kindsOfPages(false), kAllPage);
  addTypeButtons();
  registerEvents();
  layoutViews();
}

// Creates the views without frames; layoutViews gives them their places. What depends on the
// reading direction inside a control, such as insets and the side of an image, is settled here
// once.
void KLContentSearchViewController::buildViews() {
  auto& theme = KLThemeManager::sharedInstance();
  const bool pad = Pavkit::isPad();
  const bool rtl = Pavkit::isRTL();
  auto root = view();
  root->setAccessibilityLabel("search view");
  // The screen owns the views and the views own their handlers, so the handlers hold the screen
  // weakly. A strong pointer would close the circle and keep the screen from being freed.
  auto self = weakSelf();

  searchContainerView_ = std::make_shared<ui::View>();
  searchContainerView_->setBackgroundColor(headerColor_);
  root->addSubview(searchContainerView_);

  searchLoupImageView_ = std::make_shared<ui::ImageView>();
  searchLoupImageView_->setImage(ui::imageNamed("searchIcon"));
  searchLoupImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  searchContainerView_->addSubview(searchLoupImageView_);

  searchTextField_ = std::make_shared<KLTextField>();
  searchTextField_->setDelegate(std::static_pointer_cast<KLContentSearchViewController>(shared_from_this()));
  searchTextField_->setFont(theme.fontWithFontSize(3, 1));
  searchTextField_->setTextColor(theme.colorText());
  searchTextField_->setTintColor(ui::Color::whiteColor());
  searchTextField_->updatePlaceHolder(shellText("RAZIV_SEARCH_VIEW_SEARCH_PLACEHOLDER"));
  searchTextField_->setReturnKeyType(ui::ReturnKeyType::search);
  searchTextField_->setAccessibilityLabel("search input");
  searchContainerView_->addSubview(searchTextField_);

  searchButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
  searchButton_->setTitle(std::nullopt, ui::ControlStateNormal);
  searchButton_->setImage(ui::imageNamed(rtl ? "backwardArrowLarger" : "forwardArrowLarger"), ui::ControlStateNormal);
  searchButton_->setAccessibilityLabel("search button");
  searchButton_->addTarget(
      this, [self](ui::Control&, const ui::Event*) {
        if (auto screen = self.lock()) screen->search();
      },
      ui::ControlEventTouchUpInside);
  searchContainerView_->addSubview(searchButton_);

  closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
  closeButton_->setTitle("", ui::ControlStateNormal);
  closeButton_->setImage(ui::imageNamed("closePopupIconGray"), ui::ControlStateNormal);
  // The two values sum to 20 on a pad and 30 on a phone. With the square button of 70 or 50 points
  // set in layoutViews, the icon is left an area of 50 or 20 points a side, shifted towards the
  // top and the trailing edge.
  const double top = pad ? 8 : 10;
  const double bottom = pad ? 12 : 20;
  // The leading side takes the bottom value, the trailing side the top one.
  closeButton_->setContentEdgeInsets(rtl ? ui::EdgeInsets{top, top, bottom, bottom}
                                         : ui::EdgeInsets{top, bottom, bottom, top});
  closeButton_->setAccessibilityLabel("search close");
  closeButton_->addTarget(
      this, [self](ui::Control&, const ui::Event*) {
        if (auto screen = self.lock()) screen->closeSearchView();
      },
      ui::ControlEventTouchUpInside);
  searchContainerView_->addSubview(closeButton_);

  const auto smallFont = theme.fontWithFontSize(1, 1);
  const auto alignment = rtl ? ui::ControlContentHorizontalAlignment::right : ui::ControlContentHorizontalAlignment::left;
  optionsButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
  optionsButton_->setTitle(shellText("RAZIV_SEARCH_VIEW_SHOW_OPTIONS"), ui::ControlStateNormal);
  optionsButton_->setTitleColor(theme.colorText(), ui::ControlStateNormal);
  optionsButton_->titleLabel()->setFont(smallFont);
  optionsButton_->titleLabel()->setTextAlignment(ui::TextAlignment::natural);
  optionsButton_->setContentHorizontalAlignment(alignment);
  // The drop-down's arrow after its title: a control that opens the boxes,
  // not a heading over nothing.
  if (auto arrow = KLImageHelper::getImageForKey("dropdownButtonIcon")) {
    // A button puts its image before its title in its own reading direction, so the direction is
    // forced to the opposite of the screen's to put the arrow last. The 8-point inset is then on
    // the side of the arrow that faces the title: left of it when reading left to right, right of
    // it otherwise.
    optionsButton_->setImage(arrow, ui::ControlStateNormal);
    optionsButton_->setSemanticContentAttribute(rtl ? ui::SemanticContentAttribute::forceLeftToRight
                                                    : ui::SemanticContentAttribute::forceRightToLeft);
    optionsButton_->setImageEdgeInsets(rtl ? ui::EdgeInsets{0, 0, 0, 8} : ui::EdgeInsets{0, 8, 0, 0});
  }
  optionsButton_->setAccessibilityLabel(shellText("RAZIV_SEARCH_VIEW_SHOW_OPTIONS"));
  optionsButton_->addTarget(
      this, [self](ui::Control&, const ui::Event*) {
        if (auto screen = self.lock()) screen->showOptions();
      },
      ui::ControlEventTouchUpInside);
  root->addSubview(optionsButton_);

  optionsContainerView_ = std::make_shared<ui::View>();
  optionsContainerView_->setHidden(true);
  optionsContainerView_->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(optionsContainerView_);

  // Holds the addresses of the fields, so the loop below can fill all four. The row order must
  // match kCriteriaTags, and the loop's count must match the length of both.
  const std::pair<std::shared_ptr<ui::Button>*, const char*> criteria[] = {
      {&criteriaNameButton_, "RAZIV_SEARCH_VIEW_CRITERIA_NAME"},
      {&criteriaDescriptionButton_, "RAZIV_SEARCH_VIEW_CRITERIA_DESCRIPTION"},
      {&criteriaCastButton_, "RAZIV_SEARCH_VIEW_CRITERIA_CAST"},
      {&criteriaGenreButton_, "RAZIV_SEARCH_VIEW_CRITERIA_GENRE"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
    button->setTitle(shellText(criteria[i].second), ui::ControlStateNormal);
    button->setTitleColor(theme.colorText(), ui::ControlStateNormal);
    button->titleLabel()->setFont(smallFont);
    button->setTitleEdgeInsets(rtl ? ui::EdgeInsets{0, 0, 0, 5} : ui::EdgeInsets{0, 5, 0, 0});
    // Right to left the box stands after its title, at the leading edge, 5
    // points from it (before the title, the title's inset ran into it).
    if (rtl) button->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
    button->setContentHorizontalAlignment(alignment);
    // The boxes start checked: the selected image goes with a positive tag. selectedCriteria reads
    // four checked boxes as no restriction, so a search without touching the options covers
    // everything.
    button->setImage(ui::imageNamed("checkboxIconSelected"), ui::ControlStateNormal);
    button->setTag(kCriteriaTags[i]);
    button->addTarget(
        this, [self](ui::Control& sender, const ui::Event*) {
          if (auto screen = self.lock()) screen->didSelectCriteriaButton(static_cast<ui::Button&>(sender));
        },
        ui::ControlEventTouchUpInside);
    optionsContainerView_->addSubview(button);
    *criteria[i].first = std::move(button);
  }

  typeScrollView_ = std::make_shared<ui::ScrollView>();
  // The strip can't be dragged, and it stays hidden until showPages has pages for its buttons to
  // lead to.
  typeScrollView_->setScrollEnabled(false);
  typeScrollView_->setShowsHorizontalScrollIndicator(false);
  typeScrollView_->setHidden(true);
  root->addSubview(typeScrollView_);

  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  // With no spacing and no insets, page n begins exactly at n times the view's width. Paging,
  // scrollToSelectedPage and scrollViewDidScroll all count on this; a gap of even one point would
  // add up from page to page.
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({0, 0, 0, 0});
  resultsCollectionView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
  resultsCollectionView_->registerClassForCellWithReuseIdentifier<KLContentSearchResultTypeCollectionViewCell>(
      KLContentSearchResultTypeCollectionViewCell::kReuseIdentifier);
  auto me = std::static_pointer_cast<KLContentSearchViewController>(shared_from_this());
  resultsCollectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(me));
  resultsCollectionView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(me));
  resultsCollectionView_->setBackgroundColor(ui::Color::clearColor());
  resultsCollectionView_->setPagingEnabled(true);
  resultsCollectionView_->setShowsHorizontalScrollIndicator(false);
  resultsCollectionView_->setBounces(true);
  resultsCollectionView_->setAlwaysBounceHorizontal(true);
  resultsCollectionView_->setAccessibilityIdentifier("search pages");
  // Edge to edge on a notched phone too, as the film pages are.
  if (Util::isPhoneX()) {
    resultsCollectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::never);
  }
  root->addSubview(resultsCollectionView_);

  noSearchResultsLabel_ = std::make_shared<ui::Label>();
  noSearchResultsLabel_->setText(shellText("RAZIV_SEARCH_VIEW_NO_RESULTS"));
  noSearchResultsLabel_->setTextAlignment(ui::TextAlignment::center);
  noSearchResultsLabel_->setFont(theme.fontWithFontSize(2, 1));
  noSearchResultsLabel_->setTextColor(theme.colorText());
  noSearchResultsLabel_->setHidden(true);
  root->addSubview(noSearchResultsLabel_);
}

// Makes the strip's buttons. A button's tag is its kind and never changes, while its index is the
// place of its page and is set again by showPages with each new set of pages.
void KLContentSearchViewController::addTypeButtons() {
  const bool videos = isVideoSearchOn();
  std::vector<std::pair<int, const char*>> kinds{{kAllPage, "RAZIV_SEARCH_VIEW_TYPE_ALL"},
                                                 {kLivePage, "RAZIV_SEARCH_VIEW_TYPE_LIVE"},
                                                 {kFilmsPage, "RAZIV_SEARCH_VIEW_TYPE_MOVIES"}};
  if (videos) kinds.emplace_back(kVideosPage, "RAZIV_SEARCH_VIEW_TYPE_YOUTUBE");
  // No pages exist yet, so the indexes are those of the three catalogue pages, matching
  // selectedPageIndex_ in viewDidLoad. The videos button gets 3, past the end. Right to left,
  // films, live and all get 0, 1 and 2.
  const std::vector<int> pageKinds = kindsOfPages(false);
  auto self = weakSelf();
  for (const auto& [kind, key] : kinds) {
    auto button = KLCategoryMenuButton::initWithFrame(ui::Rect{}, shellText(key), false);
    button->setTag(kind);
    button->setIndex(indexOfKind(pageKinds, kind));
    // The all page is the one selected at the start, so its button alone goes without the header
    // colour, in line with what highlightTypeButton does later.
    button->setBackgroundColor(kind == kAllPage ? std::nullopt : headerColor_);
    button->addTarget(shared_from_this(), [self](KLCategoryMenuButton& tapped) {
      if (auto screen = self.lock()) screen->didSelectTypeButton(tapped);
    });
    typeScrollView_->addSubview(button);
    typeButtons_.push_back(std::move(button));
  }
}

// Layout passes can come many times, on rotation for example, so layoutViews works from the
// current bounds alone and may be repeated freely.
void KLContentSearchViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  layoutViews();
}

void KLContentSearchViewController::layoutViews() {
  const bool pad = Pavkit::isPad();
  const bool rtl = Pavkit::isRTL();
  const ui::Rect bounds = view()->bounds();
  const double width = bounds.size.width;
  // Frames are written left to right and mirrored for a right-to-left layout.
  auto place = [&](const std::shared_ptr<ui::View>& v, ui::Rect frame, double within) {
    // Mirrors within the parent's width. In a width of 400 the phone's magnifier, at x 20 and 22
    // wide, moves to 400 - 20 - 22 = 358, which leaves the same 20 points at the right edge.
    if (rtl) frame.origin.x = within - frame.origin.x - frame.size.width;
    v->setFrame(frame);
  };

  const double headerHeight = pad ? 70 : 50;
  searchContainerView_->setFrame({0, 0, width, headerHeight});
  const double loup = pad ? 30 : 22;
  const double button = headerHeight;
  place(searchLoupImageView_, {20, (headerHeight - loup) / 2, loup, loup}, width);
  place(closeButton_, {width - button, 0, button, button}, width);
  place(searchButton_, {width - 2 * button, 0, button, button}, width);
  // The field takes what lies between the icon and the two buttons, less 8 points. On a phone 400
  // wide it starts at 20 + 22 + 12 = 54 and is 400 - 100 - 54 - 8 = 238 wide.
  const double fieldX = 20 + loup + 12;
  place(searchTextField_, {fieldX, 0, width - 2 * button - fieldX - 8, headerHeight}, width);

  const double optionsHeight = pad ? 40 : 30;
  const double optionsY = headerHeight + 6;
  place(optionsButton_, {20, optionsY, pad ? 300.0 : 220.0, optionsHeight}, width);
  // Covers the same row as the options button. Only one of the two is visible at a time, and
  // showOptions swaps them.
  optionsContainerView_->setFrame({0, optionsY, width, optionsHeight});
  const double criteriaWidth = pad ? 180 : 120;
  const std::shared_ptr<ui::Button> boxes[] = {criteriaNameButton_, criteriaDescriptionButton_, criteriaCastButton_,
                                               criteriaGenreButton_};
  for (std::size_t i = 0; i < 4; ++i) {
    place(boxes[i], {20 + static_cast<double>(i) * criteriaWidth, 0, criteriaWidth, optionsHeight}, width);
  }

  const double stripHeight = pad ? 44 : 34;
  const double stripY = optionsY + optionsHeight + 6;
  typeScrollView_->setFrame({0, stripY, width, stripHeight});
  const double w = pad ? 180 : 100;
  const double n = static_cast<double>(typeButtons_.size());
  for (std::size_t i = 0; i < typeButtons_.size(); ++i) {
    // Left to right: all, live, films, videos from x 0. Right to left the
    // films button starts at W - n * (w + 1), then live and all; the videos
    // button takes the slot after all, so every button stays within the
    // strip.
    const long kind = typeButtons_[i]->tag();
    // Right to left, kFilmsPage - kind counts films as 0, live as 1 and all as 2. For videos that
    // sum would give -1, outside the strip, hence the slot of its own.
    const double position = !rtl                 ? static_cast<double>(i)
                            : kind == kVideosPage ? 3
                                                  : static_cast<double>(kFilmsPage - kind);
    // The step is one point wider than a button, which leaves a thin line between neighbours.
    // Right to left in a width of 400 with three buttons of 100, the row starts at 400 - 303 = 97,
    // and the others stand at 198 and 299.
    const double x = rtl ? width - n * (w + 1) + position * (w + 1) : position * (w + 1);
    typeButtons_[i]->setFrame({x, 0, w, stripHeight});
    // The title keeps the whole height (the button only resizes its width).
    const double padding = typeButtons_[i]->padding();
    typeButtons_[i]->textLabel()->setFrame({padding, 0, w - 2 * padding, stripHeight});
  }
  typeScrollView_->setContentSize(pad ? ui::Size{width, stripHeight} : ui::Size{(w + 1) * (n + 1), stripHeight});

  const double pagesY = stripY + stripHeight;
  // A view too low to hold the header and the strip gives the pages a height of zero, not a
  // negative one.
  const ui::Rect pages{0, pagesY, width, std::max(0.0, bounds.size.height - pagesY)};
  // Acts only when the area really changed, so an ordinary layout pass doesn't disturb a swipe
  // under way. After a change of width the old offset would lie between pages: page 1 is at 400 in
  // a width of 400 but at 600 in a width of 600. The layout is invalidated first so that the cells
  // take the new size.
  if (resultsCollectionView_->frame() != pages) {
    resultsCollectionView_->setFrame(pages);
    resultsCollectionView_->collectionViewLayout()->invalidateLayout();
    if (!searchResults_.empty()) scrollToSelectedPage(false);
  }
  noSearchResultsLabel_->setFrame({20, pagesY + 20, width - 40, pad ? 60.0 : 40.0});
}

void KLContentSearchViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  // Coming back from another screen keeps the results and the text as they were left.
  if (!onInit_) return;
  onInit_ = false;
  auto self = weakSelf();
  // Read on the main thread before the work leaves it. If search runs in the meantime it raises
  // the number, and the comparison below then fails.
  const std::uint64_t generation = searchGeneration_;
  platform::dispatch::global()->async([self, generation] {
    // Both reading the last results and sorting them happen off the main thread, since the sorting
    // waits for the store. Nothing of the screen is touched here, so it may be freed while this
    // runs.
    auto last = KLSearchProvider::getLastSearchResultsWithError(nullptr);
    Pages pages;
    if (last) {
      const auto hits = last->searchResults();
      pages = pagesForSearchResults(SearchResultList(hits.begin(), hits.end()));
    }
    platform::dispatch::main()->async([self, generation, last, pages = std::move(pages)]() mutable {
      auto screen = self.lock();
      // A search the user started meanwhile wins over the last one.
      if (!screen || generation != screen->searchGeneration_) return;
      if (last && !last->searchQuery().empty()) {
        screen->searchTextField_->setText(last->searchQuery());
        // Only the boxes and the text are restored; no new search is sent. The hits shown are the
        // stored ones, though their products are asked for again.
        screen->restoreCriteria(last->searchCriteria());
        // The pages of the last search now exist: no "No results" over
        // them, whatever it found.
        screen->showPages(std::move(pages), true);
        // At a desktop no keyboard slides over the hits: the query shown
        // takes the typing at once, as an empty one does.
        if (!ui::Keyboard::isOnScreenKeyboardAvailable()) screen->searchTextField_->becomeFirstResponder();
      } else {
        // Without a last search there is nothing to look at, so typing can begin straight away.
        screen->searchTextField_->becomeFirstResponder();
      }
    });
  });
}

void KLContentSearchViewController::viewWillDisappear(bool animated) {
  KLBaseViewController::viewWillDisappear(animated);
  searchTextField_->resignFirstResponder();
}

// ---- events ----

void KLContentSearchViewController::registerEvents() {
  // The handlers copy the notification, as onMain may run them after the sender has moved on. Each
  // then locks the weak pointer on the main thread, so an event that arrives after the screen is
  // gone does nothing.
  auto self = weakSelf();
  auto selected = [self](const platform::foundation::Notification& notification) {
    onMain([self, notification] {
      if (auto screen = self.lock()) screen->didSelectCellNotification(notification);
    });
  };
  auto longPressed = [self](const platform::foundation::Notification& notification) {
    onMain([self, notification] {
      if (auto screen = self.lock()) screen->didLongPressedCellNotification(notification);
    });
  };
  auto reload = [self](const platform::foundation::Notification&) {
    onMain([self] {
      if (auto screen = self.lock()) screen->reloadCollectionView();
    });
  };
  KLEventManager::listenForEvent(KLEventSearchCellViewSelected, this, selected);
  KLEventManager::listenForEvent(KLEventSearchCellViewLongPressed, this, longPressed);
  // A long press on a programme posted under this other event gets the same handling as one from a
  // search cell.
  KLEventManager::listenForEvent(KLEventMyTvCellViewProgramLongPressed, this, longPressed);
  // Locking and unlocking change no hits, so the cells are filled again from the pages already
  // held, with no new search.
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, reload);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, reload);
}

void KLContentSearchViewController::reloadCollectionView() { resultsCollectionView_->reloadData(); }

void KLContentSearchViewController::didSelectCellNotification(const platform::foundation::Notification& notification) {
  const Dictionary* info = &notification.userInfo;
  // Content comes before a programme id: once the key is present this branch returns, even when
  // the content turns out to have no usable media item.
  if (const Any* content = info->find("content")) {
    content_ = content->getObject<KOLContent>();
    if (!content_) return;
    const auto items = content_->contentMediaItems();
    if (items.empty() || !items.front()) return;
    const std::string mediaId = items.front()->contentMediaId().value_or("");
    auto store = KOLSdk::sharedInstance().store();
    auto self = weakSelf();
    // The answer may come after the user has left, so the screen is held weakly while the store is
    // held until the callback is done. The error isn't examined: an empty list or a null first
    // product ends the request with a log line.
    store->productsForContentMediaId(mediaId, [self, store, mediaId](KOLStore::AnyProductList products, platform::ErrorPtr) {
      auto screen = self.lock();
      if (!screen) return;
      if (products.empty() || !products.front()) {
        KLLog(2, "Could not find Product with contentMediaId: %@", mediaId);
        return;
      }
      const auto& first = products.front();
      // The list's element type is wider than KLProduct, so a product that really is one is
      // wrapped under that type and any other is passed on as it came.
      const Any product = std::dynamic_pointer_cast<KLProduct>(first)
                              ? Any::object(std::dynamic_pointer_cast<KLProduct>(first))
                              : Any::object(first);
      screen->showOptionsViewForProduct(product, 2, screen->self(), Array{});
    });
    return;
  }
  if (const Any* programId = info->find("programId")) showOptionsForProgramId(*programId);
}

void KLContentSearchViewController::didLongPressedCellNotification(const platform::foundation::Notification& notification) {
  const Dictionary* info = &notification.userInfo;
  // A movie id wins when both are present, and a notification with neither is ignored.
  if (const Any* movieId = info->find("movieId")) {
    showOptionsForMovieId(*movieId);
  } else if (const Any* programId = info->find("programId")) {
    showOptionsForProgramId(*programId);
  }
}

// Collects the programmes of the selected page, and its films too when asked, in page order. The
// result is empty when the selected index has no page, as after a tap on the videos button when no
// videos were found.
Array KLContentSearchViewController::currentPageItems(bool withMovies) const {
  Array items;
  if (selectedPageIndex_ < 0 || static_cast<std::size_t>(selectedPageIndex_) >= searchResults_.size()) return items;
  for (const auto& hit : searchResults_[static_cast<std::size_t>(selectedPageIndex_)]) {
    // Must come before the cast below. That cast isn't checked at run time, and a video hit is not
    // a KLSearchResult.
    if (!hit || hit->isYoutube()) continue;
    auto result = std::static_pointer_cast<KLSearchResult>(hit);
    if (result->type() == KLSearchResultTypeProgram) {
      if (result->program()) items.push_back(Any::object(result->program()));
    } else if (withMovies && (result->type() == KLSearchResultTypeMovie || result->type() == KLSearchResultTypeInfo)) {
      if (result->movie()) items.push_back(Any::object(result->movie()));
    }
  }
  return items;
}

void KLContentSearchViewController::showOptionsForMovieId(const Any& movieId) {
  // The neighbours are stored before the options open, so the list is in place by then. From a
  // film the list mixes films and programmes; from a programme it holds programmes only.
  KLUserStorage::cacheCurrentCategoryItems(Any(currentPageItems(true)));
  showOptionsViewForContentId(movieId, Any(), 2, self());
}

void KLContentSearchViewController::showOptionsForProgramId(const Any& programId) {
  KLUserStorage::cacheCurrentCategoryItems(Any(currentPageItems(false)));
  showOptionsViewForContentId(programId, Any(), 1, self());
}

// ---- actions ----

bool KLContentSearchViewController::textFieldShouldReturn(ui::TextField& textField) {
  textField.resignFirstResponder();
  search();
  return true;
}

// Works one way: nothing on this screen hides the boxes again or brings the button back.
void KLContentSearchViewController::showOptions() {
  optionsButton_->setHidden(true);
  optionsContainerView_->setHidden(false);
}

// The screen doesn't remove itself but asks its delegate to. With no delegate, or one that doesn't
// take the operation, it stays open.
void KLContentSearchViewController::closeSearchView() {
  auto delegate = this->delegate();
  if (delegate && delegate->respondsTo(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    delegate->dismissViewController(self());
  }
}

void KLContentSearchViewController::setCriteriaButton(ui::Button& button, bool selected) {
  // The tag keeps both the criterion, as its size, and the state, as its sign. A box tagged 4,
  // say, becomes -4 when unchecked and 4 again when checked. Taking the absolute value first makes
  // repeated calls with the same state harmless.
  const long tag = std::labs(button.tag());
  button.setTag(selected ? tag : -tag);
  button.setImage(ui::imageNamed(selected ? "checkboxIconSelected" : "checkboxIcon"), ui::ControlStateNormal);
}

void KLContentSearchViewController::didSelectCriteriaButton(ui::Button& button) {
  // A negative tag means unchecked, so passing that test as the new state flips the box.
  setCriteriaButton(button, button.tag() < 0);
}

void KLContentSearchViewController::restoreCriteria(const std::optional<std::vector<std::string>>& criteria) {
  // selectedCriteria yields no list when all boxes or none are checked, so just one to three words
  // count as a restriction. Otherwise the boxes are left alone and the options stay closed.
  if (!criteria || criteria->empty() || criteria->size() > 3) return;
  for (const auto& subview : optionsContainerView_->subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(subview);
    if (!button) continue;
    // The box may be unchecked already, and its negative tag would match no criterion.
    const auto value = static_cast<std::uint64_t>(std::labs(button->tag()));
    const bool listed = std::any_of(criteria->begin(), criteria->end(), [&](const std::string& word) {
      return KLSearchResult::searchCriteriaForCriteriaString(word) == value;
    });
    setCriteriaButton(*button, listed);
  }
  showOptions();
}

// Returns the words of the checked boxes, or nothing when the choice doesn't narrow the search.
// With four boxes, two checked give two words, while none and four both give nullopt, so
// unchecking everything searches everything.
std::optional<std::vector<std::string>> KLContentSearchViewController::selectedCriteria() const {
  std::vector<std::string> words;
  std::size_t boxes = 0;
  for (const auto& subview : optionsContainerView_->subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(subview);
    if (!button) continue;
    ++boxes;
    if (button->tag() > 0) {
      if (auto word = KLSearchResult::stringForSearchCriteria(static_cast<std::uint64_t>(button->tag()))) {
        words.push_back(*word);
      }
    }
  }
  if (words.empty() || words.size() == boxes) return std::nullopt;
  return words;
}

void KLContentSearchViewController::search() {
  // showPages takes the loader away again. A search overtaken by a newer one returns before that,
  // which leaves the loader up for the search still running.
  Util::showLoader();
  searchTextField_->resignFirstResponder();
  const std::string text = searchTextField_->text();
  const auto criteria = selectedCriteria();
  // Raised before any request goes out, so work begun earlier carries a smaller number. If search
  // 5 is still sorting when search 6 starts, the pages of 5 are thrown away whichever finishes
  // first.
  const std::uint64_t generation = ++searchGeneration_;
  auto self = weakSelf();

  // Sorts the hits into pages off the main thread (the store is asked for
  // each film's product), then shows them unless a newer search began.
  auto showHits = [self, generation](SearchResultList hits, platform::ErrorPtr videoError) {
    platform::dispatch::global()->async([self, generation, hits = std::move(hits), videoError] {
      Pages pages = pagesForSearchResults(hits);
      const bool anyHits = !hits.empty();
      platform::dispatch::main()->async([self, generation, anyHits, pages = std::move(pages), videoError]() mutable {
        auto screen = self.lock();
        if (!screen || generation != screen->searchGeneration_) return;
        screen->showPages(std::move(pages), anyHits);
        // Shown after the pages because showPages hides the loader, which would take this message
        // with it. A failed video search still leaves the catalogue's hits on screen.
        if (videoError) {
          Util::showLoaderWithError(videoError->localizedDescription());
          KLLog(3, "Failed to add youtube search items to search results. Error: %@", videoError->localizedDescription());
        }
      });
    });
  };

  // Trimming serves this test only; the text is sent on as typed. An empty query still goes
  // through showHits, so old results are replaced by empty pages and the loader is removed.
  if (pavkit::string::trim(text).empty()) {
    // Nothing to look for: neither the catalogue nor the video site is asked.
    showHits({}, nullptr);
    return;
  }

  // The catalogue and the video site are asked at once; both answer on the
  // main queue, where the second one to come shows the pages.
  struct Join {
    int pending = 0;
    SearchResultList catalogue;
    std::optional<KLYoutubeSearch::Items> videos;
    platform::ErrorPtr videoError;
  };
  // Shared by the callbacks, since search returns long before they are due.
  auto join = std::make_shared<Join>();
  const bool videoSearch = isVideoSearchOn();
  // The full count is set before either request starts. Counting up as they start would let a
  // quick catalogue answer reach zero and show the pages without the videos.
  join->pending = videoSearch ? 2 : 1;
  auto finish = [join, showHits] {
    if (--join->pending > 0) return;
    // Catalogue hits go before videos whichever answered first, so the all page has the same order
    // from one run to the next. With two requests the first answer brings the count to 1 and
    // returns; the second brings it to 0 and gets here.
    SearchResultList hits = join->catalogue;
    if (join->videos) hits.insert(hits.end(), join->videos->begin(), join->videos->end());
    showHits(std::move(hits), join->videoError);
  };
  KLSearchProvider::searchResultsForQuery(
      text, KLSearchResultTypeNone, criteria,
      [join, finish](std::optional<KLSearchProvider::Results> results, platform::ErrorPtr) {
        // No results add nothing, but finish must be called all the same, or the videos would wait
        // for a count that never reaches zero. Null hits are dropped so they don't count as
        // something found.
        if (results) {
          for (const auto& hit : *results) {
            if (hit) join->catalogue.push_back(hit);
          }
        }
        finish();
      });
  if (videoSearch) {
    KLYoutubeSearch(text).search([join, finish](std::optional<KLYoutubeSearch::Items> items, platform::ErrorPtr error) {
      join->videos = std::move(items);
      join->videoError = error;
      finish();
    });
  }
}

// Sorts hits into pages, each page keeping the order of the hits. It blocks on the store for
// films, so it belongs off the main thread, where both callers run it. It uses no screen, but it
// does write the product into the hits.
KLContentSearchViewController::Pages KLContentSearchViewController::pagesForSearchResults(const SearchResultList& hits) {
  Page all, live, films, videos;
  std::shared_ptr<KOLStore> store;
  for (const auto& hit : hits) {
    if (!hit) continue;
    switch (hit->type()) {
      case KLSearchResultTypeProgram:
        live.push_back(hit);
        all.push_back(hit);
        break;
      case KLSearchResultTypeMovie:
      case KLSearchResultTypeInfo: {
        auto result = std::static_pointer_cast<KLSearchResult>(hit);
        auto contentInfo = result->movie() ? result->movie()->contentInfo() : nullptr;
        // Fetched at the first film and kept for the rest, so a search without films never asks
        // for the store.
        if (!store) store = KOLSdk::sharedInstance().store();
        platform::ErrorPtr error;
        std::optional<KOLStore::ContentMediaList> media;
        if (contentInfo) media = store->syncFetchContentMediasForContentInfo(*contentInfo, &error);
        // Each break in this case leaves the switch and not the loop: this one film is dropped
        // from both its pages and the next hit is handled.
        if (error || !contentInfo) {
          consolePrint("Failed to get content media items from store. Error: " +
                                           (error ? error->localizedDescription() : std::string("no content info")));
          break;
        }
        std::vector<std::string> ids;
        // Missing media is treated as an empty list, and items without an id are passed over. The
        // film is then judged by whether the ids left yield a product.
        for (const auto& item : media.value_or(KOLStore::ContentMediaList{})) {
          if (item && item->contentMediaId()) ids.push_back(*item->contentMediaId());
        }
        // The error is still null at this point, since a set one has left the switch above, so the
        // test below speaks of this call alone.
        auto products = store->productsForContentMediaIds(ids, 2, &error);
        if (error) {
          consolePrint("Failed to get products for contentMediaIds. Error: " +
                                           error->localizedDescription());
          break;
        }
        if (!products || products->empty() || !products->front()) {
          consolePrint("No product found for search result.");
          break;
        }
        // Set before the hit enters a page, so no film is listed without its product. When there
        // are several, the first is taken.
        result->setProduct(products->front());
        films.push_back(hit);
        all.push_back(hit);
        break;
      }
      case KLYoutubeResultItem::kType:
        videos.push_back(hit);
        all.push_back(hit);
        break;
      default:
        break;
    }
  }
  // The three catalogue pages are there even when empty, and the videos page only when it has
  // hits. showPages depends on this: more than three pages means that videos are among them. The
  // reversal must match the one in kindsOfPages, or buttons would lead to the wrong pages.
  Pages pages{std::move(all), std::move(live), std::move(films)};
  if (!videos.empty()) pages.push_back(std::move(videos));
  if (Pavkit::isRTL()) std::reverse(pages.begin(), pages.end());
  return pages;
}

void KLContentSearchViewController::showPages(Pages pages, bool anyHits) {
  // The selected kind of page stays selected; its index follows the pages.
  const auto oldKinds = kindsOfPages(searchResults_.size() > 3);
  // Turns the old index back into a kind. An index past the end can come from the videos button
  // having been tapped without a videos page: index 3 among three kinds is read as videos.
  const int selectedKind = selectedPageIndex_ >= 0 && static_cast<std::size_t>(selectedPageIndex_) < oldKinds.size()
                               ? oldKinds[static_cast<std::size_t>(selectedPageIndex_)]
                               : kVideosPage;
  const auto kinds = kindsOfPages(pages.size() > 3);
  // The old pages' number had to be read before this line replaces them. From here on the data,
  // the button indexes and the selection must all change before the view reloads, as they refer to
  // one another.
  searchResults_ = std::move(pages);
  for (auto& button : typeButtons_) button->setIndex(indexOfKind(kinds, static_cast<int>(button->tag())));
  // Right to left with all selected, the index goes from 2 to 3 when videos join. If videos were
  // selected and none came this time, the index is 3 of three pages: the button stays lit and
  // scrollToSelectedPage does nothing.
  selectedPageIndex_ = indexOfKind(kinds, selectedKind);
  highlightTypeButton(selectedPageIndex_);
  resultsCollectionView_->reloadData();
  // Forces the layout now, so the content is as wide as the new pages before the offset is set.
  // Otherwise the scroll could be measured against the old number of pages.
  resultsCollectionView_->layoutIfNeeded();
  scrollToSelectedPage(false);
  // "No results" only when the search found nothing: hits that are all films
  // without a product leave the pages empty, without the text.
  noSearchResultsLabel_->setHidden(anyHits);
  typeScrollView_->setHidden(false);
  Util::hideLoader();
}

void KLContentSearchViewController::scrollToSelectedPage(bool animated) {
  // Covers an index with no page, which is a normal state here. Otherwise page 2 in a width of 400
  // goes to offset 800.
  if (selectedPageIndex_ < 0 || selectedPageIndex_ >= numberOfSectionsInCollectionView(*resultsCollectionView_)) return;
  const double width = resultsCollectionView_->bounds().size.width;
  const ui::Point target{width * static_cast<double>(selectedPageIndex_), 0};
  if (animated) {
    resultsCollectionView_->setContentOffset(target, true);
  } else {
    resultsCollectionView_->setContentOffset(target);
  }
}

// Compares indexes and not tags, so the buttons must have been renumbered for the current pages
// first. An index that no button has leaves them all in the header colour.
void KLContentSearchViewController::highlightTypeButton(long index) {
  for (auto& button : typeButtons_) {
    button->setBackgroundColor(button->index() == index ? std::optional<ui::Color>(ui::Color::clearColor()) : headerColor_);
  }
}

void KLContentSearchViewController::didSelectTypeButton(KLCategoryMenuButton& button) {
  // The selection moves even when the kind has no page, as with videos when none were found. The
  // button lights up while the pages stay where they are, and the choice holds if the next search
  // does find some.
  selectedPageIndex_ = button.index();
  highlightTypeButton(selectedPageIndex_);
  if (selectedPageIndex_ < numberOfSectionsInCollectionView(*resultsCollectionView_)) scrollToSelectedPage(true);
}

// ---- content options ----

bool KLContentSearchViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  // These two are answered for the screen itself, whatever its search delegate can do; whether the
  // delegate takes part is found out when the action is carried out.
  if (action == Action::switchToChannelWithChannelId || action == Action::playFromStartWithProgramId) return true;
  return KLBaseViewController::respondsToAction(action);
}

void KLContentSearchViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId,
                                                                                    const Any& categoryId) {
  // The delegate is fetched before the screen closes, so the call that follows doesn't depend on
  // the state of a dismissed screen. Closing comes first so that playback isn't started under an
  // open search.
  auto delegate = searchDelegate();
  if (delegate &&
      delegate->respondsToSearchAction(KLContentSearchViewControllerDelegate::Action::switchToChannelWithChannelId)) {
    closeSearchView();
    delegate->contentOptionActionSwitchToChannelWithChannelId(channelId, categoryId);
    return;
  }
  // With no delegate to switch the channel the search stays open, and the user is told rather than
  // left with a tap that did nothing.
  Util::showLoaderWithError(shellText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
}

void KLContentSearchViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId,
                                                                                  const Any& channelId) {
  // Goes through the same steps as the channel switch: check, close, then hand over. On failure
  // the screen stays and shows the error.
  auto delegate = searchDelegate();
  if (delegate &&
      delegate->respondsToSearchAction(KLContentSearchViewControllerDelegate::Action::playFromStartWithProgramId)) {
    closeSearchView();
    delegate->contentOptionActionPlayFromStartWithProgramId(programId, channelId);
    return;
  }
  Util::showLoaderWithError(shellText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
}

// ---- pages ----

long KLContentSearchViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
  // Also serves as the upper limit for selectedPageIndex_ in the scrolling methods. It is zero
  // before the first results, so a scroll asked for then does nothing.
  return static_cast<long>(searchResults_.size());
}

// A page is one cell that fills it; the hits are listed inside that cell.
long KLContentSearchViewController::numberOfItemsInSection(ui::CollectionView&, long) { return 1; }

std::shared_ptr<ui::CollectionViewCell> KLContentSearchViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLContentSearchResultTypeCollectionViewCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(KLContentSearchResultTypeCollectionViewCell::kReuseIdentifier,
                                                            indexPath));
  const long section = indexPath.section();
  if (cell) {
    // Cells are reused, so a section out of range is given an empty list and not skipped: the cell
    // would otherwise go on showing the hits of another page.
    cell->setSearchResults(section >= 0 && static_cast<std::size_t>(section) < searchResults_.size()
                               ? searchResults_[static_cast<std::size_t>(section)]
                               : SearchResultList{});
  }
  return cell;
}

std::optional<ui::Size> KLContentSearchViewController::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                              ui::CollectionViewLayout&,
                                                                              const ui::IndexPath&) {
  // One cell as large as the view makes the paging step equal to one section. layoutViews
  // invalidates the layout when the size changes so that this is asked again.
  return collectionView.bounds().size;
}

// Marks scrolling begun by a finger. Scrolling started by a button leaves the flag off, and the
// flag is cleared when the pages come to rest.
void KLContentSearchViewController::scrollViewWillBeginDragging(ui::ScrollView&) { isSwippingPages_ = true; }

void KLContentSearchViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { isSwippingPages_ = false; }

void KLContentSearchViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) { isSwippingPages_ = false; }

void KLContentSearchViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // A tap on a button has already set the selection. Following its animation here would light up
  // each page passed on the way, from the first to the third by way of the second.
  if (!isSwippingPages_) return;
  const double width = scrollView.bounds().size.width;
  // A view not yet laid out has no width to divide by.
  if (width <= 0) return;
  // The page changes at the halfway point. In a width of 400, offset 150 gives floor(-0.125) + 1 =
  // 0, and offset 250 gives floor(0.125) + 1 = 1. The floor is needed because a plain cast rounds
  // -0.125 to 0 and would pick page 1 too early.
  const long page = static_cast<long>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
  // Scroll events come many times per page, so the buttons are recoloured only when the page has
  // changed.
  if (page == selectedPageIndex_) return;
  selectedPageIndex_ = page;
  highlightTypeButton(page);
}

}  // namespace lumidor
