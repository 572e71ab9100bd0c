#include "playback/KLMediaPlayerManager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLanguage.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KOLContentMedia.h"
#include "store/KLMovieManager.h"
#include "core/Console.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/foundation/TextICU.h"
#include "platform/net/NetworkReachability.h"
#include "platform/net/URL.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"
#include "playback/KLNativeMediaPlayer.h"
#include "store/KLPurchaseManager.h"
#include "store/DetailsText.h"
#include "store/KOLStore.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLSubscription.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using ManagerOp = KLMediaPlayerManagerDelegate::Operation;
namespace dispatch = platform::dispatch;

namespace {

// The player state a play request of that content type starts in; nothing
// for a mosaic, which keeps the state it had.
std::optional<std::uint64_t> requestedPlayerState(std::uint64_t contentType) {
  switch (contentType) {
    case KLPlayerContentTypeLive: return KLPlayerStateLiveStreaming;
    case KLPlayerContentTypeCatchup: return KLPlayerStateTimeshiftedStreaming;
    case KLPlayerContentTypeRecording:
    case KLPlayerContentTypeMovie:
    case KLPlayerContentTypeTrailer: return KLPlayerStateMoviePlayback;
    default: return std::nullopt;
  }
}


platform::base::Date playerNow() { return platform::base::Clock::currentDate(); }

std::string playerText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The app's own text of the key (its string table in the preferred
// localisation, never the downloaded texts); "" when it has none.
std::string playerOwnText(const std::string& key) {
  std::string text = details::appOwnText(key);
  return text == key ? std::string() : text;
}

// The address with line breaks trimmed from both ends.
std::string playerTrimmedLines(std::string text) {
  auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  while (!text.empty() && isBreak(text.front())) text.erase(text.begin());
  while (!text.empty() && isBreak(text.back())) text.pop_back();
  return text;
}

// "yyyy-MM-dd'T'HH:mm:ss" in UTC, digits as written everywhere (the POSIX form).
std::string playerUtcStamp(platform::base::Date date) {
  const std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  return buffer;
}

void playerReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The texts of a list value (a record's genres, a media's audios).
std::vector<std::string> analyticsTexts(const Any& list) {
  std::vector<std::string> texts;
  if (const auto* array = list.getArray()) {
    for (const auto& value : *array)
      if (!value.isNull()) texts.push_back(value.stringValue());
  }
  return texts;
}

// The analytics data of one preparation (built off the main thread).
// `checkedOnAir` is the channel's programme its rights check found, if any.
Dictionary buildAnalyticsData(std::uint64_t contentType, const Any& contentId, const std::string& contentUid,
                              const std::shared_ptr<KOLContent>& content,
                              const std::shared_ptr<KLProgram>& checkedOnAir) {
  Dictionary data;
  if (auto user = KLUserManager::sharedInstance().getCurrentUser(); user && !user->id().isNull()) {
    data.set("subscriberId", user->id().stringValue());
  }
  // The entries of a row in order; the first missing value ends it.
  auto row = [&data](std::initializer_list<std::pair<const char*, std::optional<std::string>>> entries) {
    for (const auto& [key, value] : entries) {
      if (!value) return;
      data.set(key, *value);
    }
  };
  auto genres = [](const std::shared_ptr<KLProgram>& p) -> std::optional<std::string> {
    if (!p) return std::nullopt;
    return KLMediaPlayerManager::sortAndJoinArray(p->genres());
  };
  if (contentType == KLPlayerContentTypeLive) {
    auto channel = KLChannelManager::getChannelById(contentId, nullptr);
    if (!channel) return data;
    // The programme checked is the one a look-up answers while it is on air.
    const Date now = platform::base::Clock::currentDate();
    const bool checkedStillOnAir = checkedOnAir && checkedOnAir->channelId().intValue() == contentId.intValue() &&
                                   checkedOnAir->startDate() <= now && checkedOnAir->endDate() > now;
    auto program = checkedStillOnAir ? checkedOnAir : KLEpgManager::getCurrentProgramForChannelId(contentId);
    row({{"assetID", channel->uid()}, {"assetName", channel->name()},
         {"videoID", program ? std::optional(program->title()) : std::nullopt}, {"mm_genre", genres(program)},
         {"mm_language", std::string()}, {"mm_content_type", std::string("live")}});
  } else if (contentType == KLPlayerContentTypeCatchup) {
    auto program = KLEpgManager::getProgramById(contentId, nullptr);
    auto channel = program ? KLChannelManager::getChannelById(program->channelId(), nullptr) : nullptr;
    row({{"assetID", contentId.stringValue()}, {"assetName", channel ? channel->name() : std::nullopt},
         {"videoID", program ? std::optional(program->title()) : std::nullopt}, {"mm_genre", genres(program)},
         {"mm_language", std::string()}, {"mm_content_type", std::string("catchup")}});
  } else if (contentType == KLPlayerContentTypeRecording) {
    // A recording is played by its uid; no content record comes with it.
    row({{"assetID", contentUid}, {"assetName", std::string()}, {"videoID", std::string()}, {"mm_genre", std::string()},
         {"mm_language", std::string()}, {"mm_content_type", std::string("pvr")}});
  } else if (contentType == KLPlayerContentTypeMovie) {
    // The film's content info: from its record, or (opened by its id) from
    // the film looked up by that id.
    std::optional<std::string> contentInfoId = content ? content->contentInfoId() : std::nullopt;
    std::optional<std::string> title = content ? content->title() : std::nullopt;
    if (!content && !contentId.isNull()) {
      if (auto byId = KLMovieManager::getMovieById(contentId.stringValue(), nullptr)) {
        contentInfoId = byId->contentInfoId();
        title = byId->title();
      }
    }
    auto film = contentInfoId ? KLMovieManager::getMovieByContentId(*contentInfoId, nullptr) : nullptr;
    if (film) {
      const Any audios = film->contentMedia() ? film->contentMedia()->audios() : Any();
      row({{"assetID", contentInfoId}, {"assetName", film->title()}, {"videoID", film->title()},
           {"mm_genre", KLMediaPlayerManager::sortAndJoinArray(analyticsTexts(film->genres()))},
           {"mm_language", KLMediaPlayerManager::sortAndJoinArray(analyticsTexts(audios))},
           {"mm_content_type", std::string("movie")}});
    } else {
      row({{"assetID", contentInfoId}, {"assetName", title}, {"videoID", title}, {"mm_genre", std::string()},
           {"mm_language", std::string()}, {"mm_content_type", std::string("movie")}});
    }
  }
  return data;
}

}  // namespace

