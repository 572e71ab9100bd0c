// What the options screen does when an option is pressed: hand watching to
// its presenter, or change the item on the middleware off the main thread
// and report the outcome, post the events and refresh the options.
#include <map>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/records/KOLContent.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/ui/Button.h"
#include "platform/ui/Touch.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::ErrorPtr;
using Action = KLContentOptionsViewControllerDelegate::Action;

namespace {

// The handlers below keep text keys, not texts; a key becomes readable text here when the outcome
// is shown, by way of the details module's localization.
std::string actionText(const std::string& key) { return details::localized(key); }

// The shared answer when an action can't be carried out: no presenter is left, the presenter
// doesn't take the action, or a trailer is asked for with neither an id nor a content record.
void showTriggerError() { Util::showLoaderWithError(actionText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR")); }

}  // namespace

// Every option handler the screen answers, by its name.
const std::map<std::string, KLContentOptionsViewController::OptionHandler>& KLContentOptionsViewController::optionHandlers() {
  using Screen = KLContentOptionsViewController;
  using Pressed = std::shared_ptr<ui::Button>;
  // Built once, on the first call, and shared by all screens, so the entries capture nothing and
  // get the screen as an argument. The keys must match the handler names letter for letter,
  // trailing colon included. Deleting a recording and removing a scheduled one are two names for
  // the same method, which finds the recording itself.
  static const std::map<std::string, OptionHandler> handlers = {
      {"contentOptionActionWatch:", [](Screen& s, const Pressed& b) { s.contentOptionActionWatch(b); }},
      {"contentOptionActionWatchRecording:", [](Screen& s, const Pressed&) { s.contentOptionActionWatchRecording(); }},
      {"contentOptionActionWatchLive:", [](Screen& s, const Pressed&) { s.contentOptionActionWatchLive(); }},
      {"contentOptionActionPlayFromStart:", [](Screen& s, const Pressed&) { s.contentOptionActionPlayFromStart(); }},
      {"contentOptionActionSwitchToChannel:", [](Screen& s, const Pressed&) { s.contentOptionActionSwitchToChannel(); }},
      {"contentOptionActionTrailer:", [](Screen& s, const Pressed&) { s.contentOptionActionTrailer(); }},
      {"contentOptionActionRecord:", [](Screen& s, const Pressed&) { s.contentOptionActionRecord(); }},
      {"contentOptionActionRemoveScheduleRecord:",
       [](Screen& s, const Pressed&) { s.contentOptionActionRemoveScheduleRecord(); }},
      {"contentOptionActionDeleteRecording:", [](Screen& s, const Pressed&) { s.contentOptionActionRemoveScheduleRecord(); }},
      {"contentOptionActionRecordSeries:", [](Screen& s, const Pressed&) { s.contentOptionActionRecordSeries(); }},
      {"contentOptionActionSaveEpisode:", [](Screen& s, const Pressed&) { s.contentOptionActionSaveEpisode(); }},
      {"contentOptionActionDeleteSeriesRecording:",
       [](Screen& s, const Pressed&) { s.contentOptionActionDeleteSeriesRecording(); }},
      {"contentOptionActionAdoptRecording:", [](Screen& s, const Pressed&) { s.contentOptionActionAdoptRecording(); }},
      {"contentOptionActionSetReminder:", [](Screen& s, const Pressed&) { s.contentOptionActionSetReminder(); }},
      {"contentOptionActionUnsetReminder:", [](Screen& s, const Pressed&) { s.contentOptionActionUnsetReminder(); }},
      {"contentOptionActionShare:", [](Screen& s, const Pressed& b) { s.showShareView(b); }},
      {"contentOptionActionRecommend:", [](Screen&, const Pressed&) { Util::showLoaderWithError(std::string("Not yet implemented!")); }},
      {"contentOptionActionPurchase:", [](Screen&, const Pressed&) { Util::showLoaderWithError(std::string("Not yet implemented!")); }},
      {"contentOptionActionMarkFavourite:", [](Screen& s, const Pressed&) { s.contentOptionActionMarkFavourite(); }},
      {"contentOptionActionUnmarkFavourite:", [](Screen& s, const Pressed&) { s.contentOptionActionUnmarkFavourite(); }},
      {"contentOptionActionFling:", [](Screen& s, const Pressed& b) { s.contentOptionActionFling(b); }},
      {"contentOptionActionParentalUnlock:", [](Screen& s, const Pressed&) { s.contentOptionActionParentalUnlock(); }},
      {"contentOptionActionParentalLock:", [](Screen& s, const Pressed&) { s.contentOptionActionParentalLock(); }},
  };
  // The table is a function-local static, so the reference and iterators into it stay valid after
  // the call; both methods below rely on that.
  return handlers;
}

// Asks the same table that performOptionHandler uses, so a handler added there is reported and
// runnable at once, with no second list to keep in step.
bool KLContentOptionsViewController::respondsToOptionHandler(const std::string& handler) const {
  return optionHandlers().count(handler) > 0;
}

// A name that isn't in the table is ignored without a message; callers who need to know ask
// respondsToOptionHandler first. The sender may matter to the handler: watch, share and fling
// receive it, the others drop it.
void KLContentOptionsViewController::performOptionHandler(const std::string& handler,
                                                          const std::shared_ptr<ui::Button>& sender) {
  if (auto it = optionHandlers().find(handler); it != optionHandlers().end()) it->second(*this, sender);
}

// ---- Hand-over to the presenter ----

void KLContentOptionsViewController::contentOptionActionWatchRecording() {
  // A missing uid is handed over as a null value, not held back here. The value is copied into the
  // lambda because handOver closes the screen before it runs the lambda.
  const Any uid = contentUid_ ? Any(*contentUid_) : Any();
  handOver(Action::watchWithRecordingUid, [uid](auto& d) { d.contentOptionActionWatchWithRecordingUid(uid); });
}

// The channel comes from the program this screen shows. If the content object is not a program,
// the channel goes over as null and the presenter is still called.
void KLContentOptionsViewController::contentOptionActionWatchLive() {
  auto program = contentObject_.getObject<KLProgram>();
  const Any channel = program ? program->channelId() : Any();
  const Any category = contentCategoryId_;
  handOver(Action::watchLiveWithChannelId,
           [channel, category](auto& d) { d.contentOptionActionWatchLiveWithChannelId(channel, category); });
}

// Needs both ids of the program: its own to find the broadcast, and its channel's. Both are read
// before the hand-over and are null when the screen doesn't hold a program.
void KLContentOptionsViewController::contentOptionActionPlayFromStart() {
  auto program = contentObject_.getObject<KLProgram>();
  const Any id = program ? program->id() : Any();
  const Any channel = program ? program->channelId() : Any();
  handOver(Action::playFromStartWithProgramId,
           [id, channel](auto& d) { d.contentOptionActionPlayFromStartWithProgramId(id, channel); });
}

void KLContentOptionsViewController::contentOptionActionSwitchToChannel() {
  auto program = contentObject_.getObject<KLProgram>();
  const Any channel = program ? program->channelId() : Any();
  const Any category = contentCategoryId_;
  handOver(Action::switchToChannelWithChannelId,
           [channel, category](auto& d) { d.contentOptionActionSwitchToChannelWithChannelId(channel, category); });
}

// The common path for actions the presenter carries out. The presenter is checked first, so a
// refused action leaves the options open under the error message; then the screen closes, unless
// stayOpen is set, and last the action is sent. The send callback should carry its own copies of
// what it needs, since it may run after the close.
void KLContentOptionsViewController::handOver(Action action,
                                              const std::function<void(KLContentOptionsViewControllerDelegate&)>& send,
                                              bool stayOpen) {
  // The locked pointer keeps the presenter alive through the close and the call that follows,
  // although the screen itself holds it weakly.
  auto delegate = actionDelegate_.lock();
  if (!delegate || !delegate->respondsToAction(action)) {
    showTriggerError();
    return;
  }
  // Closing comes before sending, so the presenter starts its playback or channel change with the
  // options already told to go.
  if (!stayOpen) closeOptionsView(nullptr);
  send(*delegate);
}

void KLContentOptionsViewController::contentOptionActionWatch(const std::shared_ptr<ui::Button>&) {
  // Exactly one variant leaves nothing to choose, so it plays at once. With two or more, the
  // variants are shown instead; content with none takes that path too.
  if (content_ && content_->variants().size() == 1) {
    p_startPlayingContent(content_);
  } else {
    p_showContentVariantsForContent(content_);
  }
}

// Makes the same presenter check as handOver but doesn't close the options before the call, so
// closing them is not part of this step.
void KLContentOptionsViewController::p_startPlayingContent(const std::shared_ptr<KOLContent>& content) {
  auto delegate = actionDelegate_.lock();
  if (!delegate || !delegate->respondsToAction(Action::watchWithContent)) {
    showTriggerError();
    return;
  }
  delegate->contentOptionActionWatchWithContent(Any::object(content), platform::base::Dictionary());
}

void KLContentOptionsViewController::contentOptionActionTrailer() {
  // The id is preferred when both are held; the content record serves screens that have no id. The
  // two lead to different presenter actions, and a presenter may answer one and not the other.
  if (!contentId_.isNull()) {
    playTrailerWithContnetId(contentId_);
  } else if (content_) {
    playTrailerWithContent(content_);
  } else {
    showTriggerError();
  }
}

void KLContentOptionsViewController::playTrailerWithContnetId(const Any& contentId) {
  // The final true is stayOpen: the options remain behind the trailer, unlike the watch actions
  // above that go through handOver.
  handOver(Action::watchTrailerWithMovieId, [contentId](auto& d) { d.contentOptionActionWatchTrailerWithMovieId(contentId); },
           true);
}

void KLContentOptionsViewController::playTrailerWithContent(const std::shared_ptr<KOLContent>& content) {
  const Any record = Any::object(content);
  handOver(Action::watchTrailerWithContent, [record](auto& d) { d.contentOptionActionWatchTrailerWithContent(record); },
           true);
}

// ---- Changes on the middleware ----

// The blocking overlay, the work on a global queue, then the report on the
// main queue. The work keeps the screen until its
// report is handled, so a screen closed meanwhile still posts its events
// (My Content is told of a recording made); the hold is let go on the main
// queue, so the screen never ends on the worker.
void KLContentOptionsViewController::runInBackground(std::function<ErrorPtr(bool& succeeded)> work,
                                                     std::function<void(bool, const ErrorPtr&)> report) {
  // The overlay goes up before the work is queued, so it already covers the options while the
  // change is pending. Taking it down or replacing it is left to the report.
  Util::showLoader();
  dispatch::MainHeld<KLContentOptionsViewController> self(selfOptions());
  dispatch::global()->async([self, work = std::move(work), report = std::move(report)] {
    // Starts as false, so work that returns without setting the flag counts as failed. The flag
    // and the error travel separately: the flag decides the outcome, the error just helps choose
    // the message.
    bool succeeded = false;
    const ErrorPtr error = work(succeeded);
    dispatch::main()->async([self, report, succeeded, error] { report(succeeded, error); });
  });
}

// Picks the alert's text in two steps. If the error's code is in ownTextCodes, KLError's
// description is tried; otherwise, or if that is empty, the fallback key is used. With codes
// {159}, an error 159 shows its own text, while an error 70 or no error at all shows the action's
// message.
void KLContentOptionsViewController::showFailure(const ErrorPtr& error, const std::vector<long>& ownTextCodes,
                                                 const std::string& fallbackKey) {
  // On failure the overlay is taken down here, before the alert goes up. On success
  // showLoaderCompleted handles the loader instead.
  Util::hideLoader();
  std::string message;
  if (error && std::find(ownTextCodes.begin(), ownTextCodes.end(), error->code()) != ownTextCodes.end()) {
    message = KLError::descriptionForCode(error->code());
  }
  // Never an empty alert: an error without a text of its own shows the
  // action's message.
  if (message.empty()) message = actionText(fallbackKey);
  showErrorAlert(message);
}

// Runs a change and reports it, refreshing the options once either way. Usually the refresh comes
// before the report. If optionsAfterEvents is set and the change succeeded, it is left to
// reportChange, which does it after the events; a failed change posts no events, so it refreshes
// here at once.
void KLContentOptionsViewController::runChange(std::function<ErrorPtr(bool& succeeded)> work, ChangeReport report) {
  // Capturing the bare this is enough because runInBackground holds the screen until this callback
  // has returned.
  runInBackground(std::move(work), [this, report = std::move(report)](bool succeeded, const ErrorPtr& error) {
    if (!succeeded || !report.optionsAfterEvents) reloadContentOptionsView();
    reportChange(succeeded, error, report);
  });
}

// The last stage of both routes, the background changes and the favourites the store answers.
// After a success the order is fixed: completion message, done, events, late refresh, afterEvents.
// A new step must be placed with that order in mind.
void KLContentOptionsViewController::reportChange(bool succeeded, const ErrorPtr& error, const ChangeReport& report) {
  if (!succeeded) {
    // With everyOwnText, the error's own code is passed as the list of one, so showFailure is
    // bound to find it. An error without a text falls through to the ordinary list and the failure
    // key.
    if (report.everyOwnText && error && !KLError::descriptionForCode(error->code()).empty()) {
      showFailure(error, {error->code()}, report.failureKey);
    } else {
      showFailure(error, report.ownTextCodes, report.failureKey);
    }
    // Nothing after this runs for a failure, so done and afterEvents may take for granted that the
    // change was made.
    return;
  }
  if (report.doneKey) {
    Util::showLoaderCompleted(actionText(*report.doneKey));
  } else {
    Util::showLoaderCompleted();
  }
  // Runs before the events so that whoever reacts to them finds local state already corrected, for
  // example the recordings cache dropped after a new recording.
  if (report.done) report.done();
  for (const long event : report.events) KLEventManager::postEvent(event);
  if (report.optionsAfterEvents) reloadContentOptionsView();
  if (report.afterEvents) report.afterEvents();
}

namespace {

constexpr const char* kRemoved = "RAZIV_CONTENT_OPTION_REMOVED";
constexpr const char* kRecordError = "RAZIV_CONTENT_OPTION_RECORD_ERROR";

}  // namespace

void KLContentOptionsViewController::contentOptionActionRecord() {
  // The id is copied before the work starts, so the worker never reads the screen's fields while
  // the main thread may change them. The other background changes do the same.
  const Any id = contentId_;
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        // Success means a recording came back, whatever the error holds. A null result with error
        // 159 shows that code's text; other failures show the general recording message.
        succeeded = KLRecordingManager::startRecording(1, id, &error) != nullptr;
        return error;
      },
      {.events = {KLEventMyContentViewShouldUpdateData},
       .ownTextCodes = {159},
       .failureKey = kRecordError,
       .done = [] { KLRecordingManager::sharedInstance().invalidateRecordingsCache(); }});
}

