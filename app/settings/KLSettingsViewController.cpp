/*
 * Hosts the settings menu and the detail table side by side and passes calls between them, being
 * the delegate of both. A chosen menu row makes the detail table show its page; a row marked for
 * update is saved when the screen disappears or the app enters the background or ends. Saves run
 * off the main thread and depend on the row's type, those of the current profile one after another
 * on the queue in profileSaves_. The detail table also has its picker and PIN views shown here, as
 * a popup over a blurred backdrop.
 */
#include "settings/KLSettingsViewController.h"

#include "platform/foundation/NotificationCenter.h"

#include "core/KLPersistentStorage.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/responses/KLUserSaveInfoResponse.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/base/CocoaError.h"
#include "platform/components/BlurView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TransitionCoordinator.h"
#include "shell/KLBaseViewController.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::Array;

void KLSettingsViewController::registerScreen() {
  ui::ClassRegistry::registerClass<KLSettingsViewController>(kClassName);
}

KLSettingsViewController::KLSettingsViewController() = default;

KLSettingsViewController::~KLSettingsViewController() { unregisterObservers(); }

// Needs a shared_ptr owner, so it cannot be used in the constructor or the destructor.
std::shared_ptr<KLSettingsViewController> KLSettingsViewController::self() {
  return std::static_pointer_cast<KLSettingsViewController>(shared_from_this());
}

void KLSettingsViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  screenName_ = "Settings";
  auto root = view();
  const double width = root->bounds().size.width;
  const double height = root->bounds().size.height;
  const double menuWidth = pavkit::Pavkit::isPad() ? 280 : 160;
  // Left to right on a pad 1000 wide, the menu takes 0 to 280 and the details 280 to 1000. Right
  // to left, the menu starts at 720 and the details take 0 to 720.
  double offset = pavkit::Pavkit::isRTL() ? width - menuWidth : 0;
  // Left to right on a phone 812 wide with a left inset of 44, the menu starts at 84 and the
  // details at 244, with 568 left for their width.
  if (Util::isPhoneX()) offset += root->safeAreaInsets().left + 40;

  menuTableViewController_ = std::make_shared<KLSettingsMenuTableViewController>();
  detailTableViewController_ = std::make_shared<KLSettingsDetailTableViewController>();
  // Children, so both see the appearance calls: the menu builds itself when
  // it first appears and handles its own disappearance.
  addChildViewController(menuTableViewController_);
  addChildViewController(detailTableViewController_);
  auto menuView = menuTableViewController_->view();
  menuView->setFrame(ui::Rect(offset, 0, menuWidth, height));
  menuView->setAutoresizingMask(ui::AutoresizingFlexibleHeight |
                                (pavkit::Pavkit::isRTL() ? std::uint64_t(ui::AutoresizingFlexibleLeftMargin) : std::uint64_t(0)));
  auto detailView = detailTableViewController_->view();
  // In right-to-left the offset is the menu's own position; the detail
  // table takes the rest of the width on its leading side.
  const bool rtl = pavkit::Pavkit::isRTL();
  detailView->setFrame(ui::Rect(rtl ? 0 : offset + menuWidth, 0, rtl ? width - menuWidth : width - menuWidth - offset, height));
  detailView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  // Set before the views are added, so that a call either table makes while it appears already
  // reaches this screen.
  menuTableViewController_->setDelegate(self());
  detailTableViewController_->setDelegate(self());
  root->addSubview(menuView);
  root->addSubview(detailView);
  menuTableViewController_->didMoveToParentViewController(self());
  detailTableViewController_->didMoveToParentViewController(self());
  registerObservers();
  // What the middleware holds when the screen opens: a save that fails and
  // cannot be read back falls back to it.
  profileSaves_ = std::make_shared<ProfileSaves>();
  if (auto current = KLUserManager::sharedInstance().getCurrentUser()) {
    // The snapshot is a copy, so later edits to the current user cannot change the fallback. It is
    // stored on the queue because the saves read and write lastSaved there; being queued first, it
    // is in place before any save runs.
    profileSaves_->queue->async([saves = profileSaves_, snapshot = current->copy()] { saves->lastSaved = snapshot; });
  }
}

void KLSettingsViewController::viewWillAppear(bool animated) { KLContentWidgetLayoutViewController::viewWillAppear(animated); }

void KLSettingsViewController::viewDidAppear(bool animated) { KLContentWidgetLayoutViewController::viewDidAppear(animated); }

