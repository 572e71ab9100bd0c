#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casting/KLFlingView.h"
#include "details/KLContentOptionAction.h"
#include "details/KLContentOptionsActionMenuDelegate.h"
#include "details/KLContentOptionsRecommendationViewDelegate.h"
#include "platform/base/Date.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Geometry.h"
#include "model/KLContentMediaProtocol.h"
#include "settings/KLParentalControlViewControllerDelegate.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class TextView;
class View;
}  // namespace platform::ui

namespace lumidor {

class FlingToolbox;
class KLContentOptionsEpgActionMenu;
class KLContentOptionsPromotionActionMenu;
class KLContentOptionsRecommendationView;
class KLContentOptionsVodActionMenu;
class KLParentalLockable;
class KLProgram;
class KLUser;
class KOLContent;
struct KLFlingData;

// The screen's kind.
enum KLContentOptionsType : std::uint64_t {
  KLContentOptionsTypeProgram = 1,
  KLContentOptionsTypeMovie = 2,
  KLContentOptionsTypeRecording = 3,
  KLContentOptionsTypeReminder = 4,
  KLContentOptionsTypePromotion = 5,
  KLContentOptionsTypeProduct = 8,
};

// The details of one item a long press opens: a guide programme, the
// programme of a reminder, a recording, a film or a promotion, with its
// title, subtitle, date and time, channel, poster, price, description and
// characteristics, the action menu of its options, and a strip of
// recommendations. The presenter makes it by nib name, hands it the item
// through one entry point and presents it; the screen loads the rest each
// time it appears: middleware look-ups on a global queue, what it shows on
// the main queue (the screen held weakly; a change the user asked for holds
// it until its report is handled).
//
// It steps to the neighbouring item (buttons and swipes), opens a
// recommended item, shares, sends to a television, and performs the
// options (KLContentOptionsViewController+Actions.cpp): watching goes to the
// action delegate (the presenter); recording, reminders, favourites and the
// parental lock it performs itself off the main thread.
//
// All state lives on the main thread.
class KLContentOptionsViewController : public KLBaseViewController,
                                       public KLContentOptionsSetup,
                                       public KLContentOptionsActionMenuDelegate,
                                       public KLContentOptionsRecommendationViewDelegate,
                                       public KLFlingViewDelegate,
                                       public KLParentalControlViewControllerDelegate {
 public:
  using Any = platform::base::Any;
  using Array = platform::base::Array;
  using Date = platform::base::Date;
  using Operation = KLContentOptionsRecommendationViewDelegate::Operation;

  explicit KLContentOptionsViewController(std::optional<std::string> nibName);
  ~KLContentOptionsViewController() override;
  // Under the three nib names (and their phone forms) the routing opens.
  static void registerScreen();

  // ---- Entry points (KLContentOptionsSetup) ----
  void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override;
  void setContent(const Any& content, const Any& category, std::uint64_t type, const Array& categoryItems) override;
  void setProgram(const Any& program, const Any& category, std::uint64_t type, const Array& categoryItems) override;
  // The film's id is kept for a film (the loader looks it up by id).
  void setContentId(const Any& contentId, const Any& contentUid, std::uint64_t type) override;
  void setIsMediaPlaying(bool isMediaPlaying) override { isMediaPlaying_ = isMediaPlaying; }

  // ---- State ----
  std::uint64_t optionsType() const { return optionsType_; }
  const Any& contentId() const { return contentId_; }
  void setContentIdValue(Any contentId) { contentId_ = std::move(contentId); }
  const std::optional<std::string>& contentUid() const { return contentUid_; }
  const Any& contentCategoryId() const { return contentCategoryId_; }
  const Any& contentObject() const { return contentObject_; }
  const Array& categoryItems() const { return categoryItems_; }
  void setCategoryItems(Array items) { categoryItems_ = std::move(items); }
  long categoryItemIndex() const { return categoryItemIndex_; }
  const Array& categoryContentItems() const { return categoryContentItems_; }
  std::size_t currentContentIdx() const { return currentContentIdx_; }
  const std::shared_ptr<KOLContent>& content() const { return content_; }
  const std::shared_ptr<KLProgram>& program() const { return program_; }
  bool withContent() const { return withContent_; }
  bool recommendationsEnabled() const { return recommendationsEnabled_; }
  bool isMediaPlaying() const { return isMediaPlaying_; }
  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }
  std::shared_ptr<KLUser> activeUser();
  // Made over the view on first read.
  const std::shared_ptr<FlingToolbox>& flingToolboxOfScreen();
  const std::shared_ptr<KLFlingView>& flingView() const { return flingView_; }
  platform::ui::Point longPressTouchPoint() const { return longPressTouchPoint_; }