// ---- making

std::shared_ptr<KLMediaPlayerManager> KLMediaPlayerManager::make() {
  auto manager = std::shared_ptr<KLMediaPlayerManager>(new KLMediaPlayerManager());
  manager->registerObservers();
  return manager;
}

KLMediaPlayerManager::KLMediaPlayerManager() {
  auto& configuration = KLConfigurationManager::sharedInstance();
  playerType_ = playerTypeFromString(configuration.DEFAULT_MEDIA_PLAYER());
  KLMediaResourceManager::sharedInstance().setProtocolWeights(protocolsForPlayer(playerType_));
  liveResumeWindow_ = static_cast<long>(configuration.CONTENT_RECORDING_EARLY_AVAILABILITY_DELAY());
  lastKnownInternetStatus_ = platform::net::NetworkReachability::shared().currentReachabilityStatus();
  resetInternetStatusWith(lastKnownInternetStatus_);
}

KLMediaPlayerManager::~KLMediaPlayerManager() { p_unregisterObservers(); }

void KLMediaPlayerManager::registerObservers() {
  if (observing_ || destroyed_) return;
  std::weak_ptr<KLMediaPlayerManager> weak = weak_from_this();
  KLEventManager::listenForEvent(KLEventApplicationDidBecomeActive, this, [weak](const Notification&) {
    if (auto self = weak.lock()) self->applicationDidResume();
  });
  KLEventManager::listenForEvent(KLEventApplicationWillResignActive, this, [weak](const Notification&) {
    if (auto self = weak.lock()) self->applicationWillGoToSleep();
  });
  // The monitor posts on the thread that evaluated reachability: the
  // reaction belongs on the main queue.
  reachabilityToken_ = platform::foundation::NotificationCenter::defaultCenter().addObserver(
      this, platform::net::kNetworkReachabilityChangedNotification, nullptr, [weak](const Notification&) {
        dispatch::main()->async([weak] {
          if (auto self = weak.lock()) self->networkChanged();
        });
      });
  observing_ = true;
}

void KLMediaPlayerManager::p_beginRequest() {
  // A screen stops its manager when a channel is refused or fails; the next
  // channel it plays still pauses in the background and re-signs on a
  // change of network.
  registerObservers();
  preparing_ = true;
  seekWhenPrepared_.reset();
  resigning_ = false;
  checkedOnAir_.reset();
}

void KLMediaPlayerManager::p_unregisterObservers() {
  if (!observing_) return;
  observing_ = false;
  KLEventManager::removeListener(this);
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(reachabilityToken_);
}

std::vector<std::string> KLMediaPlayerManager::protocolsForPlayer(std::uint64_t playerType) {
  if (playerType == 1) return {"hls", "http,hls", "hls,http", "mp4"};
  return {"hls", "mp4"};
}

std::uint64_t KLMediaPlayerManager::playerTypeFromString(const std::string& text) {
  if (text == "PlayerTypeNative") return 1;
  if (text == "PlayerTypeOther") return 2;
  return 0;
}

std::string KLMediaPlayerManager::sortAndJoinArray(const std::vector<std::string>& texts) {
  std::vector<std::string> sorted = texts;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return platform::foundation::localizedCaseInsensitiveCompare(a, b) < 0;
  });
  std::string joined;
  for (std::size_t i = 0; i < sorted.size(); ++i) joined += (i ? "_" : "") + sorted[i];
  return joined;
}

std::string KLMediaPlayerManager::p_errorMessageForPurchaseStatus(std::uint64_t status) {
  if (status == 3) return playerText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE");
  if (status == 4) return playerText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_UNAVAILABLE");
  return playerText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_UNKNOWN");
}

KLMediaPlayerManager::MediaResources KLMediaPlayerManager::correctedCatchupResources(const MediaResources& resources,
                                                                                     const KLRecordingInfo& recording) {
  MediaResources corrected;
  const double startDelta = recording.startDelta();
  const double endDelta = recording.endDelta();
  for (const auto& resource : resources) {
    if (!resource) continue;
    auto copy = resource->copy();
    std::string src = copy->originSrc();
    if (startDelta != 0 && recording.startDate()) {
      playerReplaceAll(src, "begin=" + playerUtcStamp(*recording.startDate()),
                 "begin=" + playerUtcStamp(recording.startDate()->dateByAddingTimeInterval(startDelta)));
    }
    if (endDelta != 0 && recording.endDate()) {
      playerReplaceAll(src, "end=" + playerUtcStamp(*recording.endDate()),
                 "end=" + playerUtcStamp(recording.endDate()->dateByAddingTimeInterval(endDelta)));
    }
    copy->setSrc(src);
    // The window runs from start + startDelta to end + endDelta.
    copy->setDuration(resource->duration().doubleValue() + endDelta - startDelta);
    corrected.push_back(std::move(copy));
  }
  return corrected;
}

// ---- delegates

