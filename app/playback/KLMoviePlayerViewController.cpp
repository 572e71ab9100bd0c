#include "playback/KLMoviePlayerViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "channeldata/KLBookmarkManager.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLStatisticsManager.h"
#include "core/Util.h"
#include "model/KLFlingData.h"
#include "details/VodViewModel.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "pipeline/Ad.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "store/DetailsText.h"
#include "store/KOLStore.h"

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::base::Dictionary;
namespace dispatch = platform::dispatch;

namespace {

std::string movieText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The content's variant at its selected index (the first when none is chosen).
KLContentMediaPtr selectedVariant(const KOLContent& content) {
  const auto variants = content.variants();
  const auto index = content.selectedContentMediaIdx().intValue();
  if (index < 0 || static_cast<std::size_t>(index) >= variants.size()) return nullptr;
  return variants[static_cast<std::size_t>(index)];
}

// The variant whose trailer plays: the one holding the content's first trailer.
KLContentMediaPtr trailerVariant(const KOLContent& content) {
  const auto promos = content.promoResources();
  if (promos.empty() || !promos.front()) return nullptr;
  return content.contentMediaForPromoMediaResource(*promos.front());
}

// The bookmark of a list with this id, if any.
std::shared_ptr<KLBookmark> bookmarkWithId(const std::vector<std::shared_ptr<KLBookmark>>& list, const Any& id) {
  for (const auto& b : list) {
    if (b && !b->id().isNull() && b->id().stringValue() == id.stringValue()) return b;
  }
  return nullptr;
}

std::shared_ptr<KLBookmark> firstAutomatic(const std::vector<std::shared_ptr<KLBookmark>>& list) {
  for (const auto& b : list) {
    if (b && b->type() == 1) return b;
  }
  return nullptr;
}

constexpr std::uint64_t kRecording = 4, kFilm = 5, kTrailer = 6;

// Resume points the middleware has not taken yet: the subscriber's newest
// position in a content, kept here (for this run of the app, per profile)
// until a save gets through, so a failed save never loses it. Touched on
// the content's bookmark queue, in the order of that content's work.
class PendingResumePoints {
 public:
  struct Point {
    double offset = 0;
    std::string subtitles, audio;
  };
  static void keep(const std::string& key, Point point) {
    std::lock_guard lock(mutex());
    points()[profileKey(key)] = std::move(point);
  }
  static void forget(const std::string& key) {
    std::lock_guard lock(mutex());
    points().erase(profileKey(key));
  }
  static std::optional<Point> find(const std::string& key) {
    std::lock_guard lock(mutex());
    auto it = points().find(profileKey(key));
    if (it == points().end()) return std::nullopt;
    return it->second;
  }

 private:
  static std::string profileKey(const std::string& key) {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    return (user ? user->id().stringValue() : std::string()) + "|" + key;
  }
  static std::mutex& mutex() {
    static auto* made = new std::mutex();
    return *made;
  }
  static std::map<std::string, Point>& points() {
    static auto* made = new std::map<std::string, Point>();
    return *made;
  }
};

}  // namespace

KLMoviePlayerViewController::KLMoviePlayerViewController(std::optional<std::string> nibName)
    : KLBasePlayerViewController(std::move(nibName)) {}

KLMoviePlayerViewController::~KLMoviePlayerViewController() { KLEventManager::removeListener(this); }

void KLMoviePlayerViewController::registerClass() {
  KLBaseViewController::registerScreen<KLMoviePlayerViewController>(
      {"KLMoviePlayerViewController", "KLMoviePlayerViewController~iPhone"});
}

std::shared_ptr<KLMoviePlayerViewController> KLMoviePlayerViewController::selfMovie() {
  return selfAs<KLMoviePlayerViewController>();
}

// ---- what to play

namespace {

// A film as the screens hand it over: the record itself, or the record seen
// as content (the product screen's Watch).
std::shared_ptr<KOLContent> filmRecordOf(const Any& content) {
  if (auto record = content.getObject<KOLContent>()) return record;
  return std::dynamic_pointer_cast<KOLContent>(content.getObject<KLContentProtocol>());
}

}  // namespace

void KLMoviePlayerViewController::setContent(const Any& content, std::uint64_t contentType) {
  content_ = filmRecordOf(content);
  mediaPlayerContentType_ = contentType;
}

void KLMoviePlayerViewController::setContentUid(const Any& contentUid, std::uint64_t contentType) {
  contentUid_ = contentUid.isNull() ? std::nullopt : std::optional<std::string>(contentUid.stringValue());
  mediaPlayerContentType_ = contentType;
}

void KLMoviePlayerViewController::setContentId(const Any& contentId, std::uint64_t contentType) {
  contentId_ = contentId;
  mediaPlayerContentType_ = contentType;
}

KLMoviePlayerViewController::Bookmarks KLMoviePlayerViewController::bookmarks() const {
  std::lock_guard lock(bookmarksMutex_);
  return bookmarks_;
}

void KLMoviePlayerViewController::setBookmarks(Bookmarks bookmarks) {
  std::lock_guard lock(bookmarksMutex_);
  bookmarks_ = std::move(bookmarks);
}

void KLMoviePlayerViewController::p_restartAt(double seconds) {
  restartReportsIgnored_ = 0;
  restartPlaying_ = false;
  if (!std::isfinite(seconds) || seconds <= 0) {
    restartingAt_.reset();
    return;
  }
  restartingAt_ = seconds;
  if (infoBarBottomView_) infoBarBottomView_->updateProgress(seconds, KLInfoBarProgressTypeMovie);
  currentMovieProgress_ = static_cast<std::int64_t>(std::trunc(seconds));
}

void KLMoviePlayerViewController::p_endRestart() {
  restartingAt_.reset();
  restartReportsIgnored_ = 0;
  restartPlaying_ = false;
}

