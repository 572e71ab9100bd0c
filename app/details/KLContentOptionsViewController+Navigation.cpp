// The options screen's steps to neighbouring items, its recommendations,
// sharing, sending to a television and closing.
#include <algorithm>

#include "casting/FlingToolbox.h"
#include "model/KLFlingData.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsViewController.h"
#include "details/VodViewModel.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/base/SystemLog.h"
#include "middleware/records/KLMediaResource.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ScrollView.h"
#include "model/KLMediaResourceProtocol.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
namespace SystemLog = platform::base::SystemLog;

namespace {

// A film's content info id read as a number, as the list compares it.
platform::base::Any contentInfoNumber(const std::optional<std::string>& text) {
  // Missing text and text that is not a number both give an empty Any, so callers need not tell
  // the two apart.
  if (!text) return platform::base::Any();
  platform::foundation::NumberFormatter formatter;
  const auto number = formatter.numberFromString(*text);
  if (!number) return platform::base::Any();
  // A whole number is kept as an integer so that it can match ids stored that way: "42" becomes
  // the integer 42, while "42.5" stays a double.
  if (*number == static_cast<double>(static_cast<long long>(*number))) return platform::base::Any(static_cast<long long>(*number));
  return platform::base::Any(*number);
}

}  // namespace

// ---- Stepping ----

void KLContentOptionsViewController::showNext(const std::shared_ptr<ui::View>&) {
  // The blocking loader goes up before it is known whether there is anywhere to step, so the
  // branch without a loader method has to take it down itself.
  Util::showLoaderBlocking(true, true);
  // The category list wins over the type: a programme opened from a list steps through that list,
  // not through the guide.
  if (!categoryItems_.empty()) {
    loadCategoryItemInDirection(1);
  } else if (optionsType_ == KLContentOptionsTypeProgram) {
    loadProgramInDirection(1);
  } else if (optionsType_ == KLContentOptionsTypeMovie) {
    loadMovieInDirection(1);
  } else {
    Util::hideLoader();
  }
}

void KLContentOptionsViewController::showPrevious(const std::shared_ptr<ui::View>&) {
  Util::showLoaderBlocking(true, true);
  if (!categoryItems_.empty()) {
    // 2 stands for backwards. The loaders test for 1 and treat any other value as a step back.
    loadCategoryItemInDirection(2);
  } else if (optionsType_ == KLContentOptionsTypeProgram) {
    loadProgramInDirection(2);
  } else if (optionsType_ == KLContentOptionsTypeMovie) {
    loadMovieInDirection(2);
  } else {
    Util::hideLoader();
  }
}