void KLMediaPlayerManager::addDelegate(const DelegatePtr& delegate) {
  if (!delegate) return;
  for (const auto& d : delegates_) {
    if (d.lock() == delegate) return;
  }
  delegates_.push_back(delegate);
}

void KLMediaPlayerManager::removeDelegate(const KLMediaPlayerManagerDelegate* delegate) {
  std::erase_if(delegates_, [delegate](const std::weak_ptr<KLMediaPlayerManagerDelegate>& d) {
    auto strong = d.lock();
    return !strong || strong.get() == delegate;
  });
}

void KLMediaPlayerManager::notifyDelegates(ManagerOp operation, const std::function<void(KLMediaPlayerManagerDelegate&)>& block) {
  // A copy: a delegate may add or remove delegates while it is told.
  const auto delegates = delegates_;
  for (const auto& weak : delegates) {
    auto delegate = weak.lock();
    if (!delegate) continue;
    const bool stillRegistered = std::any_of(delegates_.begin(), delegates_.end(),
                                             [&delegate](const auto& d) { return d.lock() == delegate; });
    if (stillRegistered && delegate->respondsTo(operation)) block(*delegate);
  }
}

void KLMediaPlayerManager::reportStatus(std::uint64_t status) {
  notifyDelegates(ManagerOp::onPlayerStatusChange,
                  [status](KLMediaPlayerManagerDelegate& d) { d.mediaPlayerManagerOnPlayerStatusChange(status); });
}

// ---- rights

bool KLMediaPlayerManager::p_isContentInUserSubscription(const Any& contentId, std::uint64_t, std::string* errorMessage) {
  // Runs on a worker: the store's answers may wait for the middleware.
  const auto store = KOLSdk::sharedInstance().store();
  if (!store) return false;
  bool included = false;
  std::vector<std::string> titles;
  for (const auto& product : store->productsForChannelId(contentId.intValue())) {
    if (!product) continue;
    included = store->isProductInUserSubscription(*product);
    if (included) break;
    if (auto subscriptions = store->productInSubscriptions(*product)) {
      for (const auto& subscription : *subscriptions) {
        if (subscription) titles.push_back(subscription->title().value_or(""));
      }
    }
  }
  if (!titles.empty() && errorMessage) {
    std::string joined;
    for (const auto& title : titles) joined += (joined.empty() ? "" : ",") + title;
    *errorMessage = platform::base::format("%@\n\n",
                                           platform::base::format(playerOwnText("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_LONG"), joined));
  }
  return included;
}

std::optional<std::string> KLMediaPlayerManager::p_rightsRefusal(const Any& contentId, std::uint64_t contentType,
                                                                  std::shared_ptr<KLProgram>* onAir) {
  if (contentType == KLPlayerContentTypeLive) {
    std::string message;
    if (!p_isContentInUserSubscription(contentId, contentType, &message)) {
      // No subscription sells the channel at all: still say why, not an empty screen.
      return message.empty() ? playerText("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_SHORT") : message;
    }
    auto program = KLEpgManager::getCurrentProgramForChannelId(contentId);
    if (program && program->barred()) return playerText("RAZIV_PROGRAM_BARRED_NOTIFICATION_TEXT");
    if (onAir) *onAir = std::move(program);
  }
  auto allowed = [](std::uint64_t status) {
    return status == KLPurchaseManager::PurchaseStatusFree || status == KLPurchaseManager::PurchaseStatusPurchased;
  };
  const auto status = KLPurchaseManager::sharedInstance().purchaseStatusForContentId(contentId.stringValue());
  if (allowed(status)) return std::nullopt;
  // A product may sell the film itself (its content info) rather than its
  // versions: a film opened by its id is bought then too.
  if (contentType == KLPlayerContentTypeMovie) {
    if (auto film = KLMovieManager::getMovieById(contentId.stringValue(), nullptr); film && film->contentInfoId()) {
      if (allowed(KLPurchaseManager::sharedInstance().purchaseStatusForContentId(*film->contentInfoId()))) return std::nullopt;
    }
  }
  return p_errorMessageForPurchaseStatus(status);
}

// ---- requests

void KLMediaPlayerManager::playWithContentId(const Any& contentId, std::uint64_t contentType,
                                             const std::string& audioLanguage, const std::string& subtitleLanguage) {
  playWithContentId(contentId, contentType, audioLanguage, subtitleLanguage, 0);
}