std::optional<std::string> KLMoviePlayerViewController::p_contentKey() const {
  if (mediaPlayerContentType_ == kRecording) return contentUid_;
  if (content_) {
    if (auto variant = selectedVariant(*content_)) return variant->contentMediaId();
    return std::nullopt;
  }
  if (!contentId_.isNull()) return contentId_.stringValue();
  return contentUid_;
}

std::shared_ptr<KLMovie> KLMoviePlayerViewController::p_movie() const {
  if (!content_) return nullptr;
  return std::make_shared<KLMovie>(KLMovie::ThroughInterfaces{}, content_->contentInfo(), selectedVariant(*content_));
}

// ---- loading

void KLMoviePlayerViewController::viewDidLoad() {
  KLBasePlayerViewController::viewDidLoad();
  shareButton()->setHidden(true);
  setScreenName("Movie Player");
  view()->setAccessibilityLabel("film player");
  p_initAdvertising();
  infoBarBottomView_->setBottomBarViewType(KLBottomBarViewTypeMovie);
  if (contentUid_ && mediaPlayerContentType_ == kRecording) {
    loadBookmarksForContentId(*contentUid_, true);
  } else if (contentId_.isNull() && content_) {
    std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
    // The products are only kept; their answer may come on any queue.
    KOLSdk::sharedInstance().store()->purchasedProductsForCurrentUserWithCompletionHandler(
        [weak](auto products, platform::base::ErrorPtr) {
          dispatch::main()->async([weak, products] {
            if (auto s = weak.lock(); s && products) s->products_ = *products;
          });
        });
    if (mediaPlayerContentType_ == kTrailer) {
      hideProgressSlider(true);
      loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
    } else if (auto key = p_contentKey()) {
      loadBookmarksForContentId(*key, true);
    } else {
      loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
    }
  } else if (!contentId_.isNull()) {
    // Only the film's id: the film itself is looked up and played by it.
    if (mediaPlayerContentType_ == kTrailer) {
      hideProgressSlider(true);
      loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
    } else {
      loadBookmarksForContentId(contentId_.stringValue(), true);
    }
  }
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  KLEventManager::listenForEvent(KLEventRecordingRemovedSwitchToLiveChannel, this, [weak](const auto&) {
    if (auto s = weak.lock()) s->recordingRemovedSwitchToLiveChannel();
  });
}

void KLMoviePlayerViewController::viewWillDisappear(bool animated) {
  // Only a real exit ends the watching: an overlay over the player (options,
  // the ad of a break, the parental PIN) leaves it running. The event sent
  // is never touched again: the next start makes a new one.
  if (!isOptionsOrSearchOrShareViewPresented_ && !showingAd_ && !overlayPresented_) p_endWatching();
  KLBasePlayerViewController::viewWillDisappear(animated);
}

void KLMoviePlayerViewController::p_endWatching() {
  if (!statisticsEvent_) return;
  statisticsEvent_->stopTiming();
  p_sendStatisticsEvent(statisticsEvent_);
  statisticsEvent_.reset();
}

void KLMoviePlayerViewController::viewDidDisappear(bool animated) {
  // Under a break's ad too: the player may go while the ad plays, and the
  // film is then resumed at the break (the point is taken back when the
  // film goes on). Under the parental PIN nothing has played, and the
  // resume point waiting for that PIN is never overwritten by 0.
  if (!isOptionsOrSearchOrShareViewPresented_ && !overlayPresented_ && mediaPlayerContentType_ != kTrailer) {
    setAutoBookmarkInBackground(true);
  }
  KLBasePlayerViewController::viewDidDisappear(animated);
}

// ---- starting playback

bool KLMoviePlayerViewController::p_restrictionBlocks() {
  const Any* restrictions = userData_.find("restrictions");
  if (!restrictions || restrictions->isNull()) return false;
  const std::string error = details::appOwnText("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR");
  const auto* list = restrictions->getArray();
  const Dictionary* first = list && !list->empty() ? list->front().getDictionary() : nullptr;
  const Dictionary* consumption = nullptr;
  if (first) {
    if (const Any* c = first->find("consumption")) consumption = c->getDictionary();
  }
  const Any* from = consumption ? consumption->find("from") : nullptr;
  const Any* to = consumption ? consumption->find("to") : nullptr;
  if (!from || !to || !from->isNumber() || !to->isNumber()) {
    // A restriction that cannot be read blocks with the general failure
    // text, never a blank screen.
    KLLogger::logError("Unreadable restrictions: %@", *restrictions);
    showPlaybackErrorWithMsg(error);
    infoBarBottomView_->setContentData(KLInfoBarContentData(), KLInfoBarScrollDirectionNone);
    return true;
  }
  const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  if (from->doubleValue() <= now && now <= to->doubleValue()) return false;
  p_showRestrictions();
  return true;
}

void KLMoviePlayerViewController::p_showRestrictions() {
  const Any* restrictions = userData_.find("restrictions");
  const auto* list = restrictions ? restrictions->getArray() : nullptr;
  const Dictionary* first = list && !list->empty() ? list->front().getDictionary() : nullptr;
  const Any* c = first ? first->find("consumption") : nullptr;
  const Dictionary* consumption = c ? c->getDictionary() : nullptr;
  if (!consumption) return;
  auto date = [&](const char* key) {
    const Any* v = consumption->find(key);
    const double seconds = v && v->isNumber() ? v->doubleValue() : 0;
    return Util::sharedUtil().localizedDate(platform::base::Date::fromTimeIntervalSince1970(seconds));
  };
  // The app's own texts, not downloaded ones.
  const std::string availability =
      platform::base::format(details::appOwnText("RAZIV_AVAILABILITY_PERIOD"), date("from"), date("to"));
  showPlaybackErrorWithMsg(platform::base::format(
      "%@\n%@", details::appOwnText("RAZIV_VIDEO_PLAYBACK_FAILED_GENERAL_ERROR"), availability));
  infoBarBottomView_->setContentData(KLInfoBarContentData(), KLInfoBarScrollDirectionNone);
}

