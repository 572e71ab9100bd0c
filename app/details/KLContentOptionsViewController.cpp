// The options screen's state, loading and presentation.
#include "details/KLContentOptionsViewController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "casting/CastSummaryView.h"
#include "casting/FlingToolbox.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsEpgActionMenu.h"
#include "details/KLContentOptionsManager.h"
#include "details/KLContentOptionsPromotionActionMenu.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "shell/controls/KLVODImageView.h"
#include "details/KLPurchaseVariantCells.h"
#include "store/ProductViewModel.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Promotion.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TextView.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "core/KLImageHelper.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
namespace SystemLog = platform::base::SystemLog;

namespace {

// The spinner is found again through this tag: loadVodActionMenu looks for it before adding one,
// and p_vodActionMenuRemoveActivityIndicator looks for it to take it off. No field holds the
// spinner, so another view inside the film menu must not carry the same tag.
constexpr long kVodMenuSpinnerTag = 1;
const char* const kContentLoadError = "Could not load content data!";

std::string screenText(const std::string& key) { return details::localized(key); }

// The option list of an item, from values read on the main thread (the
// builders wait for the middleware, so this runs on a global queue).
KLContentOptions optionsFor(std::uint64_t type, const platform::base::Any& contentId,
                            const std::optional<std::string>& contentUid, const std::shared_ptr<KOLContent>& content) {
  // Each kind asks its builder with a number of its own: 1 for a programme or reminder, 2 for a
  // film, 3 for a recording. A programme or recording whose builder returns no value gets an empty
  // list, and a missing uid is passed on as an empty string. A promotion falls into the default
  // and has no options; its menu gets a picture instead.
  switch (type) {
    case KLContentOptionsTypeProgram:
    case KLContentOptionsTypeReminder:
      return KLContentOptionsManager::provideOptionsForContentId(contentId, 1).value_or(KLContentOptions());
    case KLContentOptionsTypeMovie:
      return KLContentOptionsManager::provideOptionsForContent(content, 2);
    case KLContentOptionsTypeRecording:
      return KLContentOptionsManager::provideOptionsForContentUid(contentUid.value_or(""), 3).value_or(KLContentOptions());
    default:
      return {};
  }
}

}  // namespace

// ---- Making and registering ----

// The views are made in code for every layout name (the three layouts share
// their outlets), so no nib is loaded.
KLContentOptionsViewController::KLContentOptionsViewController(std::optional<std::string> nibName)
    : KLBaseViewController() {
  (void)nibName;
  // The help window waits until helpItemsAdded_ has climbed to this number. checkAndAddHelp can
  // add two marks, so raising the limit without adding a third mark there would keep the window
  // from opening.
  maxHelpItems_ = 2;
  helpItemsAdded_ = 0;
  setShownHelpForScreen(3);
}

// The event listeners are registered under this object's raw address, so they have to be removed
// before the address stops being valid.
KLContentOptionsViewController::~KLContentOptionsViewController() {
  invalidateLongPressTimer();
  unregisterObservers();
}

void KLContentOptionsViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentOptionsViewController>(
      {"KLContentOptionsViewController", "KLContentOptionsViewController~iPhone", "KLContentOptionsMovieViewController",
       "KLContentOptionsMovieViewController~iPhone", "KLContentOptionsProgramViewController"});
}

// The object must already be owned by a shared_ptr, so this cannot be called from the constructor
// or the destructor. That is why the observers, button actions and gestures are set up from
// viewDidLoad and not at construction.
std::shared_ptr<KLContentOptionsViewController> KLContentOptionsViewController::selfOptions() {
  return std::static_pointer_cast<KLContentOptionsViewController>(shared_from_this());
}

// The user is fetched on the first call and kept; while there is none, each call asks the manager
// again. p_parentalCheckForContent does not go through this copy but asks the manager for the
// current user every time.
std::shared_ptr<KLUser> KLContentOptionsViewController::activeUser() {
  if (!activeUser_) activeUser_ = KLUserManager::sharedInstance().getCurrentUser();
  return activeUser_;
}

// Makes the toolbox on demand for callers that come before viewDidLoad, which creates its own. The
// result is a reference to the member, not a copy, so it follows a later reassignment; copy the
// pointer if the toolbox has to outlast one.
const std::shared_ptr<FlingToolbox>& KLContentOptionsViewController::flingToolboxOfScreen() {
  if (!screenFlingToolbox_) screenFlingToolbox_ = std::make_shared<FlingToolbox>(view());
  return screenFlingToolbox_;
}

// ---- Entry points ----

void KLContentOptionsViewController::setActionDelegate(
    const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) {
  actionDelegate_ = delegate;
}

// Takes a film or other record that the caller already holds. Nothing is loaded here: the fields
// are read by the next updateContent, which runs on each appearance. Setting withContent_ is what
// makes updateContent use the record for a film instead of looking one up by id.
void KLContentOptionsViewController::setContent(const Any& content, const Any& category, std::uint64_t type,
                                                const Array& categoryItems) {
  optionsType_ = type;
  category_ = category;
  content_ = content.getObject<KOLContent>();
  categoryContentItems_ = categoryItems;
  currentContentIdx_ = 0;
  for (std::size_t i = 0; i < categoryItems.size(); ++i) {
    // Records are matched by identity, not by id, so the list has to contain the very object that
    // was passed in. The third entry gives index 2; a record that is not in the list leaves the
    // index at 0, as does a content value that is no KOLContent.
    if (content_ && categoryItems[i].getObject<KOLContent>() == content_) {
      currentContentIdx_ = i;
      break;
    }
  }
  withContent_ = true;
}

// The type and the item list passed in are ignored: the kind is set to programme, and the list
// comes from the one cached in user storage. A value that holds no KLProgram leaves program_ empty
// and contentId_ null, and loadProgramContent then tries a lookup with that id.
void KLContentOptionsViewController::setProgram(const Any& program, const Any& category, std::uint64_t,
                                                const Array&) {
  optionsType_ = KLContentOptionsTypeProgram;
  category_ = category;
  const Any stored = KLUserStorage::getCurrentCategoryItems();
  categoryContentItems_ = stored.getArray() ? *stored.getArray() : Array();
  // The cached list is a hand-over for one screen. It is cleared once the copy is taken, so that
  // the next screen does not pick up a list left from this one.
  KLUserStorage::cacheCurrentCategoryItems(Any());
  program_ = program.getObject<KLProgram>();
  contentId_ = program_ ? program_->id() : Any();
}

// Opens an item by its identifiers. Types 1, 2 and 4 are looked up by contentId, type 3 by
// contentUid, and type 5 takes its object straight from the cached list. For types 3 and 4 the
// loops find the item's position in that list; if it is not there, categoryItemIndex_ keeps the
// value it had.
void KLContentOptionsViewController::setContentId(const Any& contentId, const Any& contentUid, std::uint64_t type) {
  optionsType_ = type;
  contentUid_ = contentUid.isNull() ? std::nullopt : std::optional<std::string>(contentUid.stringValue());
  // A film keeps its id too: its loader looks the film up by it (the
  // record is built there, off the main thread).
  if (type == 1 || type == 4 || type == 2) contentId_ = contentId;
  const Any stored = KLUserStorage::getCurrentCategoryItems();
  categoryItems_ = stored.getArray() ? *stored.getArray() : Array();
  KLUserStorage::cacheCurrentCategoryItems(Any());
  if (type == 2) {
    contentCategoryId_ = KLUserStorage::getCurrentCategoryId();
  } else if (type == 3) {
    for (std::size_t i = 0; i < categoryItems_.size(); ++i) {
      auto recording = categoryItems_[i].getObject<KLRecording>();
      // The uid is tested for presence first, so that an absent uid cannot count as a match with a
      // recording.
      if (recording && contentUid_ && recording->id() == contentUid_) {
        categoryItemIndex_ = static_cast<long>(i);
        break;
      }
    }
  } else if (type == 4) {
    for (std::size_t i = 0; i < categoryItems_.size(); ++i) {
      auto reminder = categoryItems_[i].getObject<KLUserReminder>();
      if (reminder && reminder->programId() == contentId_) {
        categoryItemIndex_ = static_cast<long>(i);
        break;
      }
    }
  } else if (type == 5 && categoryItems_.size() == 1) {
    // A promotion is taken over only when it is the single entry of the list. With none or
    // several, contentObject_ is left as it was, and loadPromotion ends early if it finds no
    // Promotion in it.
    contentObject_ = categoryItems_.front();
  }
}

// ---- Views ----