void KLContentOptionsViewController::contentOptionActionRecordSeries() {
  const Any id = contentId_;
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        // The program is looked up again because the series call needs its id and its channel. The
        // lookup passes no error pointer, so a program that isn't found ends in a failure with a
        // null error and the general recording message.
        auto program = KLEpgManager::getProgramById(id, nullptr);
        // A "no" without an error is a failure too.
        succeeded = program && KLRecordingManager::startSeriesRecordingByProgramId(program->id(), program->channelId(), &error);
        return error;
      },
      {.events = {KLEventMyContentViewShouldUpdateData}, .ownTextCodes = {159}, .failureKey = kRecordError});
}

void KLContentOptionsViewController::contentOptionActionSaveEpisode() {
  // The recording's id: the recording screen holds it as the uid.
  const std::string recordingId = contentId_.isNull() ? contentUid_.value_or("") : contentId_.stringValue();
  runChange(
      [recordingId](bool& succeeded) {
        ErrorPtr error;
        succeeded = KLRecordingManager::adoptEpisode(recordingId, &error);
        return error;
      },
      {.events = {KLEventMyContentViewShouldUpdateData}, .ownTextCodes = {159}, .failureKey = kRecordError});
}

void KLContentOptionsViewController::contentOptionActionDeleteSeriesRecording() {
  // The type decides which key finds the series: a program is looked up by contentId_, a recording
  // by contentUid_. All three are copied here for the worker.
  const std::uint64_t type = optionsType_;
  const Any id = contentId_;
  const std::string uid = contentUid_.value_or("");
  runChange(
      [type, id, uid](bool& succeeded) {
        std::optional<std::string> seriesUid;
        Any channelId;
        if (type == KLContentOptionsTypeProgram) {
          if (auto program = KLEpgManager::getProgramById(id, nullptr)) {
            seriesUid = program->seriesUid();
            channelId = program->channelId();
          }
        } else if (type == KLContentOptionsTypeRecording) {
          // The recording screen holds the recording's uid, not an id.
          if (auto recording = KLRecordingManager::getRecordingById(uid, nullptr)) {
            seriesUid = recording->seriesUid();
            channelId = recording->channelId();
          }
        }
        ErrorPtr error;
        // Without a series uid the cancel call is skipped and the change fails with a null error.
        // That covers a lookup that finds nothing and any options type other than the two above.
        // No own-text codes are given, so each failure shows the cancel message.
        succeeded = seriesUid && KLRecordingManager::cancelSeriesBySeriesId(*seriesUid, channelId, &error);
        return error;
      },
      {.doneKey = kRemoved,
       .events = {KLEventMyContentViewShouldUpdateData},
       .failureKey = "RAZIV_CONTENT_OPTION_CANCEL_SERIES_RECORD_ERROR"});
}