KLInfoBarContentData KLMoviePlayerViewController::contentDataForContent() const {
  KLInfoBarContentData data;
  if (!content_) return data;
  data.title = content_->title().value_or("");
  KLContentMediaPtr media;
  if (mediaPlayerContentType_ == kTrailer) {
    media = trailerVariant(*content_);
  } else {
    media = selectedVariant(*content_);
  }
  if (media) {
    const auto resources = mediaPlayerContentType_ == kTrailer ? media->promoResources() : media->mediaResources();
    if (!resources.empty() && resources.front()) data.duration = resources.front()->duration().intValue() / 1000;
    data.isHD = media->quality() && *media->quality() == "hd";
  }
  return data;
}

KLInfoBarContentData KLMoviePlayerViewController::contentDataForRecording(const KLRecording& recording) {
  KLInfoBarContentData data;
  data.title = recording.title().value_or("");
  data.subtitle = recording.type() == 2 ? "instant recording" : "recording";
  if (recording.startDate() && recording.endDate()) {
    data.duration = static_cast<std::int64_t>(recording.endDate()->timeIntervalSinceDate(*recording.startDate()));
  }
  data.isHD = false;
  return data;
}

void KLMoviePlayerViewController::loadMovieAndPlayFromOffset(double offset, const std::optional<std::string>& subtitleLang,
                                                            const std::optional<std::string>& audioLang) {
  if (p_restrictionBlocks()) return;
  Util::showLoaderBlocking(false, false);
  hidePlaybackError();
  p_play(offset, subtitleLang, audioLang);
}

void KLMoviePlayerViewController::p_play(double offset, const std::optional<std::string>& subtitleLang,
                                        const std::optional<std::string>& audioLang) {
  endedAndStopped_ = false;
  const std::uint64_t type = mediaPlayerContentType_;
  const auto uid = contentUid_;
  const Any filmId = content_ ? Any() : contentId_;
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  dispatch::global()->async([weak, type, uid, filmId, offset, subtitleLang, audioLang] {
    std::shared_ptr<KLRecording> recording;
    std::shared_ptr<KLUserChannel> channel;
    std::shared_ptr<KLMovie> movie;
    platform::base::ErrorPtr error;
    bool locked = false;
    if (type == kRecording) {
      recording = uid ? KLRecordingManager::getRecordingById(*uid, nullptr) : nullptr;
      if (recording) {
        channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
        // The check blocks; the screen is not held across it, so one closed
        // meanwhile is destroyed on the main queue, not here.
        if (!weak.expired()) locked = KLBasePlayerViewController::parentalCheckForContent(channel.get(), &error);
      }
    } else if (!filmId.isNull()) {
      movie = KLMovieManager::getMovieById(filmId.stringValue(), nullptr);
      if (movie) movie->setIsTrailer(type == kTrailer);
    }
    dispatch::main()->async([weak, type, recording, channel, movie, error, locked, uid, filmId, offset, subtitleLang,
                             audioLang] {
      auto s = weak.lock();
      if (!s || !s->mediaPlayerManager_) return;
      if (error) {
        // Nothing will play: the loader goes with the message.
        Util::hideLoader();
        s->showErrorAlert(error->localizedDescription());
        return;
      }
      if (locked) {
        Util::hideLoader();
        s->overlayPresented_ = true;
        s->showParentalControlViewControllerWithParentalDelegate(s->selfAs<KLParentalControlViewControllerDelegate>());
        return;
      }
      if (type == kRecording) {
        s->recording_ = recording;
        if (!recording) {
          Util::hideLoader();
          return;
        }
        auto data = contentDataForRecording(*recording);
        if (recording->type() == 2 && channel && channel->name()) data.title = *channel->name();
        s->infoBarBottomView_->setContentData(data, KLInfoBarScrollDirectionNone);
        s->p_restartAt(offset);
        s->mediaPlayerManager_->playWithContentUid(*uid, kRecording, audioLang.value_or(""), subtitleLang.value_or(""),
                                                   offset);
      } else if (s->content_) {
        s->infoBarBottomView_->setContentData(s->contentDataForContent(), KLInfoBarScrollDirectionNone);
        s->p_restartAt(offset);
        s->mediaPlayerManager_->playWithContent(s->content_, type, offset, audioLang.value_or(""), subtitleLang.value_or(""));
      } else if (!filmId.isNull()) {
        KLInfoBarContentData data;
        if (movie) {
          data.title = movie->title().value_or("");
          data.duration = movie->duration();
          data.isHD = movie->isHD();
        }
        s->infoBarBottomView_->setContentData(data, KLInfoBarScrollDirectionNone);
        s->p_restartAt(offset);
        s->mediaPlayerManager_->playWithContentId(filmId, type, audioLang.value_or(""), subtitleLang.value_or(""), offset);
      } else {
        Util::hideLoader();
        return;
      }
      s->infoBarBottomView_->addBookmarks(s->bookmarks());
      s->deleteAutoBookmark();
    });
  });
}

// ---- bookmarks

namespace {

// Sends a bookmark (blocking; on the content's bookmark queue).
bool writeBookmark(std::uint64_t type, const std::string& key, double offset, const std::string& subtitles,
                   const std::string& audio) {
  auto text = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
  return KLBookmarkManager::setBookmarkForContentForContentUid(key, Any(static_cast<std::int64_t>(offset)), type,
                                                               text(subtitles), text(audio), nullptr);
}

// Sends the content's resume point again when an earlier save failed (on
// the content's bookmark queue); the point not taken yet, if any.
std::optional<PendingResumePoints::Point> retryPendingResumePoint(const std::string& key) {
  auto pending = PendingResumePoints::find(key);
  if (!pending) return std::nullopt;
  if (!writeBookmark(1, key, pending->offset, pending->subtitles, pending->audio)) return pending;
  PendingResumePoints::forget(key);
  return std::nullopt;
}

std::optional<std::string> languageOrNone(const std::string& code) {
  return code.empty() ? std::nullopt : std::optional<std::string>(code);
}

}  // namespace

