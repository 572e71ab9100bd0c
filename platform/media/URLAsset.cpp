#include "platform/media/URLAsset.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/StreamCatalogue.h"

namespace platform::media {

namespace {

constexpr const char* kKnownKeys[] = {"tracks", "playable", "duration",
                                      "availableMediaCharacteristicsWithMediaSelectionOptions"};

bool isKnownKey(std::string_view key) {
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

MediaSelectionGroupPtr makeGroup(const std::vector<MediaOptionScript>& scripts, std::optional<std::size_t> defaultIndex,
                                 const char* characteristic, bool allowsEmptySelection) {
  if (scripts.empty()) return nullptr;
  std::vector<MediaSelectionOptionPtr> options;
  for (const auto& s : scripts) {
    std::vector<MetadataItem> metadata;
    if (s.title) metadata.push_back(MetadataItem{AVMetadataCommonKeyTitle, s.title});
    options.push_back(std::make_shared<const MediaSelectionOption>(
        s.mediaType, std::vector<std::string>{characteristic}, s.displayName, s.extendedLanguageTag, s.playable,
        std::move(metadata)));
  }
  MediaSelectionOptionPtr defaultOption;
  if (defaultIndex && *defaultIndex < options.size()) defaultOption = options[*defaultIndex];
  return std::make_shared<const MediaSelectionGroup>(std::move(options), std::move(defaultOption),
                                                     allowsEmptySelection);
}

}  // namespace

std::shared_ptr<URLAsset> URLAsset::URLAssetWithURL(const net::URL& url, const base::Dictionary&) {
  return std::shared_ptr<URLAsset>(new URLAsset(url, StreamCatalogue::shared().scriptForURL(url.absoluteString())));
}

URLAsset::URLAsset(net::URL url, StreamScript script) : url_(std::move(url)), script_(std::move(script)) {
  std::int32_t nextID = 1;
  if (script_.hasVideo) tracks_.push_back(std::make_shared<AssetTrack>(nextID++, AVMediaTypeVideo));
  bool audio = false;
  for (const auto& option : script_.audibleOptions) {
    tracks_.push_back(std::make_shared<AssetTrack>(nextID++, option.mediaType));
    audio = audio || option.mediaType == AVMediaTypeAudio;
  }
  if (!audio) tracks_.push_back(std::make_shared<AssetTrack>(nextID++, AVMediaTypeAudio));
  for (const auto& option : script_.legibleOptions) {
    tracks_.push_back(std::make_shared<AssetTrack>(nextID++, option.mediaType));
  }
  audible_ = makeGroup(script_.audibleOptions, script_.audibleDefault, AVMediaCharacteristicAudible, false);
  legible_ = makeGroup(script_.legibleOptions, script_.legibleDefault, AVMediaCharacteristicLegible, true);
}

void URLAsset::startLoadClockLocked() {
  if (!loadStarted_) loadStarted_ = base::Clock::currentDate();
}

double URLAsset::remainingLoadDelay() {
  std::lock_guard lock(mutex_);
  startLoadClockLocked();
  double elapsed = base::Clock::currentDate().timeIntervalSinceDate(*loadStarted_);
  return std::max(0.0, script_.loadDelay - elapsed);
}

void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                               std::function<void()> completion) {
  std::unique_lock lock(mutex_);
  startLoadClockLocked();
  bool loading = false;
  for (const auto& key : keys) {
    auto& status = statuses_[key];
    if (status == KeyValueStatus::Unknown || status == KeyValueStatus::Cancelled) status = KeyValueStatus::Loading;
    loading = loading || status == KeyValueStatus::Loading;
  }
  if (!loading) {
    lock.unlock();
    if (completion) dispatch::global()->async(std::move(completion));
    return;
  }
  pending_.push_back(std::move(completion));
  if (roundScheduled_) return;
  roundScheduled_ = true;
  double elapsed = base::Clock::currentDate().timeIntervalSinceDate(*loadStarted_);
  double delay = std::max(0.0, script_.loadDelay - elapsed);
  unsigned round = round_;
  lock.unlock();
  // The asset stays alive until its load has answered, as on the platform.
  dispatch::after(delay, dispatch::global(), [self = shared_from_this(), round] { self->finishRound(round); });
}

void URLAsset::setFinalStatusLocked(const std::string& key) {
  base::ErrorPtr error;
  if (!isKnownKey(key)) {
    error = base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "The requested key is not available");
  } else if (script_.loadFailure) {
    error = script_.loadFailure;
  }
  statuses_[key] = error ? KeyValueStatus::Failed : KeyValueStatus::Loaded;
  if (error) errors_[key] = error;
}

void URLAsset::finishRound(unsigned round) {
  std::vector<std::function<void()>> completions;
  {
    std::lock_guard lock(mutex_);
    if (round != round_ || !roundScheduled_) return;
    roundScheduled_ = false;
    ++round_;
    for (auto& [key, status] : statuses_) {
      if (status == KeyValueStatus::Loading) setFinalStatusLocked(key);
    }
    completions.swap(pending_);
  }
  for (auto& completion : completions) {
    if (completion) completion();
  }
}

void URLAsset::finishLoadingNow() {
  unsigned round;
  {
    std::lock_guard lock(mutex_);
    if (!roundScheduled_) return;
    round = round_;
  }
  // Completions belong on a background queue whoever finished the load.
  dispatch::global()->async([self = shared_from_this(), round] { self->finishRound(round); });
}

void URLAsset::cancelLoading() {
  std::vector<std::function<void()>> completions;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, status] : statuses_) {
      if (status == KeyValueStatus::Loading) status = KeyValueStatus::Cancelled;
    }
    ++round_;
    roundScheduled_ = false;
    completions.swap(pending_);
  }
  for (auto& completion : completions) {
    if (completion) dispatch::global()->async(std::move(completion));
  }
}

KeyValueStatus URLAsset::statusOfValueForKey(std::string_view key, base::ErrorPtr* error) const {
  std::lock_guard lock(mutex_);
  auto it = statuses_.find(key);
  if (it == statuses_.end()) return KeyValueStatus::Unknown;
  if (it->second == KeyValueStatus::Failed) {
    auto e = errors_.find(key);
    base::setError(error, e != errors_.end() ? e->second : nullptr);
  }
  return it->second;
}

bool URLAsset::isPlayable() const { return script_.playable && !script_.loadFailure; }

std::vector<std::shared_ptr<AssetTrack>> URLAsset::tracks() const {
  if (script_.loadFailure) return {};
  return tracks_;
}

Time URLAsset::duration() const {
  if (script_.live) return Time::indefinite();
  if (script_.loadFailure) return Time::invalid();
  return Time::makeWithSeconds(script_.duration);
}

MediaSelectionGroupPtr URLAsset::mediaSelectionGroupForMediaCharacteristic(std::string_view characteristic) const {
  if (characteristic == AVMediaCharacteristicAudible) return audible_;
  if (characteristic == AVMediaCharacteristicLegible) return legible_;
  return nullptr;
}

std::vector<std::string> URLAsset::availableMediaCharacteristicsWithMediaSelectionOptions() const {
  std::vector<std::string> characteristics;
  if (audible_) characteristics.emplace_back(AVMediaCharacteristicAudible);
  if (legible_) characteristics.emplace_back(AVMediaCharacteristicLegible);
  return characteristics;
}

}  // namespace platform::media