void KLContentOptionsViewController::contentOptionActionSetReminder() {
  const Any id = contentId_;
  // The lead time is read from the configuration here, before the hop to the worker, together with
  // the id.
  const Any offset(KLConfigurationManager::sharedInstance().CUSTOM_REMINDER_OFFSET_SEC());
  runChange(
      [id, offset](bool& succeeded) {
        ErrorPtr error;
        // A returned reminder is the sign of success. Errors 7 and 9 are shown in their own words.
        // The two events are posted in the order listed, first for My Content, then for the
        // reminders.
        succeeded = KLEpgManager::addReminderForProgramId(id, offset, &error) != nullptr;
        return error;
      },
      {.events = {KLEventMyContentViewShouldUpdateData, KLEventResourceChangedReminders},
       .ownTextCodes = {7, 9},
       .failureKey = "RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"});
}

void KLContentOptionsViewController::contentOptionActionUnsetReminder() {
  const Any id = contentId_;
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        auto program = KLEpgManager::getProgramById(id, nullptr);
        // The reminder is removed by the id of the program just fetched. If the program can't be
        // found, no removal is sent and the user gets the remove-reminder message.
        succeeded = program && KLEpgManager::removeReminderForProgramId(program->id(), &error);
        return error;
      },
      {.doneKey = kRemoved,
       .events = {KLEventMyContentViewShouldUpdateData, KLEventResourceChangedReminders},
       .failureKey = "RAZIV_CONTENT_OPTION_REMOVE_REMINDER_ERROR"});
}