void KLContentOptionsViewController::loadCategoryItemInDirection(std::uint64_t direction) {
  // The count is signed because the position may be -1 and is used in sums and comparisons below;
  // an unsigned type would wrap.
  const long count = static_cast<long>(categoryItems_.size());
  // With fewer than two items the wrap-around would land on the item already shown, so nothing is
  // reloaded.
  if (count < 2) {
    Util::hideLoader();
    return;
  }
  // -1 means not found. The search stops at the first match, so if the same item stands at 2 and
  // 5, a step forward from either goes to 3.
  long position = -1;
  for (long i = 0; i < count && position < 0; ++i) {
    const Any& item = categoryItems_[static_cast<std::size_t>(i)];
    if (auto recording = item.getObject<KLRecording>()) {
      // Recordings are known by their uid, not by contentId_. The check on contentUid_ keeps a
      // recording from matching while no uid is set.
      if (contentUid_ && recording->id() == contentUid_) position = i;
    } else if (auto reminder = item.getObject<KLUserReminder>()) {
      if (reminder->programId() == contentId_) position = i;
    } else if (auto movie = item.getObject<KLMovie>()) {
      // The film's id goes through the same conversion that filled contentId_ on the way in, so
      // both sides are compared in the same form.
      if (contentInfoNumber(movie->contentInfoId()) == contentId_) position = i;
    } else if (auto program = item.getObject<KLProgram>()) {
      if (program->id() == contentId_) position = i;
    } else if (auto content = item.getObject<KOLContent>()) {
      // Content records are matched through content_, because stepping to one leaves contentId_
      // untouched.
      if (content_ && content->contentInfoId() == content_->contentInfoId()) position = i;
    } else if (auto bookmark = item.getObject<KLBookmark>()) {
      if (contentUid_ && bookmark->contentUid() == contentUid_) position = i;
    }
  }
  // A shown item that left the list: the one now at its old index follows it.
  long index;
  // Forwards wraps at the end: with 5 items, position 4 gives 5 and so 0. If the shown item is
  // gone and its old index was 2, index 2 itself is taken, since the following item has moved up
  // into it.
  if (direction == 1) {
    index = position >= 0 ? position + 1 : categoryItemIndex_;
    if (index >= count) index = 0;
  } else {
    // Backwards wraps at the start: base 0 gives the last index. For an item that is gone, the one
    // before its old index is right in any case, so 2 gives 1.
    const long base = position >= 0 ? position : categoryItemIndex_;
    index = base <= 0 ? count - 1 : base - 1;
  }
  // The remembered index may be stale if the list has shrunk. Stepping back from an old index of 9
  // in a list of 4 gives 8, which is brought down to 3.
  index = std::clamp(index, 0L, count - 1);
  const Any& item = categoryItems_[static_cast<std::size_t>(index)];
  // Remembered so that the next step can still go on from here if this item has left the list by
  // then.
  categoryItemIndex_ = index;
  if (auto recording = item.getObject<KLRecording>()) {
    contentUid_ = recording->id();
    optionsType_ = KLContentOptionsTypeRecording;
  } else if (auto reminder = item.getObject<KLUserReminder>()) {
    contentId_ = reminder->programId();
    optionsType_ = KLContentOptionsTypeReminder;
  } else if (auto movie = item.getObject<KLMovie>()) {
    contentId_ = contentInfoNumber(movie->contentInfoId());
    // The previous film's record is dropped along with its flag, so that the new id is not paired
    // with old content.
    content_.reset();
    withContent_ = false;
    optionsType_ = KLContentOptionsTypeMovie;
  } else if (auto program = item.getObject<KLProgram>()) {
    contentId_ = program->id();
    // The programme held for the previous id must go before updateContent runs, as it no longer
    // belongs to contentId_.
    program_.reset();
    optionsType_ = KLContentOptionsTypeProgram;
  } else if (auto content = item.getObject<KOLContent>()) {
    content_ = content;
    optionsType_ = KLContentOptionsTypeMovie;
  } else if (auto bookmark = item.getObject<KLBookmark>()) {
    // The film of the bookmark is looked up by the loader, off the main thread.
    contentUid_ = bookmark->contentUid();
    // The uid is stored twice: contentUid_ is what the search above matches a bookmark by, and
    // contentId_ carries the same value as the film's id, or nothing if the bookmark has none.
    contentId_ = bookmark->contentUid() ? Any(*bookmark->contentUid()) : Any();
    content_.reset();
    withContent_ = false;
    optionsType_ = KLContentOptionsTypeMovie;
  } else {
    // An item of an unknown kind starts no load, so the shown content stays and the loader is
    // taken down here.
    Util::hideLoader();
    return;
  }
  updateContent();
}

void KLContentOptionsViewController::loadProgramInDirection(std::uint64_t direction) {
  // One guide lookup runs at a time. A second one started now would set out from the same
  // programme as the first, so the press is queued with its direction instead.
  if (stepInFlight_) {
    queuedSteps_.push_back(direction);
    return;
  }
  // On from where the last step landed, its content loaded yet or not.
  const bool stepped = steppedTo_ && !contentId_.isNull() && steppedTo_->id().stringValue() == contentId_.stringValue();
  // The ids are compared as text. Once something else has been opened, contentId_ no longer
  // matches steppedTo_ and the step starts from the loaded content.
  p_stepProgramFrom(stepped ? steppedTo_ : contentObject_.getObject<KLProgram>(), direction);
}