void KLSettingsViewController::viewWillDisappear(bool animated) {
  updateCurrentSubItemIfNeeded();
  KLContentWidgetLayoutViewController::viewWillDisappear(animated);
}

void KLSettingsViewController::viewDidDisappear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidDisappear(animated);
}

void KLSettingsViewController::registerObservers() {
  // Held weakly: a strong reference in the registries would keep the screen alive, and the
  // destructor that removes the observers would not run.
  std::weak_ptr<KLSettingsViewController> weak = self();
  auto save = [weak](const platform::foundation::Notification&) {
    if (auto screen = weak.lock()) screen->updateCurrentSubItemIfNeeded();
  };
  KLEventManager::listenForEvent(KLEventApplicationDidEnterBackground, this, save);
  KLEventManager::listenForEvent(KLEventApplicationWillTerminate, this, save);
  // A setting kept on the device that could not be written is said in words
  // a person can act on (the platform's reason names a store file): a full
  // disk, or else that it was not kept. The app goes on with it in memory.
  platform::foundation::NotificationCenter::defaultCenter().addObserver(
      this, KLPersistentStorage::kWriteFailedNotification, nullptr, [weak](const platform::foundation::Notification& n) {
        auto screen = weak.lock();
        if (!screen || !screen->view()->window()) return;
        // A notification without an error object still leads to the alert, with the general text.
        // The code is compared together with the domain, since another domain may use the same
        // number for something else.
        const platform::base::Any* found = n.userInfo.find("error");
        const auto error = found ? found->getObject<const platform::base::Error>() : nullptr;
        const bool full = error && error->domain() == platform::base::kCocoaErrorDomain &&
                          error->code() == platform::base::kFileWriteOutOfSpaceError;
        screen->showErrorAlert(KLLocalizationManager::sharedInstance().getLocalisationForKey(
            full ? "RAZIV_SETTINGS_SAVE_ERROR_NO_SPACE" : "RAZIV_SETTINGS_SAVE_ERROR", std::nullopt));
      });
}

// The events and the write-failure notification are kept in two registries, both keyed by this
// object's address. Both must be cleared before the object goes, which is why the destructor calls
// this.
void KLSettingsViewController::unregisterObservers() {
  KLEventManager::removeListener(this);
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// May run several times for one visit, for example on entering the background and then on
// termination; without a marked row it does nothing. The isViewLoaded check keeps a save from
// loading the menu's view as a side effect.
void KLSettingsViewController::updateCurrentSubItemIfNeeded() {
  if (!menuTableViewController_ || !menuTableViewController_->isViewLoaded()) return;
  auto pending = menuTableViewController_->menuSubItemToUpdate();
  if (!pending) return;
  // Saved now, so the mark goes: leaving the app and then the row does not
  // send the same edits twice.
  pending->setShouldUpdate(false);
  settingsUpdateDataForMenuSubItem(pending);
}

// ---- Menu delegate ----

void KLSettingsViewController::settingsMenuDidSelectMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  detailTableViewController_->showDetailsForMenuSubItem(subItem);
}

void KLSettingsViewController::settingsUpdateDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  detailTableViewController_->updateDetailsForMenuSubItem(subItem);
}