void KLContentOptionsViewController::buildViews() {
  // Creates the whole view tree once with empty frames; layoutViews gives every view its place
  // later. The lambdas attach the accessibility label, and an empty string there means none is
  // set, as for the three captions. Everything that scrolls goes into contentView_.
  auto root = view();
  auto label = [](const std::string& accessibility) {
    auto made = std::make_shared<ui::Label>(ui::Rect{});
    if (!accessibility.empty()) made->setAccessibilityLabel(accessibility);
    return made;
  };
  auto button = [](const std::string& accessibility) {
    auto made = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
    made->setAccessibilityLabel(accessibility);
    return made;
  };
  scrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
  scrollView_->setAlwaysBounceVertical(true);
  contentView_ = std::make_shared<ui::View>(ui::Rect{});
  scrollView_->addSubview(contentView_);
  root->addSubview(scrollView_);

  posterImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  posterImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  posterImageView_->setClipsToBounds(true);
  posterImageView_->setAccessibilityLabel("content picture");
  timeRibbon_ = std::make_shared<ui::ImageView>(ui::Rect{});
  channelTimeLabel_ = label("content time");
  channelMetaBackgroundView_ = std::make_shared<ui::View>(ui::Rect{});
  channelLogoImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  channelLogoImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  channelLogoImageView_->setAccessibilityLabel("channel logo");
  channelNumberLabel_ = label("channel number");
  channelNameLabel_ = label("channel name");
  channelMetaBackgroundView_->addSubview(channelLogoImageView_);
  channelMetaBackgroundView_->addSubview(channelNumberLabel_);
  channelMetaBackgroundView_->addSubview(channelNameLabel_);
  menuContainerView_ = std::make_shared<ui::View>(ui::Rect{});
  titleLabel_ = label("content title");
  // The title is cut to two lines, while the labels set to 0 lines may grow as long as their text.
  // layoutViews depends on this, because it asks those labels for their height with sizeThatFits
  // and pushes down whatever follows.
  titleLabel_->setNumberOfLines(2);
  subtitleLabel_ = label("content subtitle");
  priceLabel_ = label("content price");
  descriptionLabel_ = label("content description");
  descriptionLabel_->setNumberOfLines(0);
  descriptionTextView_ = std::make_shared<ui::TextView>(ui::Rect{});
  descriptionTextView_->setEditable(false);
  descriptionTextView_->setAccessibilityLabel("content text");
  characteristicsWrapper_ = std::make_shared<ui::View>(ui::Rect{});
  qualityCharacteristicsCaption_ = label("");
  subtitlesCaption_ = label("");
  audiosCaption_ = label("");
  contentCharacteristicsContainerView_ = std::make_shared<ui::View>(ui::Rect{});
  subtitlesLabel_ = label("subtitle languages");
  subtitlesLabel_->setNumberOfLines(0);
  audiosLabel_ = label("audio languages");
  audiosLabel_->setNumberOfLines(0);
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
           qualityCharacteristicsCaption_, subtitlesCaption_, audiosCaption_, contentCharacteristicsContainerView_,
           subtitlesLabel_, audiosLabel_}) {
    characteristicsWrapper_->addSubview(view);
  }
  recommendationsView_ = std::make_shared<KLContentOptionsRecommendationView>(ui::Rect{0, 0, 300, 150});
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
           posterImageView_, timeRibbon_, channelTimeLabel_, channelMetaBackgroundView_, menuContainerView_,
           titleLabel_, subtitleLabel_, priceLabel_, descriptionLabel_, descriptionTextView_, characteristicsWrapper_,
           recommendationsView_}) {
    contentView_->addSubview(view);
  }
  previousButton_ = button("previous item");
  nextButton_ = button("next item");
  closeButton_ = button("close");
  shareButton_ = button("share");
  // These four belong to the root view and are added after the scroll view, so they lie above the
  // page and stay in place while it scrolls.
  for (const auto& view : {previousButton_, nextButton_, closeButton_, shareButton_}) root->addSubview(view);

  // The screen owns the buttons and the buttons own their actions. A strong reference in an action
  // would close that circle and the screen would never be released, so each action locks a weak
  // one and does nothing once the screen is gone.
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  previousButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto self = weak.lock()) self->showPrevious(nullptr); },
      ui::ControlEventTouchUpInside);
  nextButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto self = weak.lock()) self->showNext(nullptr); },
      ui::ControlEventTouchUpInside);
  closeButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto self = weak.lock()) self->closeOptionsView(nullptr); },
      ui::ControlEventTouchUpInside);
  shareButton_->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->showShareView(sender.shared_from_this());
      },
      ui::ControlEventTouchUpInside);
  closeButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);
  shareButton_->setImage(KLImageHelper::getImageForKey("contentOptionsShareAction"), ui::ControlStateNormal);
}

// Gives the views their theme colours and fonts and empties their texts, so that nothing shows
// before a loader fills them in. It uses the views without testing them, so buildViews has to run
// first.
void KLContentOptionsViewController::styleViews() {
  auto& theme = KLThemeManager::sharedInstance();
  const bool rtl = Pavkit::isRTL();
  const auto textColor = theme.colorText();
  view()->setAccessibilityLabel("content options");
  closeButton_->setAccessibilityLabel("close");
  previousButton_->setTitle(std::string(), ui::ControlStateNormal);
  // The pictures follow the reading direction: right to left, the previous button sits on the
  // right-hand side and needs the arrow that points right. layoutViews mirrors the button's place
  // to match.
  previousButton_->setImage(KLImageHelper::getImageForKey(rtl ? "forwardArrowLarger" : "backwardArrowLarger"),
                            ui::ControlStateNormal);
  // Both arrows and the share button start hidden. The arrows are shown by the loaders once an
  // item has arrived, or set by p_updateNextPreviousButtons when the screen appears.
  previousButton_->setHidden(true);
  nextButton_->setTitle(std::string(), ui::ControlStateNormal);
  nextButton_->setImage(KLImageHelper::getImageForKey(rtl ? "backwardArrowLarger" : "forwardArrowLarger"),
                        ui::ControlStateNormal);
  nextButton_->setHidden(true);
  shareButton_->setHidden(true);
  titleLabel_->setFont(theme.fontWithFontSize(7, 0));
  titleLabel_->setTextColor(textColor);
  titleLabel_->setText(std::string());
  titleLabel_->setTextAlignment(ui::TextAlignment::natural);
  subtitleLabel_->setFont(theme.fontWithFontSize(2, 0));
  subtitleLabel_->setTextColor(textColor);
  subtitleLabel_->setText(std::string());
  subtitleLabel_->setTextAlignment(ui::TextAlignment::natural);
  descriptionTextView_->setTextColor(textColor);
  descriptionTextView_->setBackgroundColor(ui::Color::clearColor());
  descriptionTextView_->setText(std::string());
  descriptionLabel_->setText(std::string());
  // The description's blocks set their own faces; what carries none (the
  // ": " after "Director") reads in the labels' face and size, not in a
  // larger system face that stands above the line.
  descriptionTextView_->setFont(theme.fontWithFontSize(2, 4));
  descriptionLabel_->setFont(theme.fontWithFontSize(2, 4));
  channelTimeLabel_->setText(std::string());
  for (const auto& view : {menuContainerView_, characteristicsWrapper_, contentCharacteristicsContainerView_}) {
    view->setBackgroundColor(ui::Color::clearColor());
  }
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  audiosLabel_->setTextColor(textColor);
  audiosLabel_->setText(std::string());
  priceLabel_->setTextColor(textColor);
  priceLabel_->setFont(theme.fontWithFontSize(2, 4));
  priceLabel_->setText(std::string());
  for (const auto& label : {channelNumberLabel_, channelNameLabel_}) {
    label->setFont(theme.fontWithFontSize(2, 0));
    label->setTextColor(textColor);
    label->setText(std::string());
  }
  for (const auto& caption : {qualityCharacteristicsCaption_, subtitlesCaption_, audiosCaption_}) {
    caption->setFont(theme.fontWithFontSize(1, 4));
    caption->setTextColor(textColor);
  }
  qualityCharacteristicsCaption_->setText(screenText("RAZIV_CONTENT_OPTIONS_AVAILABLE_QUALITIES"));
  subtitlesCaption_->setText(screenText("RAZIV_CONTENT_OPTIONS_AVAILABLE_SUBTITLES"));
  audiosCaption_->setText(screenText("RAZIV_CONTENT_OPTIONS_AVAILABLE_AUDIOS"));
}