void KLMoviePlayerViewController::loadBookmarksForContentId(const std::string& key, bool playAutoBookmark) {
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  // Behind any change of this content still on its way (the resume point
  // a player that just closed is saving).
  const bool isRecording = mediaPlayerContentType_ == kRecording;
  // A film's record is made here from what the screen holds: nothing to
  // fetch for a value that is only kept.
  const auto movie = playAutoBookmark && !isRecording ? p_movie() : nullptr;
  KLBookmarkManager::queueForContentUid(key)->async([weak, key, playAutoBookmark, isRecording, movie] {
    // A resume point whose save failed is sent again first; while the
    // middleware still has not taken it, it is newer than the middleware's.
    const auto pending = retryPendingResumePoint(key);
    const auto list = KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(Bookmarks());
    // With resume, the record the resume point belongs to.
    Any record;
    if (playAutoBookmark && isRecording) {
      if (auto recording = KLRecordingManager::getRecordingById(key, nullptr)) record = Any::object(recording);
    } else if (playAutoBookmark && movie) {
      record = Any::object(movie);
    }
    dispatch::main()->async([weak, key, playAutoBookmark, list, pending, record] {
      auto s = weak.lock();
      if (!s) return;
      s->setBookmarks(list);
      if (playAutoBookmark) s->contentObject_ = record;
      if (!list.empty() && !playAutoBookmark) {
        s->infoBarBottomView_->addBookmarks(list);
        return;
      }
      if (list.empty()) KLLogger::logDebug("No bookmarks found for contentId %@.", key);
      if (!playAutoBookmark) return;
      if (pending) {
        s->loadMovieAndPlayFromOffset(pending->offset, languageOrNone(pending->subtitles), languageOrNone(pending->audio));
      } else if (auto resume = firstAutomatic(list)) {
        s->loadMovieAndPlayFromOffset(resume->offset().doubleValue(), resume->subtitleLanguage(), resume->audioLanguage());
      } else {
        s->loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
      }
    });
  });
}

void KLMoviePlayerViewController::addBookmarkType(std::uint64_t type, const std::string& key, double offset,
                                                  bool inBackground) {
  const std::string subtitles = mediaPlayerManager_ ? mediaPlayerManager_->subtitleLanguage() : std::string();
  const std::string audio = mediaPlayerManager_ ? mediaPlayerManager_->audioLanguage() : std::string();
  auto self = selfMovie();
  KLBookmarkManager::queueForContentUid(key)->async([self, type, key, offset, inBackground, subtitles, audio]() mutable {
    const bool ok = writeBookmark(type, key, offset, subtitles, audio);
    // The screen moves on to the main block: its last reference is never
    // dropped on a worker thread.
    dispatch::main()->async([self = std::move(self), ok, key, inBackground] {
      if (ok && !inBackground) self->loadBookmarksForContentId(key, false);
    });
  });
}

void KLMoviePlayerViewController::setAutoBookmarkInBackground(bool inBackground) {
  // A film's key, whether it came as a record or only by its id.
  if (mediaPlayerContentType_ != kRecording) contentUid_ = p_contentKey();
  if (!contentUid_ || !infoBarBottomView_) {
    // Nothing to write, but the My Content lists still refresh.
    KLEventManager::postEvent(KLEventMyContentViewShouldUpdateData);
    return;
  }
  const std::string key = *contentUid_;
  // The handle is a view's: read here, on the main queue.
  const double fraction = infoBarBottomView_->getCurrentHandleProgress();
  const auto recording = mediaPlayerContentType_ == kRecording ? recording_ : nullptr;
  const std::string subtitles = mediaPlayerManager_ ? mediaPlayerManager_->subtitleLanguage() : std::string();
  const std::string audio = mediaPlayerManager_ ? mediaPlayerManager_->audioLanguage() : std::string();
  auto self = selfMovie();
  // Queued now, while the screen goes: a player opened for the same
  // content next reads its bookmarks only after this write, so the resume
  // point is never missed. The length lookup and the write are one block
  // for that reason.
  KLBookmarkManager::queueForContentUid(key)->async(
      [self, key, fraction, recording, inBackground, subtitles, audio]() mutable {
        // A recording's length is its own; a film's is the film's.
        double duration = 0;
        if (recording) {
          duration = static_cast<double>(contentDataForRecording(*recording).duration);
        } else if (auto movie = KLMovieManager::getMovieById(key, nullptr)) {
          duration = static_cast<double>(movie->duration());
        }
        const double offset = fraction * duration;
        const auto remaining = static_cast<std::int64_t>(duration - offset);
        bool written = false;
        if (KLConfigurationManager::sharedInstance().SYSTEM_BOOKMARK_END_LIMIT() < remaining) {
          written = writeBookmark(1, key, std::trunc(offset), subtitles, audio);
          // Not taken: kept until a later save gets it through.
          if (written) {
            PendingResumePoints::forget(key);
          } else {
            PendingResumePoints::keep(key, {std::trunc(offset), subtitles, audio});
          }
        } else {
          // Watched to its end: no older position comes back either.
          PendingResumePoints::forget(key);
        }
        dispatch::main()->async([self = std::move(self), key, written, inBackground] {
          if (written && !inBackground) self->loadBookmarksForContentId(key, false);
          KLEventManager::postEvent(KLEventMyContentViewShouldUpdateData);
        });
      });
}