// Serves both the scheduled and the finished recording. The worker finds and deletes it, then
// leaves its id and channel in shared boxes for the steps on the main queue: done drops it from
// the list, afterEvents may switch to live TV.
void KLContentOptionsViewController::contentOptionActionRemoveScheduleRecord() {
  const bool recordingScreen = optionsType_ == KLContentOptionsTypeRecording;
  const std::string uid = contentUid_.value_or("");
  const Any id = contentId_;
  // Both boxes are written by the worker before it queues the report and read by the report
  // afterwards, so the hand-over between queues orders the accesses and no lock is needed.
  auto removed = std::make_shared<std::optional<std::string>>();
  auto channelId = std::make_shared<Any>();
  runChange(
      [recordingScreen, uid, id, removed, channelId](bool& succeeded) {
        // The recording screen knows the recording by uid; the other screens know just the
        // program, so there the recording is searched for by the program's id.
        auto recording = recordingScreen ? KLRecordingManager::getRecordingById(uid, nullptr)
                                         : KLRecordingManager::getRecordingByProgramId(id, nullptr);
        ErrorPtr error;
        // Only a deletion that happened is a success.
        succeeded = recording && recording->id() && KLRecordingManager::deleteRecording(*recording->id(), &error);
        // The boxes are filled on success alone, which is enough because done and afterEvents
        // don't run after a failure.
        if (succeeded) {
          *removed = recording->id();
          *channelId = recording->channelId();
        }
        return error;
      },
      {.doneKey = kRemoved,
       .events = {KLEventMyContentViewShouldUpdateData},
       .failureKey = "RAZIV_CONTENT_OPTION_REMOVE_RECORD_ERROR",
       .done =
           [this, removed] {
             // The list drops the deleted recording, found by its uid.
             for (auto it = categoryItems_.begin(); it != categoryItems_.end(); ++it) {
               // Items that are not recordings give a null pointer here and are passed over.
               auto recording = it->getObject<KLRecording>();
               if (recording && recording->id() == *removed) {
                 // Erasing invalidates the iterator, so the loop must end here; it must not go on
                 // to the increment.
                 categoryItems_.erase(it);
                 break;
               }
             }
           },
       // After event 2: the recording was playing behind this screen, so the
       // film player goes and live TV takes over on the recording's channel.
       .afterEvents =
           [this, channelId] {
             // A presenter that is not the film player needs nothing more, and the options stay
             // open. The lock held in this condition keeps the presenter alive while the options
             // close.
             if (auto delegate = actionDelegate_.lock(); delegate && delegate->isFilmPlayer()) {
               closeOptionsView(nullptr);
               // The channel is set before the event is posted, so a listener that turns to live
               // TV finds the recording's channel already current.
               KLChannelManager::sharedInstance().setCurrentChannel(*channelId, contentCategoryId_);
               KLEventManager::postEvent(KLEventRecordingRemovedSwitchToLiveChannel);
             }
           }});
}