// Looks up one neighbour on a worker and decides on the main queue what to do with it. While
// presses are queued it calls itself again from the programme found, so a run of presses becomes a
// chain of single lookups.
void KLContentOptionsViewController::p_stepProgramFrom(std::shared_ptr<KLProgram> current, std::uint64_t direction) {
  stepInFlight_ = true;
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  // Taken before the worker starts and compared when it returns, to notice that other content was
  // loaded in between.
  const auto generation = loadGeneration_;
  dispatch::global()->async([weak, current, direction, generation] {
    // No error is asked for, so a failed lookup and the end of the guide look alike below: both
    // give no programme.
    auto found = direction == 1 ? KLEpgManager::getNextProgramFrom(current, nullptr)
                                : KLEpgManager::getPreviousProgramFrom(current, nullptr);
    dispatch::main()->async([weak, found, generation] {
      auto self = weak.lock();
      if (!self) {
        // The loader does not belong to this screen, so it has to come down even when the screen
        // is gone.
        Util::hideLoader();
        return;
      }
      // Cleared before any of the ways out below, or later presses would be queued with no lookup
      // left to take them. The chained call sets it again.
      self->stepInFlight_ = false;
      // Landed after another content was opened here (a recommendation
      // picked): that one stays, and the steps pressed meanwhile go.
      if (self->loadGeneration_ != generation) {
        self->queuedSteps_.clear();
        self->unshownStep_.reset();
        Util::hideLoader();
        return;
      }
      // A step pressed meanwhile goes on from here, and only where it
      // lands is shown: the options of a programme about to be replaced
      // would offer what a tap then does to the wrong one.
      if (found && !self->queuedSteps_.empty()) {
        const std::uint64_t next = self->queuedSteps_.front();
        self->queuedSteps_.pop_front();
        // Kept in case the next lookup finds nothing. Three quick presses from A look up B, then
        // C, then D, and only D is shown; if there is no D, C is shown instead.
        self->unshownStep_ = found;
        self->p_stepProgramFrom(found, next);
        return;
      }
      // When a lookup finds nothing, the steps still waiting are dropped as well, including any in
      // the other direction.
      self->queuedSteps_.clear();
      // No programme past the guide's end: where the steps before got to.
      const auto landed = found ? found : self->unshownStep_;
      self->unshownStep_.reset();
      // Nothing landed means the very first lookup failed, and the programme on screen stays as it
      // is.
      if (landed) {
        self->contentId_ = landed->id();
        self->program_.reset();
        // Set together with contentId_, so that the next press sees the two ids agree and goes on
        // from here even before the content has loaded.
        self->steppedTo_ = landed;
        self->updateContent();
      }
      Util::hideLoader();
    });
  });
}

void KLContentOptionsViewController::loadMovieInDirection(std::uint64_t direction) {
  // Unlike the category list, this one does not wrap. With 3 films, forwards from 2 gives 3 and
  // backwards from 0 gives -1; both are logged and change nothing.
  const long index = static_cast<long>(currentContentIdx_) + (direction == 1 ? 1 : -1);
  if (index < 0 || index >= static_cast<long>(categoryContentItems_.size())) {
    KLLogger::log(0, __func__, __LINE__, "No more items available for content options display. Index: %@", index);
  } else {
    currentContentIdx_ = static_cast<std::size_t>(index);
    content_ = categoryContentItems_[currentContentIdx_].getObject<KOLContent>();
    updateContent();
  }
  Util::hideLoader();
  p_updateNextPreviousButtons();
}

void KLContentOptionsViewController::p_updateNextPreviousButtons() {
  // The previous button stands for both: once it exists, the next button is taken to exist too.
  if (!previousButton_) return;
  // The film list is preferred over the category list, but currentContentIdx_ is the index
  // compared in either case.
  const Array& list = !categoryContentItems_.empty() ? categoryContentItems_ : categoryItems_;
  if (list.empty()) {
    previousButton_->setHidden(true);
    nextButton_->setHidden(true);
    return;
  }
  if (currentContentIdx_ == 0) previousButton_->setHidden(true);
  // Adding one on the left avoids subtracting from an unsigned size. In a list of one, both this
  // test and the one above hold at index 0, so both buttons go.
  if (currentContentIdx_ + 1 == list.size()) nextButton_->setHidden(true);
}

// ---- Recommendations ----

bool KLContentOptionsViewController::respondsToRecommendation(Operation operation) const {
  // Reports just the two selections handled below; a further handler has to be added here to be
  // reported.
  return operation == Operation::selectItemById || operation == Operation::selectContent;
}