// Two columns inside the page (the leading one the picture, channel strip
// and action menu, the other the texts), the recommendations below; the
// stepping arrows at the screen's sides, close and share at its top.
void KLContentOptionsViewController::layoutViews() {
  // A layout pass may come before viewDidLoad has built the views. The scroll view is among the
  // first made there, so its absence means that there is nothing to place yet.
  if (!scrollView_) return;
  const ui::Rect bounds = view()->bounds();
  const double W = bounds.size.width, H = bounds.size.height;
  const bool pad = Util::isPad();
  const bool rtl = Pavkit::isRTL();
  const double arrow = pad ? 56 : 40;
  // The margin keeps the page clear of the arrows on both sides. On a phone 812 wide it is 48, so
  // the page is 812 - 96 = 716 wide and the leading column floor(716 * 0.44) = 315. The trailing
  // column gets 716 - 315 - 14 = 387, or 339 when both sides give up 24 for the notch.
  const double margin = arrow + 8;
  // Frames below are written for left to right and turned here. The width must be that of the
  // direct parent: W for the root, cw for the page, lw for the channel strip, tw for the
  // characteristics. A 40 wide arrow at x 4 of 812 lands at 812 - 4 - 40 = 768.
  auto mirror = [&](ui::Rect r, double width) { return rtl ? ui::Rect{width - r.origin.x - r.size.width, r.origin.y, r.size.width, r.size.height} : r; };
  previousButton_->setFrame(mirror({4, H / 2 - 30, arrow, 60}, W));
  nextButton_->setFrame(mirror({W - 4 - arrow, H / 2 - 30, arrow, 60}, W));
  closeButton_->setFrame(mirror({W - 48, 4, 44, 44}, W));
  shareButton_->setFrame(mirror({W - 96, 4, 44, 44}, W));
  scrollView_->setFrame({margin, 0, W - 2 * margin, H});
  const double cw = W - 2 * margin;
  const double top = 48;
  const double gap = pad ? 24 : 14;
  const double lw = std::floor(cw * (pad ? 0.42 : 0.44));
  // Here a promotion counts as a film: it has no channel strip and gets the taller menu. The
  // characteristics block further down is for films alone.
  const bool film = optionsType_ == KLContentOptionsTypeMovie || optionsType_ == KLContentOptionsTypePromotion;
  // A film opened by id shows its cover in the screen's poster, beside the
  // buttons; a film handed over as a record shows its poster in the menu.
  const bool filmById = optionsType_ == KLContentOptionsTypeMovie && !withContent_;
  // Room for the notched phone's moves (p_shiftForNotch), so that nothing
  // they move is cut off by the page's edge or lands on another view: the
  // leading column of a programme or recording starts further in (its menu
  // moves back out, its channel strip further in), and so does a film's
  // menu beside the poster that moves towards it.
  const bool sideShifts =
      notchShifts_ && (optionsType_ == KLContentOptionsTypeProgram || optionsType_ == KLContentOptionsTypeRecording);
  const bool filmShifts = notchShifts_ && optionsType_ == KLContentOptionsTypeMovie;
  const double in = sideShifts ? 24 : 0;
  const double tw = cw - lw - gap - 2 * in;

  // Leading column.
  double y = top;
  // The picture keeps a 16:9 shape: a column of 315 gives floor(315 * 9 / 16) = 177. Rounding down
  // keeps the strip below it on a whole coordinate.
  const double posterHeight = std::floor(lw * 9 / 16);
  posterImageView_->setHidden(film && !filmById);
  channelMetaBackgroundView_->setHidden(film);
  if (!film) {
    posterImageView_->setFrame(mirror({in, y, lw, posterHeight}, cw));
    const double stripHeight = pad ? 40 : 30;
    channelMetaBackgroundView_->setFrame(mirror({in, y + posterHeight, lw, stripHeight}, cw));
    const double logo = stripHeight - 4;
    channelLogoImageView_->setFrame(mirror({6, 2, logo, logo}, lw));
    // The channel number takes the width of its text and the name gets what remains, so a new
    // channel needs a new layout pass. On a phone the logo is 26 wide and the number starts at 40;
    // a number 24 wide puts the name at 72, with 315 - 72 - 6 = 237 left for it.
    const double numberWidth = std::ceil(channelNumberLabel_->intrinsicContentSize().width);
    channelNumberLabel_->setFrame(mirror({logo + 14, 0, std::max(0.0, numberWidth), stripHeight}, lw));
    const double nameX = logo + 14 + numberWidth + 8;
    channelNameLabel_->setFrame(mirror({nameX, 0, std::max(0.0, lw - nameX - 6), stripHeight}, lw));
    const double ribbonHeight = 25;
    const double timeWidth = std::ceil(channelTimeLabel_->intrinsicContentSize().width);
    const double curve = pad ? 30 : 60;
    // The ribbon is as wide as the time text plus half the curved end and some padding, but no
    // wider than the picture. On a phone a text of 120 gives 120 + 30 + 16 = 166. The curve values
    // match the cap widths in p_setTimeRibbon, so change them together.
    const double ribbonWidth = std::min(lw, timeWidth + curve / 2 + 16);
    timeRibbon_->setFrame(mirror({in + lw - ribbonWidth, y + posterHeight - ribbonHeight, ribbonWidth, ribbonHeight}, cw));
    channelTimeLabel_->setFrame(
        mirror({in + lw - timeWidth - 8, y + posterHeight - ribbonHeight, timeWidth, ribbonHeight}, cw));
    y += posterHeight + stripHeight + 10;
  }
  const double menuHeight = film ? (pad ? 440 : 250) : (pad ? 320 : 200);
  if (filmById) {
    // The poster's place and size are those of the menu's own.
    const double posterWidth = std::floor(std::min(lw * 0.4, menuHeight * 2.0 / 3.0));
    posterImageView_->setFrame(mirror({0, y, posterWidth, std::floor(posterWidth * 1.5)}, cw));
    const double menuX = posterWidth + 16 + (filmShifts ? 26 : 0);
    menuContainerView_->setFrame(mirror({menuX, y, std::max(0.0, lw - menuX), menuHeight}, cw));
  } else {
    menuContainerView_->setFrame(mirror({in, y, lw, menuHeight}, cw));
  }
  // The menu's own picture is hidden when the screen shows the poster, so the cover does not
  // appear twice. The state is compared first because a fresh layout request on every pass would
  // keep layout going for no change.
  if (vodActionMenuView_ && vodActionMenuView_->imageView()->isHidden() != filmById) {
    vodActionMenuView_->imageView()->setHidden(filmById);
    vodActionMenuView_->setNeedsLayout();
  }
  for (const auto& menu : std::vector<std::shared_ptr<ui::View>>{epgActionMenuView_, vodActionMenuView_}) {
    if (menu) menu->setFrame(menuContainerView_->bounds());
  }
  if (promotionActionMenuView_) {
    const ui::Rect b = menuContainerView_->bounds();
    // The promotion menu starts 10 below the container's top and is at most 260 high. On a phone
    // the container is 250 high, so the menu gets 240; on a pad, with 440, it gets the full 260.
    promotionActionMenuView_->setFrame({b.origin.x, b.origin.y + 10, b.size.width, std::min(260.0, b.size.height - 10)});
  }
  const double leadingBottom = y + menuHeight;

  // Trailing column.
  const double tx = lw + gap + 2 * in;
  y = top;
  // Each call puts a view at the current y and then moves y down by its height, so the order of
  // the calls is the order on the page. The gaps between views are added by hand.
  auto place = [&](const std::shared_ptr<ui::View>& view, double height) {
    view->setFrame(mirror({tx, y, tw, height}, cw));
    y += height;
  };
  const double titleHeight = std::ceil(titleLabel_->sizeThatFits({tw, 1000}).height);
  place(titleLabel_, std::max(titleHeight, 1.0));
  y += 4;
  place(subtitleLabel_, optionsType_ == KLContentOptionsTypePromotion ? 0 : std::ceil(subtitleLabel_->sizeThatFits({tw, 100}).height));
  y += 6;
  // An empty price takes no height and no gap, so the description moves up. The loaders must
  // therefore set the price before they call layoutViews.
  const bool hasPrice = priceLabel_->text() && !priceLabel_->text()->empty();
  place(priceLabel_, hasPrice ? std::ceil(priceLabel_->sizeThatFits({tw, 100}).height) : 0);
  if (hasPrice) y += 6;
  const double descriptionHeight = std::ceil(descriptionLabel_->sizeThatFits({tw, 10000}).height);
  place(descriptionLabel_, descriptionHeight);
  const bool hasText = !descriptionTextView_->isHidden() && !descriptionTextView_->text().empty();
  if (hasText) {
    y += 6;
    place(descriptionTextView_, pad ? 120 : 80);
  } else {
    // The text view gets a frame of no height, so that it does not keep the place it had for an
    // earlier item. y stays where it is, and what follows closes up.
    descriptionTextView_->setFrame(mirror({tx, y, tw, 0}, cw));
  }
  const bool characteristics = optionsType_ == KLContentOptionsTypeMovie;
  characteristicsWrapper_->setHidden(!characteristics);
  if (characteristics) {
    y += 10;
    const double column = std::floor(tw / 3);
    const double captionHeight = pad ? 22 : 16;
    const double icon = pad ? 34 : 28;
    qualityCharacteristicsCaption_->setFrame(mirror({0, 0, column - 6, captionHeight}, tw));
    subtitlesCaption_->setFrame(mirror({column, 0, column - 6, captionHeight}, tw));
    audiosCaption_->setFrame(mirror({2 * column, 0, column - 6, captionHeight}, tw));
    // The row is as high as the tallest of the two language lists and the icons. On a phone the
    // icons stand on top of each other, and three of them need 28 * 3 + 4 = 88 with gaps of 2. On
    // a pad they stand side by side and need the height of one, 34.
    const double rows = std::max({1.0, std::ceil(subtitlesLabel_->sizeThatFits({column - 6, 1000}).height),
                                  std::ceil(audiosLabel_->sizeThatFits({column - 6, 1000}).height), pad ? icon : icon * 3 + 4});
    contentCharacteristicsContainerView_->setFrame(mirror({0, captionHeight + 4, column - 6, pad ? icon : rows}, tw));
    subtitlesLabel_->setFrame(mirror({column, captionHeight + 4, column - 6, rows}, tw));
    audiosLabel_->setFrame(mirror({2 * column, captionHeight + 4, column - 6, rows}, tw));
    place(characteristicsWrapper_, captionHeight + 4 + rows);
  }
  const double trailingBottom = y;

  // The strip below both.
  y = std::max(leadingBottom, trailingBottom) + 16;
  const double stripHeight = pad ? 210 : 140;
  recommendationsView_->setFrame(mirror({0, y, cw - (filmShifts ? 24 : 0), stripHeight}, cw));
  // With the recommendations hidden the page ends where their strip would start, so no empty band
  // is left to scroll into.
  const double bottom = recommendationsView_->isHidden() ? y : y + stripHeight + 16;
  contentView_->setFrame({0, 0, cw, bottom});
  scrollView_->setContentSize({cw, bottom});
  // This has to stay last: the moves are relative to the frames set above, and setting a frame
  // again afterwards would undo its move.
  if (notchShifts_) p_shiftForNotch();
}