// Does not look at the update mark itself: the callers in this class clear it first. Row types not
// listed have nothing to save here.
void KLSettingsViewController::settingsUpdateDataForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  if (!subItem) return;
  switch (subItem->type()) {
    case KLSettingsMenuSubItemTypeAboutMe:
    case KLSettingsMenuSubItemTypeDefaults:
      saveCurrentProfile();
      break;
    case KLSettingsMenuSubItemTypeChannelCategory: {
      // Only the id goes to the global queue, where the category is looked up afresh; if it is not
      // found, nothing is saved.
      const Any categoryId = subItem->itemId();
      dispatch::global()->async([categoryId] {
        auto category = KLChannelManager::getCategoryById(categoryId, nullptr);
        if (!category) return;
        KLChannelManager::saveUserCategory(category);
        // Posted from the main queue, and only after the save call has returned.
        if (category->type() == 2) {
          dispatch::main()->async([] { KLEventManager::postEvent(KLEventFavouritesRefreshed); });
        }
      });
      break;
    }
    case KLSettingsMenuSubItemTypeUser: {
      // The page's values are read here, on the main thread that edits them.
      std::optional<Any> ageRating;
      Array hidden;
      if (auto rows = detailTableViewController_->getDetailsItemsForMenuSubItem(subItem)) {
        // A channel row adds its id when its selected index is 1: three channel rows with indexes
        // 1, 0, 1 give the ids of the first and the third.
        for (const auto& row : *rows) {
          if (row->type() == KLSettingsDetailsItemTypeAgeRating && !row->itemValue().isNull()) {
            ageRating = row->itemValue();
          } else if (row->type() == KLSettingsDetailsItemTypeParentalChannel && row->selectedIndex() == 1 &&
                     !row->items().empty()) {
            if (auto channel = row->items().front().getObject<KLUserChannel>()) hidden.push_back(channel->id());
          }
        }
      }
      // An empty list would clear what the middleware holds: only a page
      // that read both the channels and the hidden list may send one.
      const bool sendHidden = detailTableViewController_->hiddenChannelsLoadedForMenuSubItem(subItem);
      const Any profileId = subItem->itemId();
      dispatch::global()->async([profileId, ageRating, hidden, sendHidden] {
        auto& users = KLUserManager::sharedInstance();
        auto profile = users.getUserById(profileId);
        // An unknown profile ends the work here, so the cache stays and no event is posted either.
        if (!profile) return;
        // Must come before saveUserInfo, which sends the profile as it stands. The cache is
        // cleared and the event posted after both save calls, whatever their result, as no error
        // is collected.
        if (ageRating) profile->setAgeRating(*ageRating);
        users.saveUserInfo(profile, nullptr);
        if (sendHidden) users.saveParentalHiddenChannels(hidden, profile->id(), nullptr);
        KLCacheManager::sharedInstance().clearMemoryCache();
        KLEventManager::postEvent(KLEventParentalControlLocked);
      });
      break;
    }
    default:
      break;
  }
}

// Has three outcomes for an existing user. A successful save makes the sent values the new
// lastSaved; a failed one that can be read back makes the middleware's values lastSaved; if both
// fail, the app returns to the old lastSaved. Without a current user only the events are posted.
void KLSettingsViewController::saveCurrentProfile() {
  if (!profileSaves_) profileSaves_ = std::make_shared<ProfileSaves>();
  std::weak_ptr<KLSettingsViewController> weak = self();
  // One save at a time, in the order the user left the pages: each knows
  // what the one before it left on the middleware.
  profileSaves_->queue->async([weak, saves = profileSaves_] {
    auto& users = KLUserManager::sharedInstance();
    auto user = users.getCurrentUser();
    platform::base::ErrorPtr error;
    bool saved = true;
    bool known = true;
    if (user) {
      // Copied before the call, so edits made on the main thread while it waits enter neither
      // lastSaved nor the comparison below.
      const KLUserPtr sent = user->copy();
      saved = users.saveUserInfo(user, &error);
      if (saved) {
        saves->lastSaved = sent;
      } else if (auto held = users.reloadCurrentUser()) {
        // The answer may have been lost after the middleware applied the
        // change: what it holds now is what the app shows and keeps.
        saves->lastSaved = held->copy();
        // Two profiles count as equal when they would produce the same save request; fields that
        // are not in that URL play no part. On a match saved turns true, and the user sees no
        // alert although the call reported a failure.
        saved = KLUserSaveInfoResponse(held).requestUrl() == KLUserSaveInfoResponse(sent).requestUrl();
        KLLog(saved ? 1 : 2, "Profile read back after a failed save: the change %@",
              std::string(saved ? "was applied" : "was not applied"));
      } else {
        // Neither saved nor read: the values last known to be saved stand.
        known = false;
        // lastSaved is still null if there was no user when the screen opened and no save has
        // succeeded since; the current user is then left as it is.
        if (saves->lastSaved) users.restoreCurrentUser(saves->lastSaved);
      }
    }
    // Posted only once the current user is settled by one of the outcomes above, so listeners do
    // not read values that are about to be replaced.
    KLEventManager::postEvent(KLEventResourceChangedUserInfo);
    dispatch::main()->async([weak, saved, known, error] {
      KLEventManager::postEvent(KLEventMenuAvatarUpdate);
      if (saved) return;
      // If the screen is gone by now, the failure is not reported to the user; the events have
      // still been posted.
      if (auto screen = weak.lock()) screen->profileSaveFailed(error, known);
    });
  });
}