void KLMoviePlayerViewController::deleteAutoBookmark() {
  // A resume point not yet saved is consumed as well, after any save of
  // this content still queued.
  if (const auto key = mediaPlayerContentType_ == kTrailer ? std::nullopt : p_contentKey()) {
    KLBookmarkManager::queueForContentUid(*key)->async([key = *key] { PendingResumePoints::forget(key); });
  }
  auto resume = firstAutomatic(bookmarks());
  if (!resume) return;
  // Consumed once: a second start finds none.
  auto list = bookmarks();
  list.erase(std::remove(list.begin(), list.end(), resume), list.end());
  setBookmarks(list);
  auto self = selfMovie();
  const std::string key = resume->contentUid().value_or("");
  KLBookmarkManager::queueForContentUid(key)->async([self, resume, key]() mutable {
    const bool ok = KLBookmarkManager::deleteBookmarkWithUid(key, resume->offset(), 1, nullptr);
    dispatch::main()->async([self = std::move(self), ok, resume] {
      if (ok) self->infoBarBottomView_->removeBookmarkById(resume->id().intValue());
    });
  });
}

void KLMoviePlayerViewController::playBookmarkWithId(const Any& bookmarkId) {
  Util::showLoaderBlocking(false, false);
  invalidateInfoBarTimer();
  const auto key = p_contentKey();
  auto self = selfMovie();
  // The screen moves on to the main block: its last reference is never
  // dropped on a worker thread.
  KLBookmarkManager::queueForContentUid(key.value_or(""))->async([self, key, bookmarkId]() mutable {
    const auto list = KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(Bookmarks());
    const auto found = bookmarkWithId(list, bookmarkId);
    const std::optional<double> offset = found ? std::optional<double>(found->offset().doubleValue()) : std::nullopt;
    dispatch::main()->async([self = std::move(self), offset] {
      if (!offset) {
        Util::hideLoader();
        self->initInfoBarTimer();
        return;
      }
      if (self->endedAndStopped_) {
        // The stopped player has nothing to seek in: start again there.
        self->p_play(*offset, std::nullopt, std::nullopt);
      } else {
        self->p_endRestart();
        self->mediaPlayerManager_->jumpToTime(*offset, 1);
      }
      self->updatePlaybackButtonStateAction(KLHelperViewActionPause, true);
    });
  });
}

void KLMoviePlayerViewController::deleteBookmarkWithId(const Any& bookmarkId, bool confirmed) {
  const auto key = p_contentKey();
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  if (!confirmed) {
    KLBookmarkManager::queueForContentUid(key.value_or(""))->async([weak, key, bookmarkId] {
      const auto list = KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(Bookmarks());
      const auto found = bookmarkWithId(list, bookmarkId);
      dispatch::main()->async([weak, found, bookmarkId] {
        auto s = weak.lock();
        // Only a resume point is never offered; a mark whose bookmark went
        // meanwhile asks too, and its deletion then says it failed.
        if (!s || (found && found->type() == 1)) return;
        s->invalidateInfoBarTimer();
        Util::sharedUtil().showAlertViewInController(
            s, movieText("RAZIV_BOOKMARKS_CONFIRM_DELETE_TITLE"), movieText("RAZIV_BOOKMARKS_CONFIRM_DELETE_SUBTITLE"),
            Util::AlertButtonOK | Util::AlertButtonCancel,
            std::function<void()>([weak, bookmarkId] {
              if (auto s = weak.lock()) s->deleteBookmarkWithId(bookmarkId, true);
            }),
            std::function<void()>([] {}), std::function<void()>());
      });
    });
    return;
  }
  Util::showLoaderBlocking(false, false);
  KLBookmarkManager::queueForContentUid(key.value_or(""))->async([weak, key, bookmarkId] {
    const auto list = KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(Bookmarks());
    const auto found = bookmarkWithId(list, bookmarkId);
    const bool ok = found && KLBookmarkManager::deleteBookmarkWithUid(found->contentUid().value_or(""), found->offset(),
                                                                       found->type(), nullptr);
    dispatch::main()->async([weak, ok, bookmarkId] {
      auto s = weak.lock();
      if (!s) return;
      if (ok) {
        Util::showLoaderCompleted(movieText("RAZIV_CONTENT_OPTION_REMOVED"));
        s->infoBarBottomView_->removeBookmarkById(bookmarkId.intValue());
      } else {
        Util::showLoaderWithError(movieText("RAZIV_BOOKMARKS_DELETE_ERROR"));
      }
      s->initInfoBarTimer();
    });
  });
}

std::string KLMoviePlayerViewController::p_currentMediaId() const {
  if (!contentId_.isNull()) return contentId_.stringValue();
  if (contentUid_) return *contentUid_;
  return p_contentKey().value_or("");
}

std::optional<std::string> KLMoviePlayerViewController::p_currentMediaUid() const {
  if (mediaPlayerContentType_ == kRecording) {
    return recording_ && !recording_->programId().isNull() ? std::optional<std::string>(recording_->programId().stringValue())
                                                           : std::nullopt;
  }
  if (!content_) return contentId_.isNull() ? std::nullopt : std::optional<std::string>(contentId_.stringValue());
  if (mediaPlayerContentType_ == kTrailer) {
    const auto media = trailerVariant(*content_);
    return media ? media->uid() : std::nullopt;
  }
  auto variant = selectedVariant(*content_);
  return variant ? variant->uid() : std::nullopt;
}

// ---- the end, failures and the player's reports

void KLMoviePlayerViewController::playbackDidReachEnd() {
  updatePlaybackButtonStateAction(KLHelperViewActionPlay, true);
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
  endedAndStopped_ = true;
  setInfoBarHidden(false);
}

void KLMoviePlayerViewController::recordingRemovedSwitchToLiveChannel() { exitPlayer(); }