// Made on the frames just laid out, so every layout pass moves them the
// same distance and an appearance never adds to the last one. Right to
// left, the sides change places and so does each move.
void KLContentOptionsViewController::p_shiftForNotch() {
  const double toRight = Pavkit::isRTL() ? -1 : 1;
  // The second number takes width off while the view moves. A text at 329 with width 387 in a page
  // of 716 goes to 353 with width 339, ending at 692. Right to left it starts at 0 and goes to 0 -
  // 24 + 48 = 24 with the same width, which is the mirror image; hence the extra term for that
  // direction.
  auto move = [toRight](const std::shared_ptr<ui::View>& view, double right, double narrower = 0) {
    ui::Rect frame = view->frame();
    frame.origin.x += right * toRight + (toRight < 0 ? narrower : 0);
    frame.size.width = std::max(0.0, frame.size.width - narrower);
    view->setFrame(frame);
  };
  // These moves are paired with the room made in layoutViews. The column there starts 24 further
  // in, so the menu returns to the page's edge while the strip ends up 48 in. Changing a distance
  // here means changing the allowance there as well.
  if (optionsType_ == KLContentOptionsTypeProgram || optionsType_ == KLContentOptionsTypeRecording) {
    move(previousButton_, 24);
    move(nextButton_, -24);
    move(menuContainerView_, -24);
    move(channelMetaBackgroundView_, 24);
  } else if (optionsType_ == KLContentOptionsTypeMovie) {
    // The strip was laid out 24 narrower, so after this move it ends at the page's edge. The
    // poster's 26 is also added to the start of the menu beside it, which keeps the gap between
    // them at 16.
    move(recommendationsView_, 24);
    move(posterImageView_, 26);
    move(descriptionTextView_, 24, 48);
  }
}

// ---- Life cycle ----

void KLContentOptionsViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  buildViews();
  styleViews();
  p_manageRecommendations();
  recommendationsView_->setDelegate(selfOptions());
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  auto left = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->leftSwipeGesture();
  });
  left->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
  auto right = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->rightSwipeGesture();
  });
  right->setDirection(ui::SwipeGestureRecognizerDirectionRight);
  view()->addGestureRecognizer(left);
  view()->addGestureRecognizer(right);
  registerObservers();
  checkAndAddHelp();
  shareButton_->setHidden(true);
  screenFlingToolbox_ = std::make_shared<FlingToolbox>(view());
  assignFlingControlsCallbacks();
  std::weak_ptr<KLContentOptionsViewController> weakSelf = selfOptions();
  // The callback may run after the screen has gone, so it checks both the screen and its toolbox.
  // The control callbacks are assigned again before the cast summary is shown.
  screenFlingToolbox_->restoreStoredState("[KLContentOptionsViewController]", [weakSelf] {
    auto self = weakSelf.lock();
    if (!self || !self->screenFlingToolbox_) return;
    self->assignFlingControlsCallbacks();
    self->screenFlingToolbox_->showCastSummaryView();
  });
}

// Each appearance loads the item again. The programme, recording and film lookups answer through
// the main queue after this method has returned, so the state they give the arrows replaces the
// one set by p_updateNextPreviousButtons.
void KLContentOptionsViewController::viewWillAppear(bool animated) {
  KLBaseViewController::viewWillAppear(animated);
  updateContent();
  p_updateNextPreviousButtons();
  p_redefineConstraints();
}

void KLContentOptionsViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  // The flag is set once and stays set, so later layout passes include the moves. Only the first
  // appearance on such a phone needs the extra pass here.
  if (Util::isPhoneX() && !notchShifts_) {
    notchShifts_ = true;
    layoutViews();
  }
}

void KLContentOptionsViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  layoutViews();
}

// The frames follow the kind and the texts on every layout pass.
void KLContentOptionsViewController::p_redefineConstraints() { layoutViews(); }

void KLContentOptionsViewController::registerObservers() {
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  // One handler serves both lock events. It moves to the main queue because the reload touches
  // views, and it holds the screen weakly, so that an event that is still queued does not keep a
  // closed screen alive.
  auto changed = [weak](const auto&) {
    dispatch::main()->async([weak] {
      if (auto self = weak.lock()) self->p_parentalControlDidChange();
    });
  };
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, changed);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, changed);
}

void KLContentOptionsViewController::unregisterObservers() { KLEventManager::removeListener(this); }

// A lock changes the title, the picture and the option list together, so the whole item is loaded
// again instead of the menu alone.
void KLContentOptionsViewController::p_parentalControlDidChange() { updateContent(); }

// ---- Loading ----

void KLContentOptionsViewController::updateContent() {
  if (!isViewLoaded()) return;
  // Every load gets a new number, and the programme, film and recording loaders carry it along. If
  // load 5 is still waiting when load 6 starts, the answer of 5 finds 6 here and is dropped, so an
  // older item cannot overwrite a newer one. A dropped answer also leaves the loader overlay to
  // the newer load.
  ++loadGeneration_;
  switch (optionsType_) {
    case KLContentOptionsTypeProgram:
    case KLContentOptionsTypeReminder:
      loadProgramContent();
      break;
    case KLContentOptionsTypeMovie:
      // A film found by id fills content_ too, so content_ being set is not enough to tell the
      // cases apart. While it equals contentLoadedById_, a reload goes through the id again; a
      // different record put there since then is shown as a record.
      if (withContent_ || (content_ && content_ != contentLoadedById_)) {
        loadContentRecord();
      } else {
        loadMovieById();
      }
      break;
    case KLContentOptionsTypeRecording:
      loadRecording();
      break;
    case KLContentOptionsTypePromotion:
      loadPromotion();
      break;
    default:
      break;
  }
  layoutViews();
}

// Works in three steps: read the fields on the main thread, do the waiting lookups on a global
// queue, then fill the views on the main queue. The worker block gets copies of the fields, so a
// step to another item in the meantime cannot change them under it.
void KLContentOptionsViewController::loadProgramContent() {
  SystemLog::write("\n\n _optionsType: PROGRAM || REMINDER \n\n");
  Util::showLoaderBlocking(true, true);
  loadRecommendations();
  channelMetaBackgroundView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
  const bool programmeCovers = KLThemeManager::sharedInstance().epgImagesOption() != 0;
  // Carries the results from the worker to the main queue. The worker finishes writing before it
  // queues the second block and does not touch the struct afterwards, so no lock is needed.
  struct Loaded {
    std::shared_ptr<KLProgram> program;
    std::optional<std::string> price;
    std::shared_ptr<KLUserChannel> channel;
    std::optional<std::string> description;
    KLContentOptions options;
    std::optional<std::string> cover;
    std::shared_ptr<KLUserChannel> playing;
  };
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  const auto generation = loadGeneration_;
  const Any contentId = contentId_;
  const auto given = program_;
  const std::uint64_t type = optionsType_;
  dispatch::global()->async([weak, generation, contentId, given, programmeCovers, type] {
    // Never a strong reference here: the last one would take the screen
    // down on this worker thread.
    if (weak.expired()) return;
    auto loaded = std::make_shared<Loaded>();
    loaded->program = given ? given : KLEpgManager::getProgramById(contentId, nullptr);
    if (loaded->program) {
      const auto& program = loaded->program;
      const auto channelProduct =
          KOLSdk::sharedInstance().store()->productForChannelId(program->channelId().intValue());
      // The price of the channel's product is the fallback. If the programme has products of its
      // own, the first one replaces it a few lines below. A free channel contributes no price.
      if (channelProduct && !channelProduct->isFree()) loaded->price = channelProduct->priceDescription();
      const auto products = program->products();
      if (!products.empty() && products.front()) {
        loaded->price = ProductViewModel::initWithProduct(products.front())->price();
      }
      loaded->description = KLEpgManager::getFullProgramDescriptionById(program->id());
      loaded->channel = KLChannelManager::getChannelById(program->channelId(), nullptr);
      auto model = ProgramViewModel::initWithProgram(program);
      // The theme decides between the programme's own cover and the channel's picture; the latter
      // may be the image for a locked channel. Without a channel there is no address, and the
      // image loader is given the default programme picture to use.
      loaded->cover = programmeCovers ? model->coverUrl()
                                      : (loaded->channel ? loaded->channel->iconUrlOrParentalLockedImage()
                                                         : std::nullopt);
    } else {
      loaded->playing = KLChannelManager::sharedInstance().getCurrentPlayingChannel();
    }
    loaded->options = optionsFor(type, contentId, std::nullopt, nullptr);
    dispatch::main()->async([weak, generation, loaded] {
      auto self = weak.lock();
      // Both checks are needed: the screen may have been closed, or another load may have started
      // while the worker was waiting.
      if (!self || generation != self->loadGeneration_) return;
      if (loaded->price) self->priceLabel_->setText(*loaded->price);
      self->descriptionLabel_->setAttributedText(
          getFormattedDescriptionForDescription(loaded->description, std::nullopt, std::nullopt));
      if (const auto& program = loaded->program) {
        self->contentObject_ = Any::object(program);
        auto model = ProgramViewModel::initWithProgram(program);
        self->titleLabel_->setText(model->title());
        self->p_setTimeRibbon();
        self->setTimeLabelWithStartDate(program->startDate(), program->endDate());
        // The menu has to be made before the options are set, because setContentOptions passes
        // over a menu that does not exist.
        self->loadEpgActionMenu();
        self->setContentOptions(loaded->options, std::nullopt);
        KLImageHelper::loadImage(loaded->cover, self->posterImageView_, KLImageHelper::kDefaultImageProgram);
        self->subtitleLabel_->setText(
            getSubtitleWithGenres(program->genres(), program->duration(), program->ageRating()));
        self->channelLogoImageView_->setHidden(false);
        if (loaded->channel) self->p_setChannel(loaded->channel);
      } else {
        // Without a programme the channel now playing stands in: its name and icon are shown, and
        // the title says either that the channel is locked or that no programme is available.
        // There may be no such channel either, so each use tests for it.
        const auto& channel = loaded->playing;
        const bool locked = channel && channel->isParentalLocked();
        if (channel) self->channelNameLabel_->setText(channel->name().value_or(""));
        self->titleLabel_->setText(screenText(locked ? "RAZIV_PARENTAL_LOCK_CHANNEL_TITLE" : "RAZIV_EPG_NO_PROGRAM_AVAILABLE"));
        KLImageHelper::loadImage(channel ? channel->iconUrl() : std::nullopt, self->channelLogoImageView_,
                                 KLImageHelper::kDefaultImageProgram);
        KLImageHelper::loadImage(std::nullopt, self->posterImageView_, KLImageHelper::kDefaultImageProgram);
        self->loadEpgActionMenu();
        self->setContentOptions(loaded->options, locked ? std::optional<std::string>(KLImageHelper::kParentalLockProgramImage)
                                                        : std::nullopt);
      }
      self->nextButton_->setHidden(false);
      self->previousButton_->setHidden(false);
      self->layoutViews();
      Util::hideLoader();
    });
  });
}