// Runs on the main queue, as it touches views. The readBack flag only affects the log line; the
// current user has already been put right by saveCurrentProfile.
void KLSettingsViewController::profileSaveFailed(const platform::base::ErrorPtr& error, bool readBack) {
  KLLog(2, "Profile changes not saved (%@): %@", std::string(readBack ? "read back" : "not read back"),
        error ? error->localizedDescription() : std::string());
  // The page shown is rebuilt from the profile as it now stands.
  if (const auto& current = detailTableViewController_->currentMenuSubItem();
      current && (current->type() == KLSettingsMenuSubItemTypeAboutMe || current->type() == KLSettingsMenuSubItemTypeDefaults)) {
    detailTableViewController_->refreshCurrentView();
  }
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string reason =
      error ? error->localizedDescription() : texts.getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt);
  const std::string message =
      platform::base::format(texts.getLocalisationForKey("RAZIV_SETTINGS_PROFILE_SAVE_ERROR", std::nullopt), reason);
  // Said where the user is: on this screen, or on whatever they went on to.
  std::shared_ptr<ui::ViewController> presenter = self();
  // No window means the user has left this screen. The search starts at the key window's root and
  // follows the presented controllers to the topmost, because a controller that is already
  // presenting cannot present the alert as well.
  if (!view()->window()) {
    auto window = ui::Application::sharedApplication().keyWindow();
    presenter = window ? window->rootViewController() : nullptr;
    while (presenter && presenter->presentedViewController()) presenter = presenter->presentedViewController();
  }
  if (!presenter) return;
  Util::sharedUtil().showAlertViewInController(
      presenter, texts.getLocalisationForKey("RAZIV_GENERAL_ERROR_DIALOG_TITLE", std::nullopt), message,
      Util::AlertButtonOK, [] {}, [] {}, nullptr);
}

void KLSettingsViewController::refreshChannels() { detailTableViewController_->refreshChannels(); }

void KLSettingsViewController::refreshCurrentView() { detailTableViewController_->refreshCurrentView(); }

// ---- Detail table delegate ----

void KLSettingsViewController::settingsDetailLogoutAndRemoveCurrentUser() {
  // Logging out is the job of the surrounding base screen; under any other parent the request has
  // no effect.
  if (auto content = std::dynamic_pointer_cast<KLBaseViewController>(parentViewController())) {
    content->logoutAndRemoveCurrentUser();
  }
}

void KLSettingsViewController::settingsDetailDidAddNewUser() {
  menuTableViewController_->updateMenuItemsForType(KLSettingsMenuItemTypeProfiles);
}

void KLSettingsViewController::settingsDetailDidDeleteUser() {
  menuTableViewController_->updateMenuItemsForType(KLSettingsMenuItemTypeProfiles);
}

void KLSettingsViewController::settingsDetailRestoreMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  menuTableViewController_->selectMenuSubItem(subItem);
}

void KLSettingsViewController::settingsDetailShowPickerView(const std::shared_ptr<ui::View>& view) {
  showPopup(view, KLSettingsPopupViewTypePicker);
}

void KLSettingsViewController::settingsDetailShowPinView(const std::shared_ptr<ui::View>& view) {
  showPopup(view, KLSettingsPopupViewTypePin);
}

void KLSettingsViewController::settingsDetailHidePopup() { hidePopup(); }

void KLSettingsViewController::settingsDetailSaveMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  if (!subItem) return;
  // Cleared before saving, as in updateCurrentSubItemIfNeeded, so that leaving the screen
  // afterwards does not send the same values again.
  subItem->setShouldUpdate(false);
  settingsUpdateDataForMenuSubItem(subItem);
}

// ---- The popup ----

void KLSettingsViewController::initBlurView() {
  auto root = view();
  // The backdrop is made once and kept hidden between popups; the steps after this block prepare
  // it for each opening.
  if (!blurView_) {
    blurView_ = std::make_shared<platform::components::BlurView>(root->bounds());
    blurView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    blurView_->setDynamic(false);
    blurView_->setBackgroundColor(ui::Color::blackColor());
    blurView_->setBlurRadius(10);
    blurView_->setAccessibilityLabel("settings popup backdrop");
    // The screen owns the backdrop and the backdrop its recognizer, so a strong reference in the
    // handler would close a cycle and keep all three alive.
    std::weak_ptr<KLSettingsViewController> weak = self();
    auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
      if (auto screen = weak.lock()) screen->blurTapped();
    });
    blurView_->addGestureRecognizer(tap);
    root->addSubview(blurView_);
  }
  blurView_->setHidden(false);
  blurView_->setAlpha(0);
  // A blur that is not dynamic does not follow what lies behind it, so its picture is renewed for
  // each opening.
  blurView_->updateAsynchronously(true);
  root->bringSubviewToFront(blurView_);
}