void KLMediaPlayerManager::playWithContentId(const Any& contentId, std::uint64_t contentType,
                                             const std::string& audioLanguage, const std::string& subtitleLanguage,
                                             double startPosition) {
  KLLogger::logDebug(
      "\n\n===== PlayerManager - Play with contentId =====\n\nContenId: %@\nContentType: %lu\nStartPosition: %f\n\n",
      contentId, static_cast<unsigned long>(contentType), startPosition);
  if (destroyed_) return;
  contentId_ = contentId;
  content_.reset();  // played by its id: no record, not the one played before
  contentType_ = contentType;
  p_beginRequest();
  const std::uint64_t generation = ++requestGeneration_;
  // A film's rights are its own products' (the purchase status); the
  // channel checks apply to channels only.
  const bool checked = contentType == KLPlayerContentTypeLive || contentType == KLPlayerContentTypeMovie;
  // The request's state is the manager's at once; one whose rights are
  // checked takes it once they pass (a refusal changes no state).
  if (!checked) {
    if (const auto state = requestedPlayerState(contentType)) playerState_ = *state;
  }
  // The manager's player and its view live on the main thread: a worker's
  // hold on it is let go there too.
  dispatch::MainHeld<KLMediaPlayerManager> self(shared_from_this());
  // Rights, resources and the catch-up window may all wait for the
  // network: off the main thread, the answer back on the main queue.
  dispatch::global()->async([self, generation, contentId, contentType, checked, audioLanguage, subtitleLanguage,
                             startPosition] {
    std::optional<std::string> refusal;
    std::optional<MediaResources> resources;
    if (checked) {
      std::shared_ptr<KLProgram> onAir;
      refusal = p_rightsRefusal(contentId, contentType, &onAir);
      if (!refusal) {
        // Set on the main queue before the resources are fetched: queued
        // ahead of their answer, and dropped with a request replaced.
        std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
        dispatch::main()->async([weak, generation, contentType, onAir = std::move(onAir)]() mutable {
          auto manager = weak.lock();
          if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
          if (const auto state = requestedPlayerState(contentType)) manager->playerState_ = *state;
          manager->checkedOnAir_ = std::move(onAir);
        });
      }
    }
    if (!refusal) {
      resources = KLMediaResourceManager::sharedInstance().getMediaResourcesForContentType(contentType, contentId, nullptr);
      // The catch-up correction belongs to catch-up only: any other id is no programme's.
      if (resources && contentType == KLPlayerContentTypeCatchup) {
        auto recording = KLRecordingManager::getTimeshiftRecordingInfoForProgramId(contentId);
        if (recording && recording->type() == 3) resources = correctedCatchupResources(*resources, *recording);
      }
    }
    std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
    dispatch::main()->async([weak, generation, refusal, resources, audioLanguage, subtitleLanguage,
                             startPosition] {
      auto manager = weak.lock();
      if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
      if (refusal) {
        manager->preparing_ = false;
        const std::string message = *refusal;
        manager->notifyDelegates(ManagerOp::didFailWithErrorMessage, [&message](KLMediaPlayerManagerDelegate& d) {
          d.mediaPlayerManagerDidFailWithErrorMessage(message);
        });
        return;
      }
      if (!manager->p_takeResources(resources, startPosition)) return;
      if (manager->audioLanguage_.empty()) manager->audioLanguage_ = audioLanguage;
      if (manager->subtitleLanguage_.empty()) manager->subtitleLanguage_ = subtitleLanguage;
      manager->preparePlayerWithCurrentResource(false);
    });
  });
}

void KLMediaPlayerManager::playWithContentUid(const std::string& contentUid, std::uint64_t contentType,
                                              const std::string& audioLanguage, const std::string& subtitleLanguage,
                                              double startPosition) {
  if (destroyed_) return;
  contentUid_ = contentUid;
  contentType_ = contentType;
  if (contentType != KLPlayerContentTypeRecording) return;
  playerState_ = KLPlayerStateMoviePlayback;
  p_beginRequest();
  const std::uint64_t generation = ++requestGeneration_;
  dispatch::MainHeld<KLMediaPlayerManager> self(shared_from_this());
  dispatch::global()->async([self, generation, contentUid, contentType, audioLanguage, subtitleLanguage, startPosition] {
    auto resources = KLMediaResourceManager::sharedInstance().getMediaResourcesForContentTypeAndContentUid(
        contentType, contentUid, nullptr);
    std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
    dispatch::main()->async([weak, generation, resources, audioLanguage, subtitleLanguage, startPosition] {
      auto manager = weak.lock();
      if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
      if (!manager->p_takeResources(resources, startPosition)) return;
      manager->audioLanguage_ = audioLanguage;
      manager->subtitleLanguage_ = subtitleLanguage;
      manager->preparePlayerWithCurrentResource(false);
    });
  });
}

namespace {

// The player walks and signs its own resource records; a content's
// resources of the store's kinds are copied into one.
std::shared_ptr<KLMediaResource> playableResource(const std::shared_ptr<KLMediaResourceProtocol>& resource) {
  if (!resource) return nullptr;
  if (auto own = std::dynamic_pointer_cast<KLMediaResource>(resource)) return own;
  platform::base::Dictionary d;
  d.set("src", resource->originSrc().empty() ? resource->src() : resource->originSrc());
  d.set("protocolStack", std::string(resource->isHls() ? "hls" : ""));
  d.set("profiles", std::string(resource->isMobileMedia() ? "mobile-device" : ""));
  d.set("signOauth", resource->needsTokenization());
  d.set("offset", resource->offset());
  auto copy = KLMediaResource::initWithDictionary(Any(d), nullptr);
  if (copy) copy->setDuration(resource->duration());
  return copy;
}

}  // namespace

void KLMediaPlayerManager::playWithContent(const std::shared_ptr<KOLContent>& content, std::uint64_t contentType,
                                           double startPosition, const std::string& audioLanguage,
                                           const std::string& subtitleLanguage) {
  KLLogger::logDebug("PlayerManager - Play with KLContent");
  if (destroyed_) return;
  content_ = content;
  contentType_ = contentType;
  playerState_ = KLPlayerStateMoviePlayback;
  p_beginRequest();
  ++requestGeneration_;
  std::vector<KLMediaResourcePtr> raw;
  if (content) {
    const auto items = content->variants();
    if (contentType == KLPlayerContentTypeTrailer) {
      // The trailer of the first variant that has one: a film whose first
      // variant carries none has its trailer on a later one.
      for (const auto& item : items) {
        if (!item) continue;
        raw = item->promoResources();
        if (!raw.empty()) break;
      }
    } else {
      const auto index = content->selectedContentMediaIdx().intValue();
      if (index >= 0 && static_cast<std::size_t>(index) < items.size() && items[index]) raw = items[index]->mediaResources();
    }
  }
  MediaResources resources;
  for (const auto& resource : raw) {
    if (auto playable = playableResource(resource)) resources.push_back(playable);
  }
  if (!p_takeResources(resources, startPosition)) return;
  if (!audioLanguage.empty()) audioLanguage_ = audioLanguage;
  if (!subtitleLanguage.empty()) subtitleLanguage_ = subtitleLanguage;
  preparePlayerWithCurrentResource(false);
}