void KLContentOptionsViewController::p_setChannel(const std::shared_ptr<KLUserChannel>& channel) {
  KLImageHelper::loadImage(channel->iconUrl(), channelLogoImageView_, KLImageHelper::kDefaultImageProgram);
  channelNameLabel_->setText(channel->name().value_or(""));
  channelNumberLabel_->setText(channel->number().stringValue());
  channelMetaBackgroundView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
}

// The ribbon is stretched to the width that layoutViews gives it. The inset keeps the curved end,
// 60 on a phone and 30 on a pad, out of the stretching; right to left, both the curve and the
// inset are on the other side.
void KLContentOptionsViewController::p_setTimeRibbon() {
  auto image = Util::getTimeImageWithCurveDirection(Pavkit::isRTL() ? 1 : 0);
  if (!image) return;
  const double w = Util::isPad() ? 30 : 60;
  timeRibbon_->setImage(image->resizableImageWithCapInsets(Pavkit::isRTL() ? ui::EdgeInsets{0, 0, 0, w}
                                                                           : ui::EdgeInsets{0, w, 0, 0}));
}

// Shows a film from the record in content_, without a lookup of the film itself. Texts and picture
// are set at once on the calling thread; the variants and the option list may come later. A locked
// film shows the lock title and picture, and its text view is hidden.
void KLContentOptionsViewController::loadContentRecord() {
  SystemLog::write("\n\n _optionsType: MOVIE && CONTENT \n\n");
  const auto content = content_;
  if (!content) return;
  const bool locked = content->isParentallyLocked();
  Util::showLoader();
  titleLabel_->setText(locked ? screenText("RAZIV_PARENTAL_LOCK_VOD_TITLE") : content->title().value_or(""));
  KLImageHelper::loadImage(locked ? std::optional<std::string>(KLImageHelper::kParentalLockVodImage) : content->poster(),
                           posterImageView_, KLImageHelper::kDefaultImageVod);
  descriptionTextView_->setHidden(locked);
  // A missing genre list stays distinct from an empty one, though both leave the genres out of the
  // subtitle. The duration is passed as 0, so this subtitle has no minutes.
  std::optional<std::vector<std::string>> genres;
  if (const auto* list = content->genres().getArray()) {
    genres.emplace();
    for (const auto& genre : *list) genres->push_back(genre.stringValue());
  }
  subtitleLabel_->setText(getSubtitleWithGenres(genres, 0, content->rating().intValue()));
  const auto description =
      getFormattedDescriptionForDescription(content->contentDescription(), content->actors(), content->director());
  descriptionLabel_->setAttributedText(description);
  descriptionTextView_->setAttributedText(description);
  descriptionTextView_->flashScrollIndicators();
  loadVodActionMenu();
  const auto variants = content->variants();
  // Variants already on the record are shown right away and the loader overlay goes. Otherwise
  // p_askForVariants fetches them, and the overlay stays until p_variantsArrived hides it.
  if (!variants.empty()) {
    p_showContentVariants(variants);
    Util::hideLoader();
  } else {
    p_askForVariants();
  }
  recommendationsEnabled_ = false;
  loadRecommendations();
  if (locked) {
    p_initContentOptions(content, true);
    // Passing no list puts "/" in place of the languages and clears the icons.
    // p_showContentVariants queues its work in call order, so this comes after the variants shown
    // above from the record and has the last word over them.
    p_showContentVariants(std::nullopt);
    Util::hideLoader();
  } else {
    // The options of a film handed over as a record (the original fills
    // them only from the favourite and purchase answers; they are built
    // here like any other list, off the main thread).
    p_initContentOptions(content, true);
  }
}

// Fetches the variants of the record shown now. The record is captured with the question, because
// content_ may already point at another one when the answer comes; p_variantsArrived compares the
// two.
void KLContentOptionsViewController::p_askForVariants() {
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  auto asked = content_;
  KOLSdk::sharedInstance().store()->mediaVariantsForContent(
      asked, [weak, asked](std::vector<std::shared_ptr<KLContentMediaProtocol>> found, platform::base::ErrorPtr error) {
        auto self = weak.lock();
        if (!self) return;
        // A failed lookup is no list at all, not an empty one.
        if (error) {
          self->p_variantsArrived(asked, std::nullopt);
        } else {
          self->p_variantsArrived(asked, KLContentProtocol::ContentMediaItems(found.begin(), found.end()));
        }
      });
}

void KLContentOptionsViewController::p_variantsArrived(const std::shared_ptr<KOLContent>& asked,
                                                       const std::optional<std::vector<KLContentMediaPtr>>& variants) {
  if (asked != content_) {
    // Stepped to another record meanwhile: the answer is the asked film's,
    // kept on it; the one shown waits for its own.
    if (variants && asked) asked->setVariants(*variants);
    return;
  }
  // An arrived list is stored on the record before it is shown, so the next load finds it there
  // and does not ask again, unless it was empty. A failed lookup leaves the record as it is and
  // raises an alert. Either way the overlay goes and the page is laid out.
  if (variants && content_) {
    content_->setVariants(*variants);
    p_showContentVariants(content_->variants());
  } else if (!variants) {
    showErrorAlert(kContentLoadError);
  }
  Util::hideLoader();
  layoutViews();
}

// Looks the film up by its id, builds its record with the media and its options on a global queue,
// and then fills the views on the main queue. A film that is not found raises the alert.
void KLContentOptionsViewController::loadMovieById() {
  SystemLog::write("\n\n _optionsType: MOVIE \n\n");
  // No menu (and no spinner) until a film came back.
  loadRecommendations();
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  const auto generation = loadGeneration_;
  const std::string movieId = contentId_.stringValue();
  dispatch::global()->async([weak, generation, movieId] {
    platform::base::ErrorPtr error;
    auto movie = KLMovieManager::getMovieById(movieId, &error);
    if (error) SystemLog::write("Error while getMovieById. Error: " + error->localizedDescription());
    // The film's record with its media, made here rather than on the
    // presenter's thread.
    std::shared_ptr<KOLContent> content;
    // If the media cannot be had, the record is still made, with an empty list. The main-queue
    // block then sees no variants and asks for them through p_askForVariants.
    if (movie && movie->contentInfo()) {
      auto media = KOLSdk::sharedInstance().store()->syncContentMediasForContentInfo(*movie->contentInfo(), nullptr);
      content = KOLContent::initWithContentInfo(movie->contentInfo(),
                                                media ? KLContentProtocol::ContentMediaItems(media->begin(), media->end())
                                                      : KLContentProtocol::ContentMediaItems());
    }
    // The screen is never held here: its last reference must not drop on
    // this thread (its views go on the main queue only).
    if (weak.expired()) return;
    KLContentOptions options;
    if (movie) options = KLContentOptionsManager::provideOptionsForContent(content, 2);
    dispatch::main()->async([weak, generation, movie, content, options] {
      auto self = weak.lock();
      if (!self || generation != self->loadGeneration_) return;
      if (movie) {
        self->contentObject_ = Any::object(movie);
        self->content_ = content;
        // Remembers which record came from this lookup, so that updateContent can tell it from a
        // record handed over by a caller.
        self->contentLoadedById_ = content;
        self->titleLabel_->setText(movie->isParentalyLocked() ? screenText("RAZIV_PARENTAL_LOCK_VOD_TITLE")
                                                              : movie->title().value_or(""));
        self->channelLogoImageView_->setHidden(true);
        self->channelTimeLabel_->setHidden(true);
        self->loadVodActionMenu();
        self->setContentOptions(options, std::nullopt);
        SystemLog::write("movie.coverUrl: " + movie->coverUrl().value_or("(null)"));
        KLImageHelper::loadImage(movie->coverUrl(), self->posterImageView_, KLImageHelper::kDefaultImageVod);
        std::optional<std::vector<std::string>> genres;
        if (const auto* list = movie->genres().getArray()) {
          genres.emplace();
          for (const auto& genre : *list) genres->push_back(genre.stringValue());
        }
        self->subtitleLabel_->setText(getSubtitleWithGenres(genres, movie->duration(), movie->ageRating()));
        self->descriptionLabel_->setAttributedText(
            getFormattedDescriptionForDescription(movie->movieDescription(), movie->cast(), movie->director()));
      } else {
        self->showErrorAlert(kContentLoadError);
      }
      // There are three outcomes: a record with variants shows them, a record without any asks the
      // store for them, and no record at all shows "/" for the languages.
      if (self->content_) {
        const auto variants = self->content_->variants();
        if (!variants.empty()) {
          self->p_showContentVariants(variants);
        } else {
          self->p_askForVariants();
        }
      } else {
        self->p_showContentVariants(std::nullopt);
      }
      // Both steps stay offered: a film opened by id has no position in its
      // list, and the list wraps either way.
      self->nextButton_->setHidden(false);
      self->previousButton_->setHidden(false);
      self->p_vodActionMenuRemoveActivityIndicator();
      self->layoutViews();
      Util::hideLoader();
    });
  });
}