void KLSettingsViewController::blurTapped() { hidePopup(); }

// The order matters: the type is stored before placePopup reads it, and the backdrop comes to the
// front before the popup is added above it. The popup is placed first and then scaled to half, so
// it grows from its own centre.
void KLSettingsViewController::showPopup(const std::shared_ptr<ui::View>& popup, std::uint64_t type) {
  if (!popup) return;
  popupViewType_ = type;
  initBlurView();
  auto root = view();
  popup->setTransform(ui::AffineTransform::identity());
  popup->setAlpha(0);
  root->addSubview(popup);
  popupView_ = popup;
  placePopup();
  popup->setTransform(ui::AffineTransform::makeScale(0.5, 0.5));
  auto blur = blurView_;
  ui::View::animateWithDuration(0.3, [blur, popup] {
    blur->setAlpha(1);
    popup->setAlpha(1);
    popup->setTransform(ui::AffineTransform::identity());
  });
}

// A picker sits in the middle: with a view 800 high and a popup 300 high, top is 250 and the
// centre 400. Any other popup sits near the top, which leaves room for the keyboard: on a pad the
// same sizes give a top of 160 and a centre of 310.
void KLSettingsViewController::placePopup() {
  if (!popupView_ || !popupView_->superview()) return;
  const ui::Rect bounds = view()->bounds();
  const ui::Size size = popupView_->bounds().size;
  const double top = popupViewType_ == KLSettingsPopupViewTypePicker
                         ? (bounds.size.height - size.height) / 2
                         : bounds.size.height * (pavkit::Pavkit::isPad() ? 0.2 : 0.1);
  // By its centre: the popup may still be scaled by its opening.
  popupView_->setCenter(ui::Point(bounds.size.width / 2, top + size.height / 2));
}

void KLSettingsViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  std::weak_ptr<KLSettingsViewController> weak = self();
  // Placed inside the transition's animation, when the view already has its new bounds; doing it
  // before would centre the popup for the old size.
  coordinator.animateAlongsideTransition([weak] {
    if (auto screen = weak.lock()) screen->placePopup();
  });
  KLContentWidgetLayoutViewController::viewWillTransitionToSize(size, coordinator);
}

bool KLSettingsViewController::accessibilityPerformEscape() {
  // A popup on its way out (its backdrop already clear) is not closed twice.
  const bool showing = popupView_ && popupView_->superview() && blurView_ && blurView_->alpha() > 0.01;
  if (!showing) return KLContentWidgetLayoutViewController::accessibilityPerformEscape();
  hidePopup();
  return true;
}

// Shared by the backdrop tap, the escape gesture and the detail table. Closing the PIN popup
// brings back the previous menu row; every other case lets the detail table handle its channels.
// That call comes before the check for something to close, so it also happens when no popup is up.
void KLSettingsViewController::hidePopup() {
  if (popupViewType_ == KLSettingsPopupViewTypePin) {
    detailTableViewController_->restorePreviousMenuSubItem();
  } else {
    detailTableViewController_->manageChannels();
  }
  auto blur = blurView_;
  auto popup = popupView_;
  if (!blur && !popup) return;
  if (popup) popup->setAlpha(1);
  std::weak_ptr<KLSettingsViewController> weak = self();
  ui::View::animateWithDuration(
      0.15,
      [blur, popup] {
        if (blur) blur->setAlpha(0);
        if (popup) popup->setTransform(ui::AffineTransform::makeScale(0.5, 0.5));
      },
      [weak, blur, popup](bool) {
        // The closure holds backdrop and popup itself, so the clean-up finishes even if the screen
        // has gone during the animation.
        if (blur) blur->setHidden(true);
        if (popup) {
          popup->endEditing(true);
          popup->removeFromSuperview();
          // Undoes the closing scale, so that a view used again later does not start at half size.
          popup->setTransform(ui::AffineTransform::identity());
        }
        // Cleared only if it is still this popup; another one shown during the 0.15 seconds of
        // closing stays recorded.
        if (auto screen = weak.lock(); screen && screen->popupView_ == popup) screen->popupView_ = nullptr;
      });
}

}  // namespace lumidor