void KLContentOptionsViewController::contentOptionActionAdoptRecording() {
  // Lists no codes of its own but sets everyOwnText: any error that has a text shows it, and the
  // rest fall back to the general recording message.
  const Any id = contentId_;
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        succeeded = KLRecordingManager::adoptRecording(id, &error);
        return error;
      },
      {.events = {KLEventMyContentViewShouldUpdateData},
       .failureKey = kRecordError,
       .everyOwnText = true,
       .afterEvents = [] { platform::base::SystemLog::write("\n\n RESULT - recording adopted YES"); }});
}

// ---- Favourites ----

KLContentOptionsViewController::ChangeReport KLContentOptionsViewController::favouriteReport(bool mark) {
  // Marking ends with the plain completion sign, unmarking with the "removed" text. Either way
  // error 70 may speak for itself, and the failure key differs by direction.
  return {.doneKey = mark ? std::nullopt : std::optional<std::string>(kRemoved),
          .events = {KLEventFavouritesRefreshed},
          .ownTextCodes = {70},
          .failureKey = mark ? "RAZIV_CONTENT_OPTION_SET_FAVORITE_MOVIE_ERROR" : "RAZIV_CONTENT_OPTION_REMOVE_FAVORITE_ERROR",
          // Event 1 drops the kept favourites first: a list built before it
          // still offered what the person had just done.
          .optionsAfterEvents = true};
}