  // ---- Views ----
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::Button>& shareButton() const { return shareButton_; }
  const std::shared_ptr<platform::ui::Button>& previousButton() const { return previousButton_; }
  const std::shared_ptr<platform::ui::Button>& nextButton() const { return nextButton_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::ui::Label>& priceLabel() const { return priceLabel_; }
  const std::shared_ptr<platform::ui::TextView>& descriptionTextView() const { return descriptionTextView_; }
  const std::shared_ptr<platform::ui::Label>& descriptionLabel() const { return descriptionLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& channelLogoImageView() const { return channelLogoImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& posterImageView() const { return posterImageView_; }
  const std::shared_ptr<platform::ui::Label>& channelTimeLabel() const { return channelTimeLabel_; }
  const std::shared_ptr<platform::ui::Label>& channelNumberLabel() const { return channelNumberLabel_; }
  const std::shared_ptr<platform::ui::Label>& channelNameLabel() const { return channelNameLabel_; }
  const std::shared_ptr<platform::ui::View>& menuContainerView() const { return menuContainerView_; }
  const std::shared_ptr<platform::ui::View>& channelMetaBackgroundView() const { return channelMetaBackgroundView_; }
  const std::shared_ptr<KLContentOptionsRecommendationView>& recommendationsView() const { return recommendationsView_; }
  const std::shared_ptr<KLContentOptionsEpgActionMenu>& epgActionMenuView() const { return epgActionMenuView_; }
  const std::shared_ptr<KLContentOptionsVodActionMenu>& vodActionMenuView() const { return vodActionMenuView_; }
  const std::shared_ptr<KLContentOptionsPromotionActionMenu>& promotionActionMenuView() const {
    return promotionActionMenuView_;
  }
  const std::shared_ptr<platform::ui::Label>& subtitlesLabel() const { return subtitlesLabel_; }
  const std::shared_ptr<platform::ui::Label>& audiosLabel() const { return audiosLabel_; }
  const std::shared_ptr<platform::ui::View>& contentCharacteristicsContainerView() const {
    return contentCharacteristicsContainerView_;
  }
  const std::shared_ptr<platform::ui::View>& characteristicsWrapper() const { return characteristicsWrapper_; }
  const std::shared_ptr<platform::ui::ImageView>& timeRibbon() const { return timeRibbon_; }

  // ---- Life cycle ----
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // ---- Loading ----
  void updateContent();
  // The option list of the shown item (any queue; touches no view).
  KLContentOptions getContentOptions() const;
  void reloadContentOptionsView();
  void setContentOptions(const std::optional<KLContentOptions>& options, const std::optional<std::string>& imageUrl);
  void loadEpgActionMenu();
  void loadVodActionMenu();
  void loadPromotionActionMenu();
  void p_vodActionMenuRemoveActivityIndicator();
  void p_initContentOptions(const std::shared_ptr<KOLContent>& content, bool isInSubscription);
  // The profile's lock on the item; NO with 20011 without a profile.
  bool p_parentalCheckForContent(const KLParentalLockable* content, platform::base::ErrorPtr* error);
  // The programme as the guide has it now (on the main queue), or nothing.
  void p_enhancedProgramForProgram(const std::shared_ptr<KLProgram>& program,
                                   std::function<void(std::shared_ptr<KLProgram>)> callback);

  // ---- Presentation (pure texts; the current language and direction) ----
  static std::string getSubtitleWithGenres(const std::optional<std::vector<std::string>>& genres, std::int64_t duration,
                                           std::int64_t rating);
  static platform::ui::AttributedString getFormattedDescriptionForDescription(
      const std::optional<std::string>& description, const std::optional<std::string>& cast,
      const std::optional<std::string>& director);
  // "TODAY 20:00 - 21:30" (or the short date), relative to now.
  static std::string timeTextWithStartDate(Date startDate, Date endDate);
  // sd, hd, then the others by plain comparison: a strict weak ordering.
  static std::vector<std::string> sortedQualities(std::vector<std::string> qualities);
  void setTimeLabelWithStartDate(Date startDate, Date endDate);
  void p_showContentVariants(const std::optional<std::vector<KLContentMediaPtr>>& variants);
  void p_updateTextView(const std::shared_ptr<platform::ui::Label>& label, const std::vector<std::string>& codes);
  void p_updateContentCharacteristicsIcons(std::vector<std::string> qualities, bool is3D);
  static std::optional<std::string> p_localeDescriptionForLocaleCode(const std::string& code);
  void checkAndAddHelp();

  // ---- Navigation, recommendations, sharing, casting (+Navigation.cpp) ----
  void showNext(const std::shared_ptr<platform::ui::View>& sender);
  void showPrevious(const std::shared_ptr<platform::ui::View>& sender);
  // The swipes of the screen's view: a left swipe steps on, a right one back.
  void leftSwipeGesture() { showNext(nullptr); }
  void rightSwipeGesture() { showPrevious(nullptr); }
  void loadCategoryItemInDirection(std::uint64_t direction);
  void loadProgramInDirection(std::uint64_t direction);
  void p_stepProgramFrom(std::shared_ptr<KLProgram> current, std::uint64_t direction);
  void loadMovieInDirection(std::uint64_t direction);
  void p_updateNextPreviousButtons();
  void didSelectRecommendationItemById(const Any& itemId) override;
  void didSelectRecommendetContent(const Any& content) override;
  bool respondsToRecommendation(Operation operation) const override;
  void p_manageRecommendations();
  void loadRecommendations();
  void showShareView(const std::shared_ptr<platform::ui::View>& sender);
  std::vector<platform::ui::ActivityViewController::Item> p_shareItemsForVOD();
  std::vector<platform::ui::ActivityViewController::Item> p_shareItemsForProgram();
  void assignFlingControlsCallbacks();
  void showFlingViewWithCompletion(std::function<void()> completion);
  // The picker's steps after the film and recording checks, on the main queue.
  void p_continueFling(const std::function<void()>& done);
  void castDidStart() override;
  void closeFlingView() override;
  std::shared_ptr<KLFlingData> getFlingData() override;
  void initLongPressTimer() {}
  void invalidateLongPressTimer();
  void closeOptionsView(const std::shared_ptr<platform::ui::View>& sender);

  // ---- Option actions (+Actions.cpp) ----
  bool respondsToOptionHandler(const std::string& handler) const override;
  void performOptionHandler(const std::string& handler, const std::shared_ptr<platform::ui::Button>& sender) override;
  bool respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const override;
  void parentalControlDidUnlock() override;
  using KLBaseViewController::respondsTo;
  using KLFlingViewDelegate::respondsTo;
  // Touches while the fling picker may be open.
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesMoved(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

 private:
  std::shared_ptr<KLContentOptionsViewController> selfOptions();
  void buildViews();
  void layoutViews();
  // On a phone with a screen notch, once the screen has appeared: the views
  // by its sides move clear of the notch (by kind).
  void p_shiftForNotch();
  void styleViews();
  void registerObservers();
  void unregisterObservers();
  void p_parentalControlDidChange();
  void p_redefineConstraints();
  void loadProgramContent();
  void loadContentRecord();
  void loadMovieById();
  void loadRecording();
  void loadPromotion();
  // Asks the store for the shown film's variants; a failed lookup reaches
  // p_variantsArrived as no list. An answer for a film no longer shown is
  // kept on that film and shows nothing.
  void p_askForVariants();
  void p_variantsArrived(const std::shared_ptr<KOLContent>& asked,
                         const std::optional<std::vector<KLContentMediaPtr>>& variants);
  void p_setTimeRibbon();
  void p_setChannel(const std::shared_ptr<class KLUserChannel>& channel);
  bool p_touchOutsideStrip(const platform::ui::Touches& touches, platform::ui::Point* point);

  // The handlers (+Actions.cpp).
  using OptionHandler = void (*)(KLContentOptionsViewController&, const std::shared_ptr<platform::ui::Button>&);
  static const std::map<std::string, OptionHandler>& optionHandlers();
  void contentOptionActionWatch(const std::shared_ptr<platform::ui::Button>& sender);
  // Watch of a content with one media: the presenter plays it, the screen
  // stays open.
  void p_startPlayingContent(const std::shared_ptr<KOLContent>& content);
  // Watch of a content with no media or several: nothing is offered here.
  void p_showContentVariantsForContent(const std::shared_ptr<KOLContent>&) {}
  void contentOptionActionWatchRecording();
  void contentOptionActionWatchLive();
  void contentOptionActionPlayFromStart();
  void contentOptionActionSwitchToChannel();
  // Sends the action to the presenter; unless `stayOpen`, the screen closes
  // first (a trailer is watched over it, so leaving the trailer comes back here).
  void handOver(KLContentOptionsViewControllerDelegate::Action action,
                const std::function<void(KLContentOptionsViewControllerDelegate&)>& send, bool stayOpen = false);
  void contentOptionActionTrailer();
  void playTrailerWithContnetId(const Any& contentId);
  void playTrailerWithContent(const std::shared_ptr<KOLContent>& content);
  // How a change on the middleware is told. Success: the overlay's
  // completion (with the text of doneKey when given), `done` (a step of its
  // own), the events in order, then `afterEvents`. Failure: the alert of
  // showFailure, with the middleware's own text for ownTextCodes (for every
  // code with everyOwnText).
  struct ChangeReport {
    std::optional<std::string> doneKey;
    std::vector<long> events;
    std::vector<long> ownTextCodes;
    std::string failureKey;
    std::function<void()> done;
    bool everyOwnText = false;
    std::function<void()> afterEvents;
    // The options are rebuilt after the events, not before: the events drop
    // what the list is built from (event 1 the kept favourites).
    bool optionsAfterEvents = false;
  };
  void runInBackground(std::function<platform::base::ErrorPtr(bool& succeeded)> work,
                       std::function<void(bool succeeded, const platform::base::ErrorPtr& error)> report);
  // The work off the main thread, then the options rebuilt and the report,
  // also for a screen closed meanwhile.
  void runChange(std::function<platform::base::ErrorPtr(bool& succeeded)> work, ChangeReport report);
  void reportChange(bool succeeded, const platform::base::ErrorPtr& error, const ChangeReport& report);
  // A film record of the store's road is marked through the store, one
  // known by id through the film manager.
  void markContentAsFavourite(const std::shared_ptr<KOLContent>& content);
  void unmarkContentAsFavourite(const std::shared_ptr<KOLContent>& content);
  void markContentIdAsFavourite(const Any& contentId);
  void unmarkContentIdAsFavourite();
  static ChangeReport favouriteReport(bool mark);
  void p_contentFavouriteAnswered(const ChangeReport& report, bool success, const platform::base::ErrorPtr& error);
  void contentOptionActionRecord();
  void contentOptionActionRecordSeries();
  void contentOptionActionSaveEpisode();
  void contentOptionActionDeleteSeriesRecording();
  void contentOptionActionSetReminder();
  void contentOptionActionUnsetReminder();
  void contentOptionActionRemoveScheduleRecord();
  void contentOptionActionAdoptRecording();
  void contentOptionActionMarkFavourite();
  void contentOptionActionUnmarkFavourite();
  void contentOptionActionFling(const std::shared_ptr<platform::ui::Button>& sender);
  void contentOptionActionParentalUnlock();
  void contentOptionActionParentalLock();
  void showFailure(const platform::base::ErrorPtr& error, const std::vector<long>& ownTextCodes,
                   const std::string& fallbackKey);

  std::uint64_t optionsType_ = 0;
  Any contentId_;
  std::optional<std::string> contentUid_;
  Any contentCategoryId_;
  Any contentObject_;
  std::shared_ptr<KLFlingView> flingView_;
  // The programme's channel and its first mobile stream, looked up off the
  // main queue before the picker opens (the lookup may ask the middleware).
  Any flingSourceChannelId_;
  std::optional<std::string> flingChannelSource_;
  bool longPressTimer_ = false;
  platform::ui::Point longPressTouchPoint_;
  std::shared_ptr<KLUser> activeUser_;
  Array categoryItems_;
  long categoryItemIndex_ = 0;
  Array categoryContentItems_;
  std::size_t currentContentIdx_ = 0;
  Any category_;
  std::shared_ptr<KOLContent> content_;
  std::shared_ptr<KLProgram> program_;
  bool withContent_ = false;
  bool notchShifts_ = false;
  // The record the film loader built from the id: a reload of that film
  // goes by its id again, not to the loader of handed-over records.
  std::shared_ptr<KOLContent> contentLoadedById_;
  bool recommendationsEnabled_ = false;
  std::shared_ptr<FlingToolbox> screenFlingToolbox_;
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
  bool isMediaPlaying_ = false;
  long helpItemsAdded_ = 0;
  long maxHelpItems_ = 2;
  // Counts loads, so a late answer of an earlier one is dropped.
  std::uint64_t loadGeneration_ = 0;
  // The programme a step landed on, while its content still loads: a step
  // pressed meanwhile goes on from it, not from the one still shown.
  std::shared_ptr<KLProgram> steppedTo_;
  // A step pressed while one is looked up waits for it and goes on from
  // where it lands; only where the last one lands is shown.
  bool stepInFlight_ = false;
  std::deque<std::uint64_t> queuedSteps_;
  std::shared_ptr<KLProgram> unshownStep_;  // where a step landed that a later one goes on from

  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::Button> shareButton_, previousButton_, nextButton_, closeButton_;
  std::shared_ptr<platform::ui::Label> titleLabel_, subtitleLabel_, priceLabel_, descriptionLabel_;
  std::shared_ptr<platform::ui::TextView> descriptionTextView_;
  std::shared_ptr<platform::ui::ImageView> channelLogoImageView_, posterImageView_, timeRibbon_;
  std::shared_ptr<platform::ui::Label> channelTimeLabel_, channelNumberLabel_, channelNameLabel_;
  std::shared_ptr<platform::ui::View> channelMetaBackgroundView_, menuContainerView_;
  std::shared_ptr<KLContentOptionsRecommendationView> recommendationsView_;
  std::shared_ptr<KLContentOptionsEpgActionMenu> epgActionMenuView_;
  std::shared_ptr<KLContentOptionsVodActionMenu> vodActionMenuView_;
  std::shared_ptr<KLContentOptionsPromotionActionMenu> promotionActionMenuView_;
  std::shared_ptr<platform::ui::Label> subtitlesLabel_, audiosLabel_;
  std::shared_ptr<platform::ui::View> contentCharacteristicsContainerView_, characteristicsWrapper_;
  std::shared_ptr<platform::ui::Label> qualityCharacteristicsCaption_, audiosCaption_, subtitlesCaption_;
};

}  // namespace lumidor