void KLMoviePlayerViewController::parentalControlDidUnlock() {
  overlayPresented_ = false;
  loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
}

void KLMoviePlayerViewController::mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<View>& playerView) {
  KLBasePlayerViewController::mediaPlayerManagerDidInitializeWithPlayerView(playerView);
  if (mediaPlayerContentType_ == kTrailer) infoBarBottomView_->setHelperViewEnabled(false, KLHelperViewTypeBookmark);
}

void KLMoviePlayerViewController::mediaPlayerManagerDidFail() {
  if (showingAd_) return;
  p_endRestart();
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
  Util::hideLoader();
  showPlaybackErrorWithMsg(std::nullopt);
  invalidateInfoBarTimer();
}

void KLMoviePlayerViewController::mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) {
  if (showingAd_) return;
  mediaPlayerManagerDidFail();
  showPlaybackErrorWithMsg(message);
}

void KLMoviePlayerViewController::mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) {
  isScrubbing_ = false;
  if (showingAd_) return;
  if (status == 1) {
    restartPlaying_ = restartingAt_.has_value();
    statisticsEvent()->startTiming();
    infoBarBottomView_->setHelperViewEnabled(true, KLHelperViewTypePlayPause);
    infoBarBottomView_->setHelperViewAction(KLHelperViewActionPause, KLHelperViewTypePlayPause);
    if (isPlayerInForeground_) Util::hideLoader();
    infoBarMode_ = 0;
    initInfoBarTimer();
  } else if (status == 3) {
    // Ready, but paused while it loaded: the button offers play.
    infoBarBottomView_->setHelperViewEnabled(true, KLHelperViewTypePlayPause);
    infoBarBottomView_->setHelperViewAction(KLHelperViewActionPlay, KLHelperViewTypePlayPause);
    if (isPlayerInForeground_) Util::hideLoader();
  } else if (status == 5) {
    p_endRestart();
    playbackDidReachEnd();
  }
}

void KLMoviePlayerViewController::mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const Any&,
                                                                     std::uint64_t) {
  // During a break nothing the player says is the film's.
  if (showingAd_ || state != KLPlayerStateMoviePlayback || isScrubbing_) return;
  if (restartingAt_) {
    // An item still loading reports its start, not the film's position.
    const bool there = std::isfinite(progress) && progress + 1 >= *restartingAt_;
    if (!there && !(restartPlaying_ && ++restartReportsIgnored_ > 5)) return;
    p_endRestart();
  }
  infoBarBottomView_->updateProgress(progress, KLInfoBarProgressTypeMovie);
  // The bar hands the position on to the breaks (once: a second tick of
  // the same report could start a second break over the first).
  if (std::isfinite(progress)) currentMovieProgress_ = static_cast<std::int64_t>(std::trunc(progress));
}

void KLMoviePlayerViewController::bottomBarViewDidChangeProgressWithoutTracking(double seconds) {
  if (showingAd_ || seconds == 0 || !advertisingModule_) return;
  advertisingModule_->progressTickWithProgress(seconds);
}

void KLMoviePlayerViewController::bottomBarViewDidPerformAction(std::uint64_t action, const Any& value) {
  KLBasePlayerViewController::bottomBarViewDidPerformAction(action, value);
  switch (action) {
    case KLBottomBarViewActionPlay:
      if (endedAndStopped_) {
        // After the end the player holds nothing: play starts over.
        loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
      } else if (infoBarBottomView_->getCurrentHandleProgress() >= 1) {
        p_endRestart();
        mediaPlayerManager_->jumpToTime(0, 1);
      } else {
        mediaPlayerManager_->resume();
        infoBarMode_ = 0;
        initInfoBarTimer();
        deleteAutoBookmark();
      }
      break;
    case KLBottomBarViewActionPause:
      mediaPlayerManager_->pause();
      invalidateInfoBarTimer();
      if (mediaPlayerContentType_ != kTrailer) setAutoBookmarkInBackground(false);
      break;
    case KLBottomBarViewActionSeekStarted:
      isScrubbing_ = true;
      invalidateInfoBarTimer();
      updatePlaybackButtonStateAction(0, false);
      break;
    case KLBottomBarViewActionSeekEnded:
      Util::showLoaderBlocking(false, false);
      if (endedAndStopped_) {
        p_play(value.doubleValue(), std::nullopt, std::nullopt);
      } else {
        p_endRestart();
        mediaPlayerManager_->jumpToTime(value.doubleValue(), 1);
      }
      updatePlaybackButtonStateAction(KLHelperViewActionPause, true);
      break;
    case KLBottomBarViewActionSeekToEnd:
    case KLBottomBarViewActionMovieEnded:
      playbackDidReachEnd();
      break;
    case KLBottomBarViewActionTitleLongPressed:
      showOptions(nullptr);
      break;
    case KLBottomBarViewActionAddBookmark: {
      const std::string key = p_currentMediaId();
      // While the film comes back, the bar's handle is where it comes back to.
      addBookmarkType(2, key, restartingAt_ ? std::trunc(*restartingAt_) : value.doubleValue(), false);
      if (mediaPlayerContentType_ == kRecording) {
        p_sendStatisticsEvent(KLProgramRecordingBookmarkCreatedStatisticsEvent::initWithProgramUid(key, 8));
      } else {
        p_sendStatisticsEvent(KLVODBookmarkCreatedStatisticsEvent::initWithMediaUid(key, 7));
      }
      break;
    }
    case KLBottomBarViewActionBookmarkSelected:
      playBookmarkWithId(value);
      break;
    case KLBottomBarViewActionBookmarkLongPressed:
      deleteBookmarkWithId(value, false);
      break;
    case KLBottomBarViewActionSubtitles:
      showSubtitlesAndAudioListViewForContentId(contentId_);
      break;
    default:
      break;
  }
}

// ---- advertising breaks