// The store answers on the main queue.
void KLContentOptionsViewController::p_contentFavouriteAnswered(const ChangeReport& report, bool success,
                                                                const ErrorPtr& error) {
  // On success the options are rebuilt (off the main thread: the list asks
  // the store) once event 1 has dropped the kept favourites.
  reportChange(success, error, report);
}

// Held until the store answers, as the background changes are: a screen
// closed meanwhile still posts event 1.
void KLContentOptionsViewController::markContentAsFavourite(const std::shared_ptr<KOLContent>& content) {
  // The store works asynchronously by itself, so this route skips runChange and goes straight to
  // reportChange. No overlay is put up here, and the options are rebuilt just after a success.
  dispatch::MainHeld<KLContentOptionsViewController> self(selfOptions());
  KOLSdk::sharedInstance().store()->markContentAsFavourite(content, [self](bool success, const ErrorPtr& error) {
    self->p_contentFavouriteAnswered(favouriteReport(true), success, error);
  });
}

void KLContentOptionsViewController::unmarkContentAsFavourite(const std::shared_ptr<KOLContent>& content) {
  dispatch::MainHeld<KLContentOptionsViewController> self(selfOptions());
  KOLSdk::sharedInstance().store()->unmarkContentAsFavourite(content, [self](bool success, const ErrorPtr& error) {
    self->p_contentFavouriteAnswered(favouriteReport(false), success, error);
  });
}