// Loads a recording by its uid, together with its channel and, where it applies, its programme. As
// in the other loaders, the lookups run on a global queue and their results reach the views in one
// step on the main queue.
void KLContentOptionsViewController::loadRecording() {
  SystemLog::write("\n\n _optionsType: RECORDING \n\n");
  Util::showLoaderBlocking(true, true);
  loadRecommendations();
  channelMetaBackgroundView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
  struct Loaded {
    std::shared_ptr<KLRecording> recording;
    std::shared_ptr<KLProgram> program;
    std::optional<std::string> description;
    KLContentOptions options;
    std::shared_ptr<KLUserChannel> channel;
    std::optional<std::string> cover;
  };
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  const auto generation = loadGeneration_;
  const std::string uid = contentUid_.value_or("");
  dispatch::global()->async([weak, generation, uid] {
    // Never held here: the screen's last reference must not drop off the
    // main queue.
    if (weak.expired()) return;
    auto loaded = std::make_shared<Loaded>();
    loaded->recording = KLRecordingManager::getRecordingById(uid, nullptr);
    if (const auto& recording = loaded->recording) {
      // Recordings of type 0 and 2 take no texts from a programme, only its cover if a programme
      // id is known. For the other types the programme is kept, and whether it was found decides
      // below which texts, times and picture are shown.
      if (recording->type() != 0 && recording->type() != 2) {
        loaded->program = KLEpgManager::getProgramById(recording->programId(), nullptr);
        if (loaded->program) loaded->description = KLEpgManager::getFullProgramDescriptionById(loaded->program->id());
      } else if (!recording->programId().isNull()) {
        // The picture of a recording without its programme, looked up here
        // rather than on the main thread.
        if (auto program = KLEpgManager::getProgramById(recording->programId(), nullptr)) {
          loaded->cover = ProgramViewModel::initWithProgram(program)->coverUrl();
        }
      }
      loaded->options = optionsFor(KLContentOptionsTypeRecording, Any(), uid, nullptr);
      loaded->channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
    }
    dispatch::main()->async([weak, generation, loaded] {
      auto self = weak.lock();
      if (!self || generation != self->loadGeneration_) return;
      // Uses the current user's locks on the recording's channel. The raw pointer may be null when
      // no channel was found; the struct keeps the channel alive during the call.
      const bool locked = self->p_parentalCheckForContent(loaded->channel.get(), nullptr);
      self->p_setTimeRibbon();
      if (!loaded->recording) {
        self->showErrorAlert(kContentLoadError);
      } else {
        const auto& recording = loaded->recording;
        self->contentObject_ = Any::object(recording);
        self->titleLabel_->setText(locked ? screenText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE") : recording->title().value_or(""));
        self->loadEpgActionMenu();
        if (const auto& program = loaded->program) {
          self->setTimeLabelWithStartDate(program->startDate(), program->endDate());
          self->subtitleLabel_->setText(
              getSubtitleWithGenres(program->genres(), program->duration(), program->ageRating()));
          const auto cover = ProgramViewModel::initWithProgram(program)->coverUrl();
          self->setContentOptions(loaded->options, cover);
          KLImageHelper::loadImage(cover, self->posterImageView_, KLImageHelper::kDefaultImageProgram);
        } else {
          // Without a programme, the times and the duration come from the recording itself, and
          // the channel's name stands in for the title. A missing start or end date is replaced by
          // a default-made Date, so the label still gets two values.
          self->setTimeLabelWithStartDate(recording->startDate().value_or(Date()), recording->endDate().value_or(Date()));
          if (loaded->channel) self->titleLabel_->setText(loaded->channel->name().value_or(""));
          self->descriptionTextView_->setText(screenText("RAZIV_CONTENT_OPTION_NO_DESCRIPTION"));
          self->descriptionTextView_->setTextAlignment(ui::TextAlignment::natural);
          self->subtitleLabel_->setText(recording->getFormattedDurationString());
          const auto image =
              locked ? std::optional<std::string>(KLImageHelper::kParentalLockProgramImage) : loaded->cover;
          self->setContentOptions(loaded->options, image);
          KLImageHelper::loadImage(image, self->posterImageView_, KLImageHelper::kDefaultImageProgram);
        }
        self->descriptionLabel_->setAttributedText(
            getFormattedDescriptionForDescription(loaded->description, std::nullopt, std::nullopt));
        if (loaded->channel) {
          self->p_setChannel(loaded->channel);
        } else {
          self->channelLogoImageView_->setHidden(false);
          self->channelLogoImageView_->setImage(nullptr);
        }
      }
      // The arrows are shown for every recording but work only when there is another one to step
      // to. A list of one leaves both disabled.
      const bool several = self->categoryItems_.size() > 1;
      for (const auto& button : {self->nextButton_, self->previousButton_}) {
        button->setHidden(false);
        button->setEnabled(several);
      }
      self->layoutViews();
      Util::hideLoader();
    });
  });
}

// Runs entirely on the calling thread, since the promotion was already stored in contentObject_ by
// setContentId. A promotion has no recommendations and nothing to step to, so the strip and both
// arrows are hidden.
void KLContentOptionsViewController::loadPromotion() {
  SystemLog::write("\n\n _optionsType: PROMOTION \n\n");
  Util::showLoaderBlocking(true, true);
  recommendationsView_->setHidden(true);
  auto promotion = contentObject_.getObject<Promotion>();
  if (!promotion) {
    // Nothing to show: the delayed overlay must not stay up.
    Util::hideLoader();
    return;
  }
  auto model = promotion->viewModel();
  titleLabel_->setText(model->title());
  channelLogoImageView_->setHidden(true);
  channelTimeLabel_->setHidden(false);
  loadPromotionActionMenu();
  // No option list is passed, since for this kind setContentOptions uses the picture alone. The
  // menu must have been made just before, or the picture has nowhere to go.
  setContentOptions(std::nullopt, model->picture());
  subtitleLabel_->setText(std::string());
  nextButton_->setHidden(true);
  previousButton_->setHidden(true);
  descriptionTextView_->setText(model->text());
  Util::hideLoader();
}

// Builds the list on the calling thread and so blocks while the builder waits.
// reloadContentOptionsView does the same work without holding up the main thread.
KLContentOptions KLContentOptionsViewController::getContentOptions() const {
  return optionsFor(optionsType_, contentId_, contentUid_, content_);
}

// Renews the action menu alone and leaves the texts and the picture as they are, for when an
// action has changed what can be done with the item.
void KLContentOptionsViewController::reloadContentOptionsView() {
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  // What the list is built from is read here, on the main thread.
  const std::uint64_t type = optionsType_;
  const Any contentId = contentId_;
  const auto contentUid = contentUid_;
  const auto content = content_;
  dispatch::global()->async([weak, type, contentId, contentUid, content] {
    const auto options = optionsFor(type, contentId, contentUid, content);
    dispatch::main()->async([weak, options, type] {
      auto self = weak.lock();
      // If the screen has moved to another kind of item meanwhile, the list is dropped, so that a
      // film's options do not end up in the programme menu or the other way round.
      if (!self || self->optionsType_ != type) return;
      if (type == KLContentOptionsTypeMovie) {
        if (self->vodActionMenuView_) self->vodActionMenuView_->setContentOptions(options);
      } else if (self->epgActionMenuView_) {
        self->epgActionMenuView_->setContentOptions(options);
      }
    });
  });
}

// Sends the options and the picture to the menu of the current kind. Programmes, recordings and
// reminders (1, 3 and 4) take the options and ignore the picture, a promotion takes the picture,
// and a film takes both. No list leaves the menu's options as they are, whereas an empty list is
// passed on and replaces them. Menus that do not exist are passed over.
void KLContentOptionsViewController::setContentOptions(const std::optional<KLContentOptions>& options,
                                                       const std::optional<std::string>& imageUrl) {
  if (optionsType_ == 1 || optionsType_ == 3 || optionsType_ == 4) {
    if (options && epgActionMenuView_) epgActionMenuView_->setContentOptions(*options);
  } else if (optionsType_ == KLContentOptionsTypePromotion) {
    if (promotionActionMenuView_) promotionActionMenuView_->setImageUrl(imageUrl, ui::ContentMode::center);
  } else {
    if (promotionActionMenuView_) promotionActionMenuView_->removeImage();
    if (vodActionMenuView_) {
      vodActionMenuView_->setImageUrl(imageUrl);
      if (options) vodActionMenuView_->setContentOptions(*options);
    }
  }
  p_vodActionMenuRemoveActivityIndicator();
}

// The programme and film menus share one container, so showing one hides the other. Each is made
// at its first use and then kept, which keeps its delegate and its place in the container.
void KLContentOptionsViewController::loadEpgActionMenu() {
  if (!epgActionMenuView_) {
    epgActionMenuView_ = std::make_shared<KLContentOptionsEpgActionMenu>(menuContainerView_->bounds());
    epgActionMenuView_->setDelegate(selfOptions());
    menuContainerView_->addSubview(epgActionMenuView_);
  }
  epgActionMenuView_->setHidden(false);
  if (vodActionMenuView_) vodActionMenuView_->setHidden(true);
  p_vodActionMenuRemoveActivityIndicator();
}

void KLContentOptionsViewController::loadVodActionMenu() {
  if (!vodActionMenuView_) {
    vodActionMenuView_ = std::make_shared<KLContentOptionsVodActionMenu>(menuContainerView_->bounds());
    vodActionMenuView_->setDelegate(selfOptions());
    menuContainerView_->addSubview(vodActionMenuView_);
  }
  vodActionMenuView_->setHidden(false);
  // The spinner stands for options that are still on their way. Two calls in a row, as
  // loadContentRecord makes directly and through p_initContentOptions, add just one.
  // setContentOptions takes it off again.
  if (!vodActionMenuView_->viewWithTag(kVodMenuSpinnerTag)) {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::white);
    spinner->setTag(kVodMenuSpinnerTag);
    const ui::Size size = vodActionMenuView_->bounds().size;
    spinner->setCenter({size.width / 2, size.height / 2});
    vodActionMenuView_->addSubview(spinner);
    spinner->startAnimating();
  }
  if (epgActionMenuView_) epgActionMenuView_->setHidden(true);
}