void KLContentOptionsViewController::didSelectRecommendationItemById(const Any& itemId) {
  // The item picked from a recording's strip is opened as a programme, so the type has to change
  // before updateContent. Other types stay as they are.
  if (optionsType_ == KLContentOptionsTypeRecording) optionsType_ = KLContentOptionsTypeProgram;
  contentId_ = itemId;
  program_.reset();
  updateContent();
  // A one-point rectangle at the origin brings the top of the new item into view.
  if (scrollView_) scrollView_->scrollRectToVisible({0, 0, 1, 1}, true);
}

void KLContentOptionsViewController::didSelectRecommendetContent(const Any& content) {
  if (auto record = content.getObject<KOLContent>()) {
    SystemLog::write("Did select content " + record->title().value_or(""));
    content_ = record;
  } else if (auto movie = content.getObject<KLMovie>()) {
    // A film of the strip is reopened by its id, not held as a content record.
    SystemLog::write("Did select content " + movie->title().value_or(""));
    content_.reset();
    withContent_ = false;
    contentId_ = contentInfoNumber(movie->contentInfoId());
  } else {
    // Anything that is neither kind of film leaves the shown content, its type and the scroll
    // position alone.
    return;
  }
  optionsType_ = KLContentOptionsTypeMovie;
  updateContent();
  if (scrollView_) scrollView_->scrollRectToVisible({0, 0, 1, 1}, true);
}

void KLContentOptionsViewController::p_manageRecommendations() {
  const auto layout = KLThemeManager::sharedInstance().contentOptionsLayout();
  // loadRecommendations reads this flag and hides the strip when it is false, so it must be set
  // before the strip is loaded.
  recommendationsEnabled_ = layout == 1 || layout == 3;
}

// Fills the strip from one of three sources depending on the type: the guide for programmes, the
// store for films with a content record, and a film category for other films. The slow reads
// happen away from the main queue.
void KLContentOptionsViewController::loadRecommendations() {
  auto strip = recommendationsView_;
  if (!strip) return;
  if (!recommendationsEnabled_) {
    strip->setHidden(true);
    return;
  }
  // The strip already holds this type, so stepping between two items of the same type does not
  // fetch again.
  if (strip->currentRecommendationsType() == optionsType_) return;
  strip->showLoader();
  // Workers and the store's callback hold the screen weakly, so a slow answer does not keep a
  // closed screen alive.
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  auto hide = [strip] {
    strip->setContentData({}, {}, 2);
    strip->setHidden(true);
  };
  const std::uint64_t type = optionsType_;
  if (type == 1 || type == 3 || type == 4) {
    // With nobody signed in, or a user whose recommendations are switched off, the strip is
    // emptied and hidden before any lookup starts.
    if (!user || !user->tvRecommend()) {
      hide();
      return;
    }
    strip->setHidden(false);
    dispatch::global()->async([weak, type] {
      KLContentOptionsRecommendationView::Channels channels;
      Array recommendations;
      // Recommended programmes are not asked for unless there are channels to show them with; the
      // strip then receives empty lists.
      if (auto all = KLChannelManager::getAllChannelsWithError(nullptr); all && !all->empty()) {
        channels = *all;
        if (auto programs = KLEpgManager::getRecommendations()) {
          for (const auto& program : *programs) recommendations.push_back(Any::object(program));
        }
      }
      dispatch::main()->async([weak, type, channels, recommendations] {
        auto self = weak.lock();
        if (!self) return;
        self->recommendationsView_->setContentData(recommendations, channels, type);
        self->checkAndAddHelp();
        self->layoutViews();
      });
    });
    return;
  }
  if ((type == 2 || type == 5) && withContent_) {
    if (!user || !user->vodRecommend()) {
      hide();
      return;
    }
    strip->setHidden(false);
    KOLSdk::sharedInstance().store()->recommendationsWithCompletionHandler(
        [weak, type](std::optional<KLList<KLProductProtocol>> products, platform::base::ErrorPtr error) {
          auto self = weak.lock();
          if (!self) return;
          Array items;
          // A missing product list becomes an empty strip, and the layout is still redone after an
          // error.
          if (products) {
            for (const auto& product : *products) items.push_back(Any::object(product));
          }
          self->recommendationsView_->setContentData(items, {}, type);
          if (error) {
            KLLogger::log(3, __func__, __LINE__, "Could no found VOD recommendations. Error: %@",
                          error->localizedDescription());
          }
          self->layoutViews();
        });
    return;
  }
  if (type == 2 || type == 5) {
    strip->setHidden(false);
    dispatch::global()->async([weak, type] {
      Array films;
      const auto categories = KLMovieManager::getMovieCategories();
      // The films are those of the category keyed -5. If that category is missing the strip is
      // given an empty list, and ids that match no film are left out.
      if (const auto found = categories.find(-5); found != categories.end() && found->second) {
        for (const auto& id : found->second->movieIds()) {
          if (auto movie = KLMovieManager::getMovieById(id.stringValue(), nullptr)) films.push_back(Any::object(movie));
        }
      }
      dispatch::main()->async([weak, type, films] {
        auto self = weak.lock();
        if (!self) return;
        self->recommendationsView_->setContentData(films, {}, type);
        self->checkAndAddHelp();
        self->layoutViews();
      });
    });
  }
}