void KLMediaPlayerManager::playURL(const std::string& url) {
  if (destroyed_) return;
  p_beginRequest();
  ++requestGeneration_;
  currentPlayerResource_ = url;
  pausedPlaybackTime_ = -1;
  playerState_ = KLPlayerStateMoviePlayback;
  preparePlayerWithCurrentResource(true);
}

// ---- preparation

bool KLMediaPlayerManager::p_takeResources(const std::optional<MediaResources>& resources, double startPosition) {
  // Nothing of what played before belongs to this content: with no
  // resource of its own (none this device can play among them) it fails,
  // rather than play the last content's still valid signed address.
  currentMediaResource_.reset();
  currentPlayerResource_.clear();
  if (!resources || resources->empty()) {
    preparing_ = false;
    KLLog(3, "Failed to retrieve media resources for contentId!");
    notifyDelegates(ManagerOp::didFail, [](KLMediaPlayerManagerDelegate& d) { d.mediaPlayerManagerDidFail(); });
    return false;
  }
  playerResources_ = *resources;
  pausedPlaybackTime_ = startPosition;
  return true;
}

std::string KLMediaPlayerManager::p_tokenizedURLForMediaResource(const std::shared_ptr<KLMediaResource>& resource) {
  platform::base::ErrorPtr error;
  if (KLMediaResourceManager::sharedInstance().tokenizeMediaResource(resource, KLRestAPIManager::sharedInstance(),
                                                                     &error)) {
    return playerTrimmedLines(resource->src());
  }
  KLLog(3, "Failed to sign MediaResource. Error: %@", error ? error->localizedDescription() : std::string());
  return std::string();
}

void KLMediaPlayerManager::preparePlayerWithCurrentResource(bool keep) {
  KLLogger::logDebug("PlayerManager - Prepare Player");
  if (destroyed_) return;
  std::shared_ptr<KLMediaResource> toSign;
  const bool takeNext = !(keep && !currentPlayerResource_.empty());
  if (takeNext) {
    // The next resource, or (none left) the one taken before.
    std::string address;
    if (!playerResources_.empty()) {
      currentMediaResource_ = playerResources_.front();
      playerResources_.erase(playerResources_.begin());
      address = playerTrimmedLines(currentMediaResource_->src());
    }
    if (currentMediaResource_ && currentMediaResource_->needsTokenization()) {
      if (currentMediaResource_->isExpired()) {
        toSign = currentMediaResource_;
      } else {
        address = playerTrimmedLines(currentMediaResource_->src());
      }
    }
    currentPlayerResource_ = address;
  }
  const std::uint64_t generation = requestGeneration_;
  const std::uint64_t contentType = contentType_;
  const Any contentId = contentId_;
  const std::string contentUid = contentUid_;
  const auto content = content_.lock();
  // Taken by the request's first preparation only: a later one (the next
  // resource, a signing again) asks the guide as it stands then.
  auto checkedOnAir = std::exchange(checkedOnAir_, nullptr);
  dispatch::MainHeld<KLMediaPlayerManager> self(shared_from_this());
  // Signing and the analytics lookups wait for the network: off the main thread.
  dispatch::global()->async([self, generation, toSign, contentType, contentId, contentUid, content, checkedOnAir] {
    std::optional<std::string> signedAddress;
    if (toSign) signedAddress = self->p_tokenizedURLForMediaResource(toSign);
    auto analytics = std::make_shared<Dictionary>(
        buildAnalyticsData(contentType, contentId, contentUid, content, checkedOnAir));
    std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
    dispatch::main()->async([weak, generation, signedAddress, analytics] {
      auto manager = weak.lock();
      if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
      if (signedAddress) manager->currentPlayerResource_ = *signedAddress;
      const bool resigning = std::exchange(manager->resigning_, false);
      // An address that does not parse is no address: the player would
      // only fail on it later.
      if (!manager->currentPlayerResource_.empty() && !platform::net::URL::isValid(manager->currentPlayerResource_)) {
        manager->currentPlayerResource_.clear();
      }
      if (manager->currentPlayerResource_.empty() && resigning && !manager->playerResources_.empty()) {
        // Signing again after a network change failed: on to the next resource.
        manager->preparePlayerWithCurrentResource(false);
        return;
      }
      if (manager->currentPlayerResource_.empty()) {
        manager->preparing_ = false;
        KLLog(3, "No valid resource url found for contentId.");
        manager->notifyDelegates(ManagerOp::didFail, [](KLMediaPlayerManagerDelegate& d) { d.mediaPlayerManagerDidFail(); });
        return;
      }
      manager->preparing_ = false;
      if (manager->seekWhenPrepared_) {
        // A seek asked while the address was on its way: where it starts.
        manager->pausedPlaybackTime_ = *manager->seekWhenPrepared_;
        manager->seekWhenPrepared_.reset();
      }
      if (manager->playerType_ != 1) return;
      manager->loadedContentType_ = manager->contentType_;
      manager->loadedContentId_ = manager->contentId_;
      if (!manager->mediaPlayer_) {
        auto player = std::make_shared<KLNativeMediaPlayer>();
        player->setDelegate(manager);
        manager->mediaPlayer_ = player;
      }
      manager->mediaPlayer_->setResourceUrl(manager->currentPlayerResource_, manager->pausedPlaybackTime_, analytics);
      manager->pausedPlaybackTime_ = -1;
    });
  });
}

// ---- the native player's reports