// The frame given here is a starting one; layoutViews sets it again and limits the height to that
// of the container.
void KLContentOptionsViewController::loadPromotionActionMenu() {
  if (!promotionActionMenuView_) {
    const ui::Rect b = menuContainerView_->bounds();
    promotionActionMenuView_ = std::make_shared<KLContentOptionsPromotionActionMenu>(
        ui::Rect{b.origin.x, b.origin.y + 10, b.size.width, 260});
    promotionActionMenuView_->setDelegate(selfOptions());
    menuContainerView_->addSubview(promotionActionMenuView_);
  }
  promotionActionMenuView_->setHidden(false);
}

void KLContentOptionsViewController::p_vodActionMenuRemoveActivityIndicator() {
  if (!vodActionMenuView_) return;
  if (auto spinner = vodActionMenuView_->viewWithTag(kVodMenuSpinnerTag)) spinner->removeFromSuperview();
}

// Builds a film's options on a global queue and filters them before they reach the menu. Outside a
// subscription only the parental lock and unlock actions remain; during playback watch and trailer
// go. From watch, trailer and lock, a playing film in the subscription keeps just lock.
void KLContentOptionsViewController::p_initContentOptions(const std::shared_ptr<KOLContent>& content,
                                                          bool isInSubscription) {
  loadVodActionMenu();
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  // Read here because the filter runs on another thread, where the member may change at any
  // moment.
  const bool playing = isMediaPlaying_;
  dispatch::global()->async([weak, content, isInSubscription, playing] {
    auto options = KLContentOptionsManager::provideOptionsForContent(content, 2);
    KLContentOptions kept;
    for (const auto& option : options) {
      const auto type = option->type();
      if (!isInSubscription && type != KLContentOptionActionTypeParentalUnlock &&
          type != KLContentOptionActionTypeParentalLock) {
        continue;
      }
      if (playing && (type == KLContentOptionActionTypeWatch || type == KLContentOptionActionTypeTrailer)) continue;
      kept.push_back(option);
    }
    dispatch::main()->async([weak, kept, content] {
      auto self = weak.lock();
      if (!self) return;
      self->p_vodActionMenuRemoveActivityIndicator();
      self->setContentOptions(kept, content ? content->poster() : std::nullopt);
    });
  });
}

// Asks the current user whether the content is locked. With no user it returns false, logs the
// fact and sets error code 20011 if the caller passed a place for it, so a caller that has to tell
// "not locked" from "no user" needs the error argument.
bool KLContentOptionsViewController::p_parentalCheckForContent(const KLParentalLockable* content,
                                                               platform::base::ErrorPtr* error) {
  if (auto user = KLUserManager::sharedInstance().getCurrentUser()) return user->isParentalyLockedForContent(content);
  if (error) *error = KLError::errorWithCode(20011);
  KLLogger::log(0, __func__, __LINE__, "Could not found active user!");
  return false;
}

// Fetches the channel's programmes from the start date of the one given and hands back the entry
// with the same id, or null if there is none. Without a programme the callback runs before this
// method returns, so callers must be ready for both orders.
void KLContentOptionsViewController::p_enhancedProgramForProgram(
    const std::shared_ptr<KLProgram>& program, std::function<void(std::shared_ptr<KLProgram>)> callback) {
  if (!program) {
    callback(nullptr);
    return;
  }
  const Any id = program->id();
  KLEpgManager::programsForChannelIdList(
      {program->channelId()}, program->startDate(),
      [id, callback](KLEpgManager::Programs programs) {
        std::shared_ptr<KLProgram> found;
        for (const auto& candidate : programs) {
          if (candidate && candidate->id() == id) {
            found = candidate;
            break;
          }
        }
        callback(found);
      });
}

// ---- Presentation ----

std::string KLContentOptionsViewController::getSubtitleWithGenres(const std::optional<std::vector<std::string>>& genres,
                                                                  std::int64_t duration, std::int64_t rating) {
  const bool rtl = Pavkit::isRTL();
  std::vector<std::string> parts;
  if (genres) {
    std::vector<std::string> codes = *genres;
    if (rtl) std::reverse(codes.begin(), codes.end());
    std::string names;
    for (const auto& code : codes) {
      if (code.empty()) continue;
      if (!names.empty()) names += ", ";
      // A genre the strings do not know reads as the middleware wrote it,
      // never as the lookup key.
      const std::string key = "RAZIV_GENRE_" + code;
      const std::string name = screenText(key);
      names += name == key ? code : name;
    }
    if (!names.empty()) parts.push_back(names);
  }
  if (duration > 0) {
    // Seconds become whole minutes by cutting off the rest: 5399 gives 89, and anything under 60
    // gives 0, which is still shown.
    const long minutes = static_cast<long>(static_cast<float>(duration) / 60.0f);
    const std::string unit = screenText("RAZIV_TIME_MINUTES_SHORT");
    // A number with its unit reads as one word in either direction (turned
    // round, right to left showed "min 30").
    parts.push_back(std::to_string(minutes) + " " + unit);
  }
  if (rating > 0) {
    const std::string prefix = screenText("RAZIV_AGE_RATING_PREFIX");
    parts.push_back(prefix + "-" + std::to_string(rating));
  }
  // Right to left only the parts run from the other end.
  if (rtl) std::reverse(parts.begin(), parts.end());
  std::string result;
  for (const auto& part : parts) {
    if (!result.empty()) result += " \u00B7 ";
    result += part;
  }
  return result;
}

// Builds up to three blocks with a blank line between them: director, cast, description. A
// director or cast that is not given drops its block, while an empty one shows "/". The
// description block is always there, with "/" when there is no text.
ui::AttributedString KLContentOptionsViewController::getFormattedDescriptionForDescription(
    const std::optional<std::string>& description, const std::optional<std::string>& cast,
    const std::optional<std::string>& director) {
  auto& theme = KLThemeManager::sharedInstance();
  const bool rtl = Pavkit::isRTL();
  ui::TextAttributes labelAttributes;
  labelAttributes.font = theme.fontWithFontSize(1, 4);
  ui::TextAttributes valueAttributes;
  valueAttributes.font = theme.fontWithFontSize(2, 0);
  auto block = [&](const std::string& key, const std::string& value) {
    // Right to left the value goes first and the label follows it, so the colon moves to the front
    // of the label to remain between the two.
    const std::string label = rtl ? " :" + screenText(key) : screenText(key) + ": ";
    const ui::AttributedString labelText(label, labelAttributes);
    const ui::AttributedString valueText(value.empty() ? "/" : value, valueAttributes);
    ui::AttributedString result;
    result.append(rtl ? valueText : labelText);
    result.append(rtl ? labelText : valueText);
    return result;
  };
  ui::AttributedString result;
  auto add = [&](const ui::AttributedString& part) {
    if (result.length() > 0) result.append(ui::AttributedString("\n\n"));
    result.append(part);
  };
  if (director) add(block("RAZIV_CONTENT_OPTION_DIRECTOR", *director));
  if (cast) add(block("RAZIV_CONTENT_OPTION_CASTING", *cast));
  ui::AttributedString descriptionBlock(screenText("RAZIV_CONTENT_OPTION_DESCRIPTION"), labelAttributes);
  const std::string value = description.value_or("");
  descriptionBlock.append(ui::AttributedString("\n" + (value.empty() ? std::string("/") : value), valueAttributes));
  add(descriptionBlock);
  // The blocks carry only fonts, so one colour is laid over the finished text, separators
  // included. Without a theme colour the text keeps the label's own.
  if (const auto color = theme.colorText(); color && result.length() > 0) {
    result.addAttribute(ui::AttributeName::foregroundColor, *color, {0, result.length()});
  }
  return result;
}