// The film manager off the main thread.
void KLContentOptionsViewController::markContentIdAsFavourite(const Any& contentId) {
  // The film manager takes the id as a string, so it is converted here before the worker starts.
  const std::string id = contentId.stringValue();
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        succeeded = KLMovieManager::setFavorite(id, &error);
        return error;
      },
      favouriteReport(true));
}

void KLContentOptionsViewController::unmarkContentIdAsFavourite() {
  auto report = favouriteReport(false);
  // The film manager's removal has no text of its own to show.
  report.ownTextCodes.clear();
  const std::string id = contentId_.stringValue();
  // With the codes cleared, error 70 shows the remove-favourite message here, whereas the store's
  // route above may show that code's own text.
  runChange(
      [id](bool& succeeded) {
        ErrorPtr error;
        succeeded = KLMovieManager::deleteFavorite(id, &error);
        return error;
      },
      std::move(report));
}

void KLContentOptionsViewController::contentOptionActionMarkFavourite() {
  // A content record goes to the store, a bare id to the film manager. The record wins when both
  // are present, the reverse of the trailer's choice; unmarking uses the same test, so both
  // directions reach the same backend.
  if (content_) {
    markContentAsFavourite(content_);
  } else {
    markContentIdAsFavourite(contentId_);
  }
}

void KLContentOptionsViewController::contentOptionActionUnmarkFavourite() {
  if (content_) {
    unmarkContentAsFavourite(content_);
  } else {
    unmarkContentIdAsFavourite();
  }
}

void KLContentOptionsViewController::contentOptionActionFling(const std::shared_ptr<ui::Button>& sender) {
  // The button is disabled until the fling view reports completion, so a second press can't open
  // another one. The completion holds it weakly, so it doesn't keep a button alive that the screen
  // has already dropped.
  if (sender) sender->setEnabled(false);
  std::weak_ptr<ui::Button> button = sender;
  showFlingViewWithCompletion([button] {
    if (auto pressed = button.lock()) pressed->setEnabled(true);
  });
}

void KLContentOptionsViewController::contentOptionActionParentalUnlock() {
  // The screen passes itself as the delegate, so a successful unlock returns through
  // parentalControlDidUnlock below.
  showParentalControlViewControllerWithParentalDelegate(selfOptions());
}

// Unlocking is the one answer this screen wants from the parental control; all other operations
// are declined.
bool KLContentOptionsViewController::respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const {
  return operation == KLParentalControlViewControllerDelegate::Operation::parentalControlDidUnlock;
}