void KLMediaPlayerManager::mediaPlayerPlaybackStateDidChange(std::uint64_t state) {
  // A pause asked while the item loaded holds once it is ready: the item
  // would otherwise start, and the screen would show it playing while the
  // manager counts it paused (the next tap on pause would pause again).
  const bool pausedMeanwhile = playerState_ == KLPlayerStateTimeshiftedPause ||
                               playerState_ == KLPlayerStateRecordingPause || playerState_ == KLPlayerStateMoviePause;
  if (state == 1 && preparing_) {
    // The item on screen is the content before the one on its way (a
    // channel switch pauses it first): its readiness is not the new
    // content's, and reported it would let the screen act on it (offer
    // play, take the loader away) while the new one loads.
    if (pausedMeanwhile && mediaPlayer_) mediaPlayer_->pause();
    return;
  }
  if (state == 1 && pausedMeanwhile) {
    if (mediaPlayer_) mediaPlayer_->pause();
    reportStatus(3);
    return;
  }
  reportStatus(state);
}

void KLMediaPlayerManager::mediaPlayerDidUpdateProgress(double seconds) {
  lastProgress_ = seconds;
  const auto state = playerState_;
  const Any id = contentId_;
  const auto type = contentType_;
  notifyDelegates(ManagerOp::onProgressChange, [&](KLMediaPlayerManagerDelegate& d) {
    d.mediaPlayerManagerOnProgressChange(seconds, state, id, type);
  });
}

void KLMediaPlayerManager::mediaPlayerPlaybackError() {
  if (!playerResources_.empty()) {
    KLLogger::logDebug("Retry playback with next resource: %@",
                       KLNetworking::redactedForLog(playerResources_.front()->src()));
    preparePlayerWithCurrentResource(false);
    return;
  }
  KLLog(3, "Playback failed on all resources!");
  notifyDelegates(ManagerOp::didFail, [](KLMediaPlayerManagerDelegate& d) { d.mediaPlayerManagerDidFail(); });
}

void KLMediaPlayerManager::mediaPlayerDidInitWithPlayerView(const std::shared_ptr<platform::ui::View>& view) {
  // Sent to every delegate, as the player view concerns them all.
  const auto delegates = delegates_;
  for (const auto& weak : delegates) {
    if (auto d = weak.lock()) d->mediaPlayerManagerDidInitializeWithPlayerView(view);
  }
}

// ---- pause, resume and time-shift

void KLMediaPlayerManager::pause() {
  KLLogger::logDebug("   - Pause");
  if (destroyed_) return;
  const std::uint64_t control = ++controlGeneration_;
  if (playerState_ == KLPlayerStateMoviePlayback) {
    playerState_ = KLPlayerStateMoviePause;
    if (mediaPlayer_) mediaPlayer_->pause();
    return;
  }
  const auto shown = mediaPlayer_ ? mediaPlayer_->currentItemCurrentDate() : std::nullopt;
  const platform::base::Date positionDate = shown.value_or(playerNow());
  pauseTime_ = playerNow();
  const std::uint64_t generation = requestGeneration_;
  const Any contentId = contentId_;
  const std::uint64_t contentType = contentType_;
  const std::uint64_t state = playerState_;
  dispatch::MainHeld<KLMediaPlayerManager> self(shared_from_this());
  dispatch::global()->async([self, generation, control, contentId, contentType, state, positionDate] {
    Any channelId = contentId;
    if (contentType == KLPlayerContentTypeCatchup) {
      auto program = KLEpgManager::getProgramById(contentId, nullptr);
      channelId = program ? program->channelId() : Any();
    }
    auto info = channelId.isNull() ? nullptr : KLRecordingManager::getTimeshiftInfoForChannelId(channelId, nullptr);
    std::shared_ptr<KLProgram> program;
    if (info && state == KLPlayerStateLiveStreaming) {
      program = KLEpgManager::getCurrentProgramForChannelId(channelId);
      // The picture runs behind the clock (the live delay): just after a
      // programme began, what was on screen is still the one before it.
      if (program && positionDate < program->startDate()) {
        if (auto before = KLEpgManager::getPreviousProgramFrom(program, nullptr);
            before && !(positionDate < before->startDate())) {
          program = before;
        }
      }
    }
    std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
    dispatch::main()->async([weak, generation, control, info, program, positionDate] {
      auto manager = weak.lock();
      if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
      if (control != manager->controlGeneration_) {
        KLLogger::logDebug("PlayerManager - Pause answered after a later pause or resume: dropped");
        return;
      }
      if (!info) {
        KLLog(3, "Could not pause stream due to license restriction!");
        manager->reportStatus(1);
        return;
      }
      switch (manager->playerState_) {
        case KLPlayerStateLiveStreaming:
          manager->playerState_ = KLPlayerStateTimeshiftedPause;
          if (program) {
            manager->contentType_ = KLPlayerContentTypeCatchup;
            manager->contentId_ = program->id();
            manager->pausedPlaybackTime_ = positionDate.timeIntervalSinceDate(program->startDate());
          }
          break;
        case KLPlayerStateTimeshiftedStreaming: manager->playerState_ = KLPlayerStateTimeshiftedPause; break;
        case KLPlayerStateRecordingStreaming: manager->playerState_ = KLPlayerStateRecordingPause; break;
        default: break;
      }
      if (manager->mediaPlayer_) manager->mediaPlayer_->pause();
    });
  });
}

void KLMediaPlayerManager::goLive(const Any& channelId, bool cleanFirst) {
  playerState_ = KLPlayerStateLiveStreaming;
  contentType_ = KLPlayerContentTypeLive;
  contentId_ = channelId;
  pausedPlaybackTime_ = -1;
  if (cleanFirst && mediaPlayer_) mediaPlayer_->cleanResourceUrl();
  playWithContentId(contentId_, contentType_, audioLanguage_, subtitleLanguage_, 0);
}