// The day comes from the start alone: a programme from 23:30 to 00:30 that starts today reads, on
// a 24-hour clock, as the word for today followed by "23:30 - 00:30". Days other than yesterday,
// today and tomorrow show a short date.
std::string KLContentOptionsViewController::timeTextWithStartDate(Date startDate, Date endDate) {
  const auto calendar = platform::foundation::Calendar::current();
  std::string day;
  if (calendar.isDateInToday(startDate)) {
    day = platform::foundation::uppercase(screenText("RAZIV_CHANNEL_LIST_PROGRAM_TODAY"));
  } else if (calendar.isDateInYesterday(startDate)) {
    day = platform::foundation::uppercase(screenText("RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY"));
  } else if (calendar.isDateInTomorrow(startDate)) {
    day = platform::foundation::uppercase(screenText("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW"));
  } else {
    day = Util::sharedUtil().localizedShortDate(startDate);
  }
  return day + " " + Util::sharedUtil().localizedTime(startDate) + " - " + Util::sharedUtil().localizedTime(endDate);
}

void KLContentOptionsViewController::setTimeLabelWithStartDate(Date startDate, Date endDate) {
  auto& theme = KLThemeManager::sharedInstance();
  // loadMovieById hides this label, so it has to be shown again when an item with times follows.
  channelTimeLabel_->setHidden(false);
  channelTimeLabel_->setFont(theme.fontWithFontSize(0, 4));
  channelTimeLabel_->setTextColor(theme.colorText());
  ui::TextAttributes attributes;
  ui::ParagraphStyle style;
  style.alignment = Pavkit::isRTL() ? ui::TextAlignment::right : ui::TextAlignment::left;
  attributes.paragraphStyle = style;
  channelTimeLabel_->setAttributedText(ui::AttributedString(timeTextWithStartDate(startDate, endDate), attributes));
}

// The icons appear in the order returned here: "uhd", "hd", "sd", "fhd" becomes "sd", "hd", "fhd",
// "uhd". The list is taken by value, so the caller's order is untouched.
std::vector<std::string> KLContentOptionsViewController::sortedQualities(std::vector<std::string> qualities) {
  // sd, then hd, then the others by plain comparison. Ordered by (rank,
  // text): a strict weak ordering (mixing the sd/hd rule with plain
  // comparison made cycles such as sd < hd < "he" < sd).
  auto rank = [](const std::string& q) { return q == "sd" ? 0 : q == "hd" ? 1 : 2; };
  std::sort(qualities.begin(), qualities.end(), [&](const std::string& a, const std::string& b) {
    const int ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });
  return qualities;
}

// Fills the characteristics block on the main queue, so the calling code may be on any thread as
// long as the screen is alive. No value means that the variants are unknown and shows "/" for the
// languages; a list, even an empty one, is evaluated by characteristicsOf.
void KLContentOptionsViewController::p_showContentVariants(const std::optional<std::vector<KLContentMediaPtr>>& variants) {
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  dispatch::main()->async([weak, variants] {
    auto self = weak.lock();
    if (!self) return;
    if (!variants) {
      self->audiosLabel_->setText("/");
      self->subtitlesLabel_->setText("/");
      // The loop runs over a copy of the list, because removing a view changes the container's own
      // list while it is being walked. The other two removal loops follow the same rule.
      for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(self->contentCharacteristicsContainerView_->subviews())) {
        subview->removeFromSuperview();
      }
      return;
    }
    const auto [is3D, qualities, subtitles, audios] = details::characteristicsOf(*variants);
    // The block is kept if there is at least one language, if no quality is listed, or if the
    // first one is a real quality. Only a leading "not-available" without any language empties the
    // wrapper, captions included.
    if (!audios.empty() || !subtitles.empty() || qualities.empty() || qualities.front() != "not-available") {
      self->p_updateTextView(self->audiosLabel_, audios);
      self->p_updateTextView(self->subtitlesLabel_, subtitles);
      self->p_updateContentCharacteristicsIcons(qualities, is3D);
    } else {
      for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(self->characteristicsWrapper_->subviews())) {
        subview->removeFromSuperview();
      }
    }
    self->layoutViews();
  });
}

std::optional<std::string> KLContentOptionsViewController::p_localeDescriptionForLocaleCode(const std::string& code) {
  return platform::foundation::Locale::current().displayNameForIdentifier(code);
}

// Turns language codes into names in the device's language, one per line: in English, "en" and
// "de" read as "English" above "German". A code without a name is skipped, and "/" appears if
// nothing is left. The line count sets the row's height in the next layoutViews.
void KLContentOptionsViewController::p_updateTextView(const std::shared_ptr<ui::Label>& label,
                                                      const std::vector<std::string>& codes) {
  std::string joined;
  for (const auto& code : codes) joined += (joined.empty() ? "" : ", ") + code;
  SystemLog::write("==== OPTIONS (" + joined + ")");
  std::string names;
  for (const auto& code : codes) {
    if (auto name = p_localeDescriptionForLocaleCode(code)) names += (names.empty() ? "" : "\n") + *name;
  }
  auto& theme = KLThemeManager::sharedInstance();
  label->setText(names.empty() ? "/" : names);
  label->setTextColor(theme.colorText());
  label->setFont(theme.fontWithFontSize(2, 0));
}

// Rebuilds the quality icons from nothing, so repeated calls do not pile them up. A
// "not-available" anywhere in the list wins: a single "/" is shown, and neither the other
// qualities nor the 3D icon follow.
void KLContentOptionsViewController::p_updateContentCharacteristicsIcons(std::vector<std::string> qualities,
                                                                         bool is3D) {
  auto& container = contentCharacteristicsContainerView_;
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(container->subviews())) subview->removeFromSuperview();
  const auto notAvailable = std::find(qualities.begin(), qualities.end(), "not-available");
  if (notAvailable != qualities.end()) {
    qualities.erase(notAvailable);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, container->bounds().size.height / 2 - 6, 100, 12});
    label->setTextColor(KLThemeManager::sharedInstance().colorText());
    label->setText("/");
    container->addSubview(label);
    return;
  }
  const bool pad = Util::isPad();
  const double size = pad ? 34 : 28;
  double position = 0;
  auto add = [&](const std::string& imageName, const std::string& accessibility) {
    // On a pad the icons run in a row at 0, 36 and 72, on a phone in a column at 0, 30 and 60.
    // layoutViews reserves its space by the same sizes, so the two must be changed together.
    auto icon = std::make_shared<ui::ImageView>(pad ? ui::Rect{position, 0, size, size} : ui::Rect{0, position, size, size});
    icon->setImage(ui::imageNamed(imageName));
    icon->setAccessibilityLabel(accessibility);
    container->addSubview(icon);
    position += size + 2;
  };
  for (const auto& quality : sortedQualities(qualities)) {
    SystemLog::write("=== qualitiy: " + quality);
    // "SD" and "sd" both name qualitySd.
    add("quality" + capitalizedQuality(quality), "quality " + quality);
  }
  if (is3D) add("content3d", "3D");
}

// Collects the help marks over several calls. The swipe mark is added once, while the counter is
// 0; the recommendation mark needs a first cell in the strip to point at and may have to wait for
// a later call. The work is queued so that it runs after the current layout and loading code on
// the main queue.
void KLContentOptionsViewController::checkAndAddHelp() {
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  dispatch::main()->async([weak] {
    auto self = weak.lock();
    if (!self || !self->isViewLoaded()) return;
    const ui::Size size = self->view()->bounds().size;
    if (self->helpItemsAdded_ != self->maxHelpItems_) {
      if (self->helpItemsAdded_ == 0) {
        auto item = std::make_shared<KLHelpDataObject>();
        item->index = 1;
        item->text = screenText("RAZIV_HELP_SWIPE_FOR_PREVIOUS_PROGRAM_INFO");
        item->centerPoint = {size.width / 2, size.height / 3};
        item->helpItemAligment = 2;
        item->helpItemType = 4;
        self->helpItems().push_back(item);
        ++self->helpItemsAdded_;
      }
      if (self->recommendationsView_) {
        if (auto cell = self->recommendationsView_->getViewForIndex(0)) {
          // The middle of the cell's upper edge is converted out of the cell's own coordinates, so
          // the mark's height follows where the strip really is. Its horizontal place is the
          // middle of the screen, not of the cell.
          const ui::Point top = cell->convertPointToView({cell->bounds().size.width / 2, 0}, nullptr);
          auto item = std::make_shared<KLHelpDataObject>();
          item->index = 2;
          item->text = screenText("RAZIV_HELP_SWIPE_FOR_MORE_REC");
          item->centerPoint = {size.width / 2, top.y};
          item->helpItemAligment = 2;
          item->helpItemType = 3;
          self->helpItems().push_back(item);
          ++self->helpItemsAdded_;
        }
      }
    }
    // The window opens only with both marks in place and while the settings still ask for help on
    // this screen. A call that finds the marks complete adds nothing but checks the settings
    // again.
    if (self->helpItemsAdded_ == self->maxHelpItems_ &&
        KLHelpSettings::sharedInstance().shouldShowHelpForScreen(self->shownHelpForScreen())) {
      self->showHelpWindow(nullptr);
    }
  });
}

}  // namespace lumidor