void KLMoviePlayerViewController::p_initAdvertising() {
  advertisingModule_ = AdvertisingModule::make();
  advertisingModule_->setDelegate(selfAs<AdvertisingModuleDelegate>());
  // The content media id as it is: a recording (no content) asks for none.
  const std::string id = content_ && mediaPlayerContentType_ != kRecording ? p_contentKey().value_or("") : std::string();
  std::weak_ptr<AdvertisingModule> module = advertisingModule_;
  advertisingModule_->prepareForContentId(id, [module](bool success, platform::base::ErrorPtr error) {
    if (success) {
      if (auto m = module.lock()) m->startAdvertising();
    } else {
      platform::base::SystemLog::write(platform::base::format("Cound not start advertising. Error: %@",
                                                              error ? error->localizedDescription() : std::string()));
    }
  });
}

void KLMoviePlayerViewController::presentWithAd(const std::shared_ptr<Ad>& ad, double offset) {
  adStarted_ = offset;
  const std::string url = ad ? ad->mediaResourceUrl() : std::string();
  if (url.empty()) {
    KLLog(2, "Could now show Ad with broken URL: %@", url);
    didFinishPresentingAds();
    return;
  }
  // The ad plays in the advertising screen's own player only: the film's
  // stops here and resumes from the break afterwards.
  showingAd_ = true;
  if (mediaPlayerManager_) {
    mediaPlayerManager_->stop();
    // The film comes back from the break on a new item, never on this
    // one: let go of it, or its paused engine reads on ahead and slows the
    // ad's start.
    mediaPlayerManager_->releaseStream();
  }
  invalidateInfoBarTimer();
  showAdvertisingViewWithAd(Any::object(ad), view(), selfAs<KOLAdvertisingViewControllerDelegate>());
}

void KLMoviePlayerViewController::p_takeBackBreakResumePoint() {
  const auto key = mediaPlayerContentType_ == kTrailer ? std::nullopt : p_contentKey();
  if (!key) return;
  // Behind the write made as the ad covered the film (the same queue).
  KLBookmarkManager::queueForContentUid(*key)->async([key = *key] {
    PendingResumePoints::forget(key);
    for (const auto& b : KLBookmarkManager::getBookmarksForContentId(key, nullptr).value_or(Bookmarks())) {
      if (b && b->type() == 1) KLBookmarkManager::deleteBookmarkWithUid(key, b->offset(), 1, nullptr);
    }
  });
}

void KLMoviePlayerViewController::didFinishPresentingAds() {
  // The film goes on: the resume point kept for a player gone during the
  // ad is not one any more (left behind, the next opening took it over the
  // point of a later leave).
  if (showingAd_) p_takeBackBreakResumePoint();
  showingAd_ = false;
  if (advertisingModule_) advertisingModule_->breakEnded();
  Util::showLoaderBlocking(false, false);
  platform::base::SystemLog::write(platform::base::format("Did finish watching Ads. Will continue with progress: %f", adStarted_));
  if (!mediaPlayerManager_) return;
  // The film's address may be asked for again: until it plays there, the
  // film is at the break (a bookmark made meanwhile marks the break).
  p_restartAt(adStarted_);
  if (content_) {
    mediaPlayerManager_->playWithContent(content_, mediaPlayerContentType_, adStarted_);
  } else if (!contentId_.isNull()) {
    mediaPlayerManager_->playWithContentId(contentId_, mediaPlayerContentType_, mediaPlayerManager_->audioLanguage(),
                                           mediaPlayerManager_->subtitleLanguage(), adStarted_);
  }
}

// ---- options, watch actions, sharing, casting

void KLMoviePlayerViewController::showOptions(const View* sender) {
  KLBasePlayerViewController::showOptions(sender);
  const std::uint64_t type = mediaPlayerContentType_ == kRecording ? 3 : (mediaPlayerContentType_ == 3 ? 1 : 2);
  auto delegate = selfAs<KLContentOptionsViewControllerDelegate>();
  if (content_) {
    showOptionsViewForContent(Any::object(content_), type, delegate, {}, currentMovieProgress_ > 0);
  } else {
    showOptionsViewForContentId(contentId_, contentUid_ ? Any(*contentUid_) : Any(), type, delegate);
  }
}

bool KLMoviePlayerViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  if (action == KLContentOptionsViewControllerDelegate::Action::watchWithRecordingUid) return true;
  return KLBasePlayerViewController::respondsToAction(action);
}

void KLMoviePlayerViewController::contentOptionActionWatchWithMovieId(const Any& movieId) {
  if (!contentId_.isNull() && contentId_.stringValue() == movieId.stringValue() && mediaPlayerContentType_ == kFilm) return;
  if (content_ && p_contentKey() == std::optional<std::string>(movieId.stringValue()) && mediaPlayerContentType_ == kFilm) {
    return;
  }
  // What played so far is reported as itself; the new content gets its own event.
  p_endWatching();
  mediaPlayerManager_->stop();
  // Another film: played by its own id, not the record of the one before.
  if (!content_ || p_contentKey() != std::optional<std::string>(movieId.stringValue())) content_.reset();
  contentId_ = movieId;
  mediaPlayerContentType_ = kFilm;
  loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
}

void KLMoviePlayerViewController::contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {
  if (!contentId_.isNull() && contentId_.stringValue() == movieId.stringValue() && mediaPlayerContentType_ == kTrailer) {
    return;
  }
  // What played so far is reported as itself; the new content gets its own event.
  p_endWatching();
  mediaPlayerManager_->stop();
  if (!content_ || p_contentKey() != std::optional<std::string>(movieId.stringValue())) content_.reset();
  contentId_ = movieId;
  mediaPlayerContentType_ = kTrailer;
  loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
}