void KLMediaPlayerManager::resume() {
  KLLogger::logDebug("PlayerManager - Resume");
  if (destroyed_) return;
  const std::uint64_t control = ++controlGeneration_;
  if (playerState_ == KLPlayerStateMoviePause) {
    playerState_ = KLPlayerStateMoviePlayback;
    if (mediaPlayer_) mediaPlayer_->resume();
    return;
  }
  if (contentType_ == KLPlayerContentTypeLive) {
    // A live pause that found no programme on air kept the channel: it
    // resumes in place (the channel id is no programme id to look up).
    if (playerState_ == KLPlayerStateTimeshiftedPause) playerState_ = KLPlayerStateLiveStreaming;
    if (mediaPlayer_) mediaPlayer_->resume();
    reportStatus(1);
    return;
  }
  const std::uint64_t generation = requestGeneration_;
  const Any contentId = contentId_;
  const auto pauseTime = pauseTime_;
  const double paused = pausedPlaybackTime_;
  const long window = liveResumeWindow_;
  dispatch::MainHeld<KLMediaPlayerManager> self(shared_from_this());
  dispatch::global()->async([self, generation, control, contentId, pauseTime, paused, window] {
    auto program = KLEpgManager::getProgramById(contentId, nullptr);
    bool withinLiveWindow = false;
    std::shared_ptr<KLChannelTimeshiftInfo> info;
    if (program) {
      const double since = pauseTime ? std::fabs(playerNow().timeIntervalSinceDate(*pauseTime)) : INFINITY;
      withinLiveWindow = since <= window && paused > -1;
      info = KLRecordingManager::getTimeshiftInfoForChannelId(program->channelId(), nullptr);
    }
    std::weak_ptr<KLMediaPlayerManager> weak = self.shared();
    dispatch::main()->async([weak, generation, control, program, withinLiveWindow, info] {
      auto manager = weak.lock();
      if (!manager || manager->destroyed_ || generation != manager->requestGeneration_) return;
      if (control != manager->controlGeneration_) {
        KLLogger::logDebug("PlayerManager - Resume answered after a later pause or resume: dropped");
        return;
      }
      if (!program) {
        manager->reportStatus(1);
        return;
      }
      if (withinLiveWindow) {
        manager->reportStatus(2);
        manager->goLive(program->channelId(), true);
        return;
      }
      if (!info) {
        KLLog(3, "Could not resume stream due to license restriction!");
        manager->reportStatus(1);
        return;
      }
      const double behind =
          playerNow().timeIntervalSinceDate(program->startDate().dateByAddingTimeInterval(manager->pausedPlaybackTime_));
      if (behind >= static_cast<double>(info->maxOffset().value_or(0))) {
        manager->reportStatus(2);
        manager->goLive(program->channelId(), false);
        return;
      }
      if (manager->playerState_ == KLPlayerStateTimeshiftedPause) manager->playerState_ = KLPlayerStateTimeshiftedStreaming;
      if (manager->playerState_ == KLPlayerStateRecordingPause) manager->playerState_ = KLPlayerStateRecordingStreaming;
      if (manager->pausedPlaybackTime_ == -1) {
        if (manager->mediaPlayer_) manager->mediaPlayer_->resume();
        return;
      }
      manager->reportStatus(2);
      manager->playWithContentId(manager->contentId_, manager->contentType_, manager->audioLanguage_,
                                 manager->subtitleLanguage_, manager->pausedPlaybackTime_);
    });
  });
}

void KLMediaPlayerManager::jumpToTime(double seconds, std::uint64_t) {
  KLLogger::logDebug("PlayerManager - Jump to time");
  if (destroyed_) return;
  if (preparing_) {
    // The item that will play the content is not there yet: the position
    // is where it starts, not a seek of the item still on screen.
    seekWhenPrepared_ = seconds;
    return;
  }
  const bool otherItem =
      contentType_ != loadedContentType_ || contentId_.stringValue() != loadedContentId_.stringValue();
  if (otherItem && contentType_ == KLPlayerContentTypeCatchup) {
    // Live paused into catch-up still shows the live item, whose positions
    // are not the programme's: the programme plays from the position.
    reportStatus(2);
    playWithContentId(contentId_, contentType_, audioLanguage_, subtitleLanguage_, seconds);
    return;
  }
  // A jump of a paused stream plays it again, as the state it takes says.
  const bool paused = playerState_ == KLPlayerStateTimeshiftedPause || playerState_ == KLPlayerStateRecordingPause;
  switch (contentType_) {
    case KLPlayerContentTypeLive: playerState_ = KLPlayerStateLiveStreaming; break;
    case KLPlayerContentTypeCatchup: playerState_ = KLPlayerStateTimeshiftedStreaming; break;
    case KLPlayerContentTypeRecording:
    case KLPlayerContentTypeMovie:
    case KLPlayerContentTypeTrailer: playerState_ = KLPlayerStateMoviePlayback; break;
    default: break;
  }
  if (mediaPlayer_) {
    mediaPlayer_->seekToTime(seconds);
    if (paused) mediaPlayer_->resume();
  }
}

void KLMediaPlayerManager::stop() {
  KLLogger::logDebug("PlayerManager - Stop");
  ++requestGeneration_;
  preparing_ = false;
  if (mediaPlayer_) {
    mediaPlayer_->stop();
    mediaPlayer_->cleanResourceUrl();
  }
  p_unregisterObservers();
}

void KLMediaPlayerManager::releaseStream() {
  if (mediaPlayer_) mediaPlayer_->releaseStream();
}

void KLMediaPlayerManager::destroy() {
  KLLogger::logDebug("PlayerManager - Destroy");
  ++requestGeneration_;
  destroyed_ = true;
  if (mediaPlayer_) mediaPlayer_->destroy();
  p_unregisterObservers();
}