// ---- Sharing ----

void KLContentOptionsViewController::showShareView(const std::shared_ptr<ui::View>& sender) {
  auto items = (withContent_ || optionsType_ == KLContentOptionsTypeMovie) ? p_shareItemsForVOD() : p_shareItemsForProgram();
  auto sheet = ui::ActivityViewController::initWithActivityItems(std::move(items));
  // On a pad the sheet is anchored to the view that was pressed; with no sender it is presented
  // without an anchor.
  if (Util::isPad() && sender) {
    if (auto popover = sheet->popoverPresentationController()) {
      popover->setSourceView(sender);
      popover->setSourceRect(sender->bounds());
    }
  }
  presentViewController(sheet, true, nullptr);
}

std::vector<ui::ActivityViewController::Item> KLContentOptionsViewController::p_shareItemsForVOD() {
  // Without a model the sheet still gets one item, so it is never handed an empty list.
  if (auto model = VodViewModel::initWithContent(content_)) return {model};
  return {Any(std::string())};
}

std::vector<ui::ActivityViewController::Item> KLContentOptionsViewController::p_shareItemsForProgram() {
  platform::base::ErrorPtr error;
  auto program = contentObject_.getObject<KLProgram>();
  // The loaded content can lag behind contentId_ just after a step, so a programme with another id
  // is not shared; the right one is fetched by id.
  if (!program || program->id() != contentId_) program = KLEpgManager::getProgramById(contentId_, &error);
  if (!program) {
    KLLogger::log(0, __func__, __LINE__, "Could not get program by id. Error: %@",
                  error ? error->localizedDescription() : std::string("(null)"));
    return {Any(std::string())};
  }
  return {ProgramViewModel::initWithProgram(program)};
}

// ---- Casting ----

void KLContentOptionsViewController::assignFlingControlsCallbacks() {
  if (!screenFlingToolbox_) return;
  // The screen holds the toolbox and the toolbox holds these callbacks, so a strong pointer here
  // would keep both alive for good.
  std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
  screenFlingToolbox_->castDeviceStatusChanged([weak](CastDeviceStatus status, const platform::base::ErrorPtr& error) {
    auto self = weak.lock();
    // A disconnection matters here only while the picker is on screen; other status changes are
    // ignored.
    if (!self || status != CastDeviceStatus::disconnected || !self->flingView_ || !self->flingView_->isPresented()) return;
    self->closeFlingView();
    FlingToolbox::tellCastEnded(self, error);
  });
  screenFlingToolbox_->castSummaryViewDidTap([weak](const Any&, const Any&) {
    auto self = weak.lock();
    // The toolbox is released when the options are closed, so it is checked again at the time of
    // the tap.
    if (!self || !self->screenFlingToolbox_) return;
    const bool shown = self->screenFlingToolbox_->showFlingControls();
    SystemLog::write(std::string("Fling controls presented? ") + (shown ? "YES" : "NO"));
  });
}

namespace {

// The channel's first mobile stream. The channel list may come from the
// middleware: called off the main queue.
std::optional<std::string> mobileSourceOfChannel(const Any& channelId) {
  if (auto resources = KLChannelManager::getMediaResourcesForChannelId(channelId)) {
    for (const auto& resource : *resources) {
      if (resource && resource->isMobileMedia()) return resource->src();
    }
  }
  return std::nullopt;
}

}  // namespace