void KLContentOptionsViewController::parentalControlDidUnlock() {
  auto delegate = actionDelegate_.lock();
  if (delegate && delegate->respondsToAction(Action::parentalUnLocked)) delegate->contentOptionActionParentalUnLocked();
}

void KLContentOptionsViewController::contentOptionActionParentalLock() {
  // Without a signed-in user there is no lock to reset, but the content is still updated and the
  // presenter still told. The update comes first, so the presenter hears of the lock after this
  // screen has handled it.
  if (auto user = KLUserManager::sharedInstance().getCurrentUser()) user->resetParentalLock();
  updateContent();
  auto delegate = actionDelegate_.lock();
  if (delegate && delegate->respondsToAction(Action::parentalLocked)) delegate->contentOptionActionParentalLocked();
}

// ---- Touches while the fling picker may be open ----

bool KLContentOptionsViewController::p_touchOutsideStrip(const ui::Touches& touches, ui::Point* point) {
  // No usable touch counts as not outside, and the caller's point is left as it was. Callers must
  // therefore read the point after a true result only.
  if (touches.empty() || !touches.front()) return false;
  const ui::Point at = touches.front()->locationInView(view());
  if (point) *point = at;
  // With no strip, or a hidden one, the whole screen counts as outside.
  if (!recommendationsView_ || recommendationsView_->isHidden()) return true;
  // The strip's bounds are converted into the view's coordinates because the touch is measured
  // there; comparing the two unconverted would go wrong as soon as the strip is scrolled or moved.
  const ui::Rect strip = recommendationsView_->convertRectToView(recommendationsView_->bounds(), view().get());
  return !strip.containsPoint(at);
}

void KLContentOptionsViewController::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesBegan(touches, event);
  // One long press at a time: a running timer or an open fling view means this touch starts
  // nothing new.
  if (longPressTimer_ || flingView_) return;
  if (!p_touchOutsideStrip(touches, nullptr)) return;
  // The stored point is worked out from the view's size, not taken from the finger: the horizontal
  // middle, and 12 percent of the half height below the vertical middle. A view 400 wide and 1000
  // high gives x 200 and y 500 + 60 = 560.
  const ui::Rect frame = view()->frame();
  const double middleY = frame.size.height / 2;
  longPressTouchPoint_ = {frame.size.width / 2, middleY + static_cast<float>(0.12 * middleY)};
  initLongPressTimer();
}

void KLContentOptionsViewController::touchesMoved(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesMoved(touches, event);
  ui::Point at;
  if (!p_touchOutsideStrip(touches, &at)) return;
  // A zero point means no long press is being followed, so the distance isn't tested. Clearing the
  // point together with the timer keeps later moves of the same touch from ending it again.
  if (longPressTouchPoint_.x > 0 && longPressTouchPoint_.y > 0 &&
      (std::abs(at.x - longPressTouchPoint_.x) > 10.0 || std::abs(at.y - longPressTouchPoint_.y) > 10.0)) {
    invalidateLongPressTimer();
    longPressTouchPoint_ = {};
  }
  // An open fling view follows the finger whether or not the timer was just stopped, but not while
  // the finger is over the strip.
  if (flingView_) flingView_->setMiddleTouchPoint(at);
}

void KLContentOptionsViewController::touchesEnded(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesEnded(touches, event);
  // Lifting the finger ends the wait wherever it happens, even over the strip, so a short tap
  // doesn't count as a long press.
  invalidateLongPressTimer();
  ui::Point at;
  // The end point is sent just for a lift outside the strip; a lift over it leaves the fling view
  // without one.
  if (flingView_ && p_touchOutsideStrip(touches, &at)) flingView_->setEndTouchPoint(at);
  longPressTouchPoint_ = {};
}

void KLContentOptionsViewController::touchesCancelled(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesCancelled(touches, event);
  // A touch the system takes away clears the timer and the point like a normal end, but gives the
  // fling view no end point, so it isn't taken for a release.
  invalidateLongPressTimer();
  longPressTouchPoint_ = {};
}

}  // namespace lumidor