void KLMediaPlayerManager::play() {
  KLLogger::logDebug("PlayerManager - Play");
  if (mediaPlayer_) mediaPlayer_->play();
}

void KLMediaPlayerManager::toggleScalingMode() {
  if (contentType_ == KLPlayerContentTypeMosaic) return;
  if (mediaPlayer_) mediaPlayer_->toggleScalingMode();
}

platform::ui::Rect KLMediaPlayerManager::videoFrame() const {
  // Until the content asked for has its address in the player, the picture
  // on screen is the one played before.
  if (preparing_ || !mediaPlayer_) return platform::ui::Rect();
  return mediaPlayer_->videoRect();
}

// ---- tracks

std::vector<KLStream> KLMediaPlayerManager::getAudioStreams() const {
  return mediaPlayer_ ? mediaPlayer_->getAudioStreams().value_or(std::vector<KLStream>{}) : std::vector<KLStream>{};
}

std::vector<KLStream> KLMediaPlayerManager::getSubtitleStreams() const {
  return mediaPlayer_ ? mediaPlayer_->getSubtitleStreams().value_or(std::vector<KLStream>{}) : std::vector<KLStream>{};
}

void KLMediaPlayerManager::setAudioStream(const std::string& tag) {
  for (const auto& stream : getAudioStreams()) {
    if (stream.language == tag) audioLanguage_ = KLLanguage::codeForLanguage(stream.title);
  }
  if (mediaPlayer_) mediaPlayer_->setAudioStream(tag);
}

void KLMediaPlayerManager::setSubtitleStream(const std::string& tag) {
  for (const auto& stream : getSubtitleStreams()) {
    if (stream.language == tag) subtitleLanguage_ = KLLanguage::codeForLanguage(stream.title);
  }
  if (mediaPlayer_) mediaPlayer_->setSubtitleStream(tag);
}

namespace {

// The language alone of a code or a name: "slv", "sl-SI" and "Slovenščina"
// are all "sl".
std::string baseLanguage(const std::string& codeOrName) {
  const std::string code = KLLanguage::codeForLanguage(codeOrName);
  return code.substr(0, code.find_first_of("-_"));
}

std::string playerTagFor(const std::string& languageCode, const std::vector<KLStream>& streams) {
  if (languageCode.empty() || streams.empty()) return std::string();
  // A track in the language asked for, however the code is written (the
  // channel's "slv", a choice's "sl"): by the language of its title, or of
  // its own tag. A track named in its own language ("Slovenščina") has no
  // name the code gives back here (an unknown code reads "English"), so
  // that comes first.
  const std::string wanted = baseLanguage(languageCode);
  for (const auto& stream : streams) {
    if (baseLanguage(stream.title) == wanted) return stream.language;
  }
  for (const auto& stream : streams) {
    if (baseLanguage(stream.language) == wanted) return stream.language;
  }
  const std::string name = KLLanguage::languageForCode(languageCode);
  for (const auto& stream : streams) {
    if (stream.title == name) return stream.language;
  }
  return std::string();
}

}  // namespace

std::string KLMediaPlayerManager::getStreamTagForAudioIn(const std::vector<KLStream>& streams) const {
  return playerTagFor(audioLanguage_, streams);
}

std::string KLMediaPlayerManager::getStreamTagForSubtitleIn(const std::vector<KLStream>& streams) const {
  return playerTagFor(subtitleLanguage_, streams);
}

// ---- network and application life

void KLMediaPlayerManager::resetInternetStatusWith(long status) {
  networkDidChangeBlock_ = [status](long other) { return other != status; };
}

void KLMediaPlayerManager::applicationWillGoToSleep() { pause(); }

void KLMediaPlayerManager::applicationDidResume() {
  const bool changed = networkDidChangeBlock_ && networkDidChangeBlock_(lastKnownInternetStatus_);
  consolePrint(platform::base::format("%s NetworkChanged? %@", "applicationDidResume", changed ? "YES" : "NO"));
  if (changed) resetInternetStatusWith(lastKnownInternetStatus_);
  p_handlePlayerURLOnConnectionChanged(changed);
}

void KLMediaPlayerManager::networkChanged() {
  const long status = platform::net::NetworkReachability::shared().currentReachabilityStatus();
  // Re-sign when the network really changed.
  p_handlePlayerURLOnConnectionChanged(status != lastKnownInternetStatus_);
  resetInternetStatusWith(lastKnownInternetStatus_);
  lastKnownInternetStatus_ = status;
}

void KLMediaPlayerManager::p_handlePlayerURLOnConnectionChanged(bool changed) {
  if (destroyed_) return;
  if (changed && currentMediaResource_ && currentMediaResource_->needsTokenization()) {
    Util::showLoader();
    const bool film = playerState_ == KLPlayerStateMoviePlayback || playerState_ == KLPlayerStateMoviePause;
    // A film starts again where it was and plays on, as after a wake; live
    // re-signs in place without the pause that would turn it into a
    // time-shift.
    if (film) {
      pausedPlaybackTime_ = lastProgress_;
      playerState_ = KLPlayerStateMoviePlayback;
    }
    // Signed anew: the resource is taken again, its old signature dropped.
    currentMediaResource_->updateWithTokenizedData(Any());
    playerResources_.insert(playerResources_.begin(), currentMediaResource_);
    currentPlayerResource_.clear();
    resigning_ = true;
    preparePlayerWithCurrentResource(false);
    Util::hideLoader();
    return;
  }
  // Waking goes on with live and with a film the sleep paused.
  if (playerState_ == KLPlayerStateLiveStreaming || playerState_ == KLPlayerStateMoviePause) resume();
}

}  // namespace lumidor