void KLContentOptionsViewController::showFlingViewWithCompletion(std::function<void()> completion) {
  // The completion may be empty; wrapping it lets the paths below call done without checking.
  auto done = [completion] {
    if (completion) completion();
  };
  if (optionsType_ == KLContentOptionsTypePromotion) return;
  if (KLThemeManager::sharedInstance().featureFling() == 0) {
    invalidateLongPressTimer();
    return;
  }
  // Whether a film may be cast and a recording's channel both may ask the
  // middleware: they are read on a worker, and what they decide is applied
  // here on the main queue, unless the screen went or shows another item.
  const auto content = content_;
  std::shared_ptr<KLRecording> recording;
  if (optionsType_ == KLContentOptionsTypeRecording) recording = contentObject_.getObject<KLRecording>();
  if (content || recording) {
    std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
    const auto generation = loadGeneration_;
    dispatch::global()->async([weak, generation, content, recording, done] {
      if (weak.expired()) return;
      // A film is refused if it is locked by parental control or if not all its media can be
      // played. Without a film this is false and the recording is checked instead.
      const bool unplayable = content && (content->isParentallyLocked() || !content->allMediasAvailableForPlaying());
      std::shared_ptr<KLUserChannel> channel;
      // The channel is looked up just for a recording still in question; the parental check on it
      // waits for the main queue.
      if (!unplayable && recording) channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
      dispatch::main()->async([weak, generation, unplayable, recording, channel, done] {
        auto self = weak.lock();
        if (!self) return;
        // Another item is shown now: what was learnt is about the one left.
        if (self->loadGeneration_ != generation) return done();
        if (unplayable) {
          self->showErrorAlert(details::localized("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT"));
          return done();
        }
        if (recording && self->p_parentalCheckForContent(channel.get(), nullptr)) {
          self->showErrorAlert(details::localized("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT"));
          // The Fling button comes back: the refusal is the outcome.
          return done();
        }
        self->p_continueFling(done);
      });
    });
    return;
  }
  p_continueFling(done);
}

void KLContentOptionsViewController::p_continueFling(const std::function<void()>& done) {
  // Holding this directly works because the lambda runs before the method returns. The path that
  // opens the picker after a worker has to use the weak pointer.
  auto openPicker = [this] {
    flingView_ = std::make_shared<KLFlingView>(view()->bounds(), longPressTouchPoint_);
    flingView_->setFlingToolbox(flingToolboxOfScreen());
    flingView_->setDelegate(std::weak_ptr<KLFlingViewDelegate>(selfOptions()));
    view()->addSubview(flingView_);
  };
  // A programme still held in contentObject_ does not count once a film is shown; films go
  // straight to the picker.
  if (auto program = contentObject_.getObject<KLProgram>(); program && optionsType_ != KLContentOptionsTypeMovie) {
    std::weak_ptr<KLContentOptionsViewController> weak = selfOptions();
    p_enhancedProgramForProgram(program, [weak, done](std::shared_ptr<KLProgram> found) {
      auto self = weak.lock();
      if (!self) return;
      if (found) {
        auto model = ProgramViewModel::initWithProgram(found);
        const auto products = found->products();
        // Only the first product decides. A pay-per-view programme with no products, or with an
        // empty first entry, counts as unpaid.
        const bool unpaid = found->isPayPerView() && (products.empty() || !products.front() || !products.front()->isPurchased());
        if (found->barred() || model->isParentalyLocked() || unpaid) {
          self->showErrorAlert(details::localized("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT"));
        } else {
          // The channel's stream is read on a worker; the picker opens once it is known.
          const Any channelId = found->channelId();
          dispatch::global()->async([weak, channelId, done] {
            auto source = mobileSourceOfChannel(channelId);
            dispatch::main()->async([weak, channelId, source, done] {
              auto self = weak.lock();
              if (!self) return;
              // The channel is stored beside its stream so that getFlingData can tell whether the
              // stream still fits the programme. Both are set before the picker can ask for them.
              self->flingSourceChannelId_ = channelId;
              self->flingChannelSource_ = source;
              self->flingView_ = std::make_shared<KLFlingView>(self->view()->bounds(), self->longPressTouchPoint_);
              self->flingView_->setFlingToolbox(self->flingToolboxOfScreen());
              self->flingView_->setDelegate(std::weak_ptr<KLFlingViewDelegate>(self));
              self->view()->addSubview(self->flingView_);
              done();
            });
          });
          // Leaves without calling done, because the worker's answer calls it once the picker is
          // open; falling through would report completion too early and then again.
          return;
        }
      }
      done();
    });
    // The long press is over as soon as the lookup has been started; it does not wait for the
    // picker.
    invalidateLongPressTimer();
    return;
  }
  openPicker();
  done();
  invalidateLongPressTimer();
}