void KLMoviePlayerViewController::contentOptionActionWatchWithContent(const Any& content, const Dictionary& userData) {
  auto record = filmRecordOf(content);
  if (!record) return;
  if (content_ && content_->isEqual(*record) && mediaPlayerContentType_ == kFilm) return;
  // What played so far is reported as itself; the new content gets its own event.
  p_endWatching();
  mediaPlayerManager_->stop();
  content_ = record;
  contentId_ = Any();
  mediaPlayerContentType_ = kFilm;
  userData_ = userData;
  if (auto key = p_contentKey()) {
    loadBookmarksForContentId(*key, true);
  } else {
    loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
  }
}

void KLMoviePlayerViewController::contentOptionActionWatchTrailerWithContent(const Any& content) {
  auto record = filmRecordOf(content);
  if (!record) return;
  // What played so far is reported as itself; the new content gets its own event.
  p_endWatching();
  mediaPlayerManager_->stop();
  content_ = record;
  contentId_ = Any();
  mediaPlayerContentType_ = kTrailer;
  loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
}

void KLMoviePlayerViewController::contentOptionActionWatchWithRecordingUid(const Any& recordingUid) {
  const std::string uid = recordingUid.stringValue();
  if (contentUid_ == uid && mediaPlayerContentType_ == kRecording) return;
  // What played so far is reported as itself; the new content gets its own event.
  p_endWatching();
  mediaPlayerManager_->stop();
  contentUid_ = uid;
  content_.reset();
  contentId_ = Any();
  mediaPlayerContentType_ = kRecording;
  loadMovieAndPlayFromOffset(0, std::nullopt, std::nullopt);
}

std::vector<Any> KLMoviePlayerViewController::p_shareItemsForVOD() const {
  if (!content_) return {};
  return {Any::object(VodViewModel::initWithContent(content_))};
}

std::optional<std::vector<Any>> KLMoviePlayerViewController::p_shareItemsForRecording(
    const std::optional<std::string>& recordingUid) {
  auto recording = recordingUid ? KLRecordingManager::getRecordingById(*recordingUid, nullptr) : nullptr;
  if (!recording || recording->type() == 2 || recording->type() == 0) return std::nullopt;
  auto program = KLEpgManager::getProgramById(recording->programId(), nullptr);
  if (!program) return std::nullopt;
  return std::vector<Any>{Any::object(ProgramViewModel::initWithProgram(program))};
}

void KLMoviePlayerViewController::showShareView(const std::shared_ptr<View>& sender) {
  if (mediaPlayerContentType_ != kRecording) {
    const auto items = p_shareItemsForVOD();
    if (!items.empty()) KLBasePlayerViewController::showShareView(sender, items);
    return;
  }
  const auto uid = contentUid_;
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  dispatch::global()->async([weak, uid, sender] {
    auto items = p_shareItemsForRecording(uid);
    dispatch::main()->async([weak, sender, items = std::move(items)] {
      auto s = weak.lock();
      // Nothing to share: no empty sheet.
      if (s && items) s->KLBasePlayerViewController::showShareView(sender, *items);
    });
  });
}

void KLMoviePlayerViewController::showFlingView() {
  auto variant = content_ ? selectedVariant(*content_) : nullptr;
  std::weak_ptr<KLMoviePlayerViewController> weak = selfMovie();
  dispatch::global()->async([weak, variant] {
    const std::uint64_t status = variant ? KOLSdk::sharedInstance().store()->syncPurchaseStatusForContentMedia(*variant) : 0;
    dispatch::main()->async([weak, status] {
      auto s = weak.lock();
      if (!s) return;
      if (status == 1 || status == 2) {
        s->KLBasePlayerViewController::showFlingView();
      } else {
        s->showErrorAlert(movieText("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT"));
      }
    });
  });
}

std::shared_ptr<KLFlingData> KLMoviePlayerViewController::getFlingData() {
  auto data = std::make_shared<KLFlingData>();
  data->contentId = contentId_;
  if (content_) {
    if (auto variant = selectedVariant(*content_)) {
      const auto id = variant->contentMediaId();
      char* end = nullptr;
      const long long number = id ? std::strtoll(id->c_str(), &end, 10) : 0;
      // A media id that is not a number leaves the player's own content id.
      if (id && end && *end == '\0' && !id->empty()) data->contentId = Any(static_cast<std::int64_t>(number));
      for (const auto& resource : variant->mediaResources()) {
        if (resource && resource->isMobileMedia()) {
          data->contentSourceUrl = resource->src();
          break;
        }
      }
    }
    data->title = content_->title();
    data->flingDataDescription = content_->contentDescription();
    data->contentImageUrl = content_->poster();
  }
  data->contentType = mediaPlayerContentType_;
  data->seekPosition = currentMovieProgress_;
  KLLogger::logInfo("\n%@\n\n", data->description());
  return data;
}

// ---- statistics

std::shared_ptr<KLStatisticsEvent> KLMoviePlayerViewController::statisticsEvent() {
  if (statisticsEvent_) return statisticsEvent_;
  const auto media = p_currentMediaUid();
  if (mediaPlayerContentType_ == kTrailer) {
    statisticsEvent_ = KLVODTrailerWatchedStatisticsEvent::initWithMediaUid(media, 14);
  } else if (mediaPlayerContentType_ == kRecording) {
    statisticsEvent_ = KLRecordingWatchedStatisticsEvent::initWithProgramUid(media, 3);
  } else {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    statisticsEvent_ = KLVODWatchedStatisticsEvent::initWithInfoUid(content_ ? content_->contentInfoId() : std::nullopt,
                                                                    media, user ? user->id().intValue() : 0, 2);
  }
  return statisticsEvent_;
}

void KLMoviePlayerViewController::p_sendStatisticsEvent(const std::shared_ptr<KLStatisticsEvent>& event) {
  KLStatisticsManager::sharedInstance().sendEvent(event);
}

}  // namespace lumidor