void KLContentOptionsViewController::castDidStart() {
  const bool shown = flingToolboxOfScreen()->showFlingControls();
  SystemLog::write(std::string("Fling controls presented? ") + (shown ? "YES" : "NO"));
}

void KLContentOptionsViewController::closeFlingView() {
  // A second call finds no view and does nothing, so the cast callback and other callers need not
  // agree on who closes it.
  if (!flingView_) return;
  flingView_->removeFromSuperview();
  // The delegate is cleared before the view is let go, so that a view still held elsewhere cannot
  // call back into this screen.
  flingView_->setDelegate(std::weak_ptr<KLFlingViewDelegate>());
  flingView_.reset();
}

std::shared_ptr<KLFlingData> KLContentOptionsViewController::getFlingData() {
  auto data = std::make_shared<KLFlingData>();
  if (optionsType_ == KLContentOptionsTypeProgram || optionsType_ == KLContentOptionsTypeReminder) {
    if (auto program = contentObject_.getObject<KLProgram>()) {
      // A programme is sent as its channel, not by its own id; the title, text and picture come
      // from the programme.
      data->contentId = program->channelId();
      data->contentType = 1;
      data->title = program->title();
      data->flingDataDescription = program->programDescription();
      data->contentImageUrl = program->coverUrl();
      // Looked up when the picker opened, never here on the main queue.
      if (!flingSourceChannelId_.isNull() && flingSourceChannelId_ == data->contentId) data->contentSourceUrl = flingChannelSource_;
    }
  } else if (optionsType_ == KLContentOptionsTypeMovie) {
    data->contentType = 5;
    if (content_) {
      const auto variants = content_->variants();
      const auto index = content_->selectedContentMediaIdx().intValue();
      // A selection outside the variants sends the film without a source.
      if (index >= 0 && static_cast<std::size_t>(index) < variants.size() && variants[index]) {
        const auto& variant = variants[static_cast<std::size_t>(index)];
        // The id sent is that of the selected variant's media, not the film's content info id, so
        // it is left unset when the selection is out of range.
        data->contentId = contentInfoNumber(variant->contentMediaId());
        for (const auto& resource : variant->mediaResources()) {
          if (resource && resource->isMobileMedia()) {
            // The first mobile stream wins; later ones in the same variant are not looked at.
            data->contentSourceUrl = resource->src();
            break;
          }
        }
      }
      data->title = content_->title();
      data->flingDataDescription = content_->contentDescription();
      data->contentImageUrl = content_->poster();
    } else {
      // Without a content record, the id and the type are all that is known about the film; title,
      // picture and source stay unset.
      data->contentId = contentId_;
    }
  } else if (optionsType_ == KLContentOptionsTypeRecording) {
    data->contentId = contentId_;
    data->contentUid = contentUid_;
    data->contentType = 4;
  }
  // Casting starts from the beginning, whatever kind of item is sent.
  data->seekPosition = 0;
  KLLogger::log(1, __func__, __LINE__, "\n%@\n\n", data->description());
  return data;
}

void KLContentOptionsViewController::invalidateLongPressTimer() { longPressTimer_ = false; }

void KLContentOptionsViewController::closeOptionsView(const std::shared_ptr<ui::View>&) {
  // The toolbox is dismissed before it is released, while there is still a pointer to call it
  // through.
  if (screenFlingToolbox_) screenFlingToolbox_->dismiss();
  screenFlingToolbox_.reset();
  // The screen does not close itself: it asks a delegate that handles dismissal, and without one
  // it stays open with its toolbox already gone.
  if (auto delegate = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    delegate->dismissViewController(selfOptions());
  }
}

}  // namespace lumidor
