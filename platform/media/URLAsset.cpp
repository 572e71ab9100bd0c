/*
 * Loads an asset's keys and tells what it holds, from one of two sources fixed at construction: an
 * engine session or a copied script. Scripted tracks and groups are built in the constructor; an
 * engine's are taken from the session once it has loaded. A request marks its keys as loading and
 * queues its completion; then the session's callback, or one timer shared by the requests of a
 * round, settles those keys and runs the queue. The mutex guards the statuses, errors, load clock,
 * round and queue, and is released before a completion is run or posted.
 */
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

// Turns scripted options into a selection group, or null when there are none, which callers read
// as "no such choice". The engine's tracks pass through here too, after being rewritten as option
// scripts.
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
  // An index past the end is ignored: default 2 with two options gives a group without a default.
  if (defaultIndex && *defaultIndex < options.size()) defaultOption = options[*defaultIndex];
  return std::make_shared<const MediaSelectionGroup>(std::move(options), std::move(defaultOption),
                                                     allowsEmptySelection);
}

}  // namespace

// The session is asked for first, and the catalogue is read only without one. The script is copied
// here, so later catalogue changes don't reach this asset. The constructor is private, hence new
// rather than make_shared.
std::shared_ptr<URLAsset> URLAsset::URLAssetWithURL(const net::URL& url, const base::Dictionary&) {
  auto session = MediaEngineFactory::shared().sessionForURL(url);
  StreamScript script = session ? StreamScript{} : StreamCatalogue::shared().scriptForURL(url.absoluteString());
  return std::shared_ptr<URLAsset>(new URLAsset(url, std::move(script), std::move(session)));
}

URLAsset::URLAsset(net::URL url, StreamScript script, EngineSessionPtr session)
    : url_(std::move(url)), script_(std::move(script)), session_(std::move(session)) {
  if (session_) return;  // what the stream holds is known once it loaded
  // IDs run on from 1 in the order video, audible, legible: with video, two audible options and
  // one legible they are 1, 2, 3 and 4.
  std::int32_t nextID = 1;
  if (script_.hasVideo) tracks_.push_back(std::make_shared<AssetTrack>(nextID++, AVMediaTypeVideo));
  bool audio = false;
  for (const auto& option : script_.audibleOptions) {
    tracks_.push_back(std::make_shared<AssetTrack>(nextID++, option.mediaType));
    audio = audio || option.mediaType == AVMediaTypeAudio;
  }
  // A script whose audible options include no plain audio still gets one audio track.
  if (!audio) tracks_.push_back(std::make_shared<AssetTrack>(nextID++, AVMediaTypeAudio));
  for (const auto& option : script_.legibleOptions) {
    tracks_.push_back(std::make_shared<AssetTrack>(nextID++, option.mediaType));
  }
  audible_ = makeGroup(script_.audibleOptions, script_.audibleDefault, AVMediaCharacteristicAudible, false);
  legible_ = makeGroup(script_.legibleOptions, script_.legibleDefault, AVMediaCharacteristicLegible, true);
}

// The caller holds the mutex. Only the first request sets the clock, so the delay counts from
// there for later ones too.
void URLAsset::startLoadClockLocked() {
  if (!loadStarted_) loadStarted_ = base::Clock::currentDate();
}

double URLAsset::remainingLoadDelay() {
  std::lock_guard lock(mutex_);
  startLoadClockLocked();
  double elapsed = base::Clock::currentDate().timeIntervalSinceDate(*loadStarted_);
  // With a delay of 0.1 s and 0.04 s gone, 0.06 s remain; once the delay has passed the answer
  // stays 0.
  return std::max(0.0, script_.loadDelay - elapsed);
}

void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                               std::function<void()> completion) {
  if (session_) {
    {
      std::lock_guard lock(mutex_);
      for (const auto& key : keys) {
        auto& status = statuses_[key];
        if (status == KeyValueStatus::Unknown || status == KeyValueStatus::Cancelled) status = KeyValueStatus::Loading;
      }
      // Queued before the session is asked, and with the mutex released afterwards, because the
      // callback may run inside load() and takes both the queue and the mutex.
      pending_.push_back(std::move(completion));
    }
    // The session answers at once when its load already ended.
    session_->load([self = shared_from_this()] { self->finishEngineLoad(); });
    return;
  }
  std::unique_lock lock(mutex_);
  startLoadClockLocked();
  bool loading = false;
  for (const auto& key : keys) {
    auto& status = statuses_[key];
    // Loaded and failed keys keep their outcome; a cancelled key can be loaded again.
    if (status == KeyValueStatus::Unknown || status == KeyValueStatus::Cancelled) status = KeyValueStatus::Loading;
    loading = loading || status == KeyValueStatus::Loading;
  }
  // Nothing to wait for: every key is already settled, or the list is empty. The completion still
  // goes through the queue, so it doesn't run inside the caller's own call under this lock.
  if (!loading) {
    lock.unlock();
    if (completion) dispatch::global()->async(std::move(completion));
    return;
  }
  pending_.push_back(std::move(completion));
  // The round already under way settles these keys and runs this completion too, so a second timer
  // isn't needed.
  if (roundScheduled_) return;
  roundScheduled_ = true;
  double elapsed = base::Clock::currentDate().timeIntervalSinceDate(*loadStarted_);
  double delay = std::max(0.0, script_.loadDelay - elapsed);
  // The timer can't be withdrawn, so it carries its round's number and finishRound() drops it if
  // that round is over.
  unsigned round = round_;
  lock.unlock();
  // The asset stays alive until its load has answered, as on the platform.
  dispatch::after(delay, dispatch::global(), [self = shared_from_this(), round] { self->finishRound(round); });
}

// The caller holds the mutex. An unknown key fails with its own error even when the script names a
// load failure.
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
    // The timer and finishLoadingNow() can both come for the same round. The first moves round_
    // on, say from 0 to 1, and the second, still carrying 0, stops here.
    if (round != round_ || !roundScheduled_) return;
    roundScheduled_ = false;
    ++round_;
    for (auto& [key, status] : statuses_) {
      if (status == KeyValueStatus::Loading) setFinalStatusLocked(key);
    }
    completions.swap(pending_);
  }
  // Run without the mutex, which isn't recursive, so a completion may call back into the asset.
  for (auto& completion : completions) {
    if (completion) completion();
  }
}

void URLAsset::finishEngineLoad() {
  const EngineState state = session_->state();
  std::vector<std::function<void()>> completions;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, status] : statuses_) {
      if (status != KeyValueStatus::Loading) continue;
      base::ErrorPtr error;
      if (!isKnownKey(key)) {
        error = base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "The requested key is not available");
      } else if (state.load == EngineState::Load::failed) {
        error = state.error ? state.error
                            : base::Error::make(AVFoundationErrorDomain, AVErrorUnknown,
                                                "The operation could not be completed");
      } else if (state.load != EngineState::Load::loaded) {
        // The session ended neither loaded nor failed. Cancelled lets a later request ask for the
        // key again.
        status = KeyValueStatus::Cancelled;
        continue;
      }
      status = error ? KeyValueStatus::Failed : KeyValueStatus::Loaded;
      if (error) errors_[key] = error;
    }
    completions.swap(pending_);
  }
  for (auto& completion : completions) {
    if (completion) completion();
  }
}

// The caller holds the mutex. Before the session has loaded this returns without setting the flag,
// so a later call tries again; after that the groups are built once and keep their identity.
void URLAsset::buildEngineGroupsLocked() const {
  if (engineGroupsBuilt_ || session_->state().load != EngineState::Load::loaded) return;
  engineGroupsBuilt_ = true;
  auto scriptsOf = [](const std::vector<EngineTrack>& tracks, std::optional<std::size_t>* defaultIndex) {
    std::vector<MediaOptionScript> scripts;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      MediaOptionScript s;
      // An unnamed track shows its language, or "Unknown" without one, but gets no title: language
      // "en" gives the display name "en" and an empty title.
      s.displayName = tracks[i].name.empty() ? tracks[i].language.value_or("Unknown") : tracks[i].name;
      s.extendedLanguageTag = tracks[i].language;
      s.mediaType = tracks[i].mediaType;
      s.title = tracks[i].name.empty() ? std::nullopt : std::optional<std::string>(tracks[i].name);
      // The first track marked default wins when several are.
      if (tracks[i].isDefault && !*defaultIndex) *defaultIndex = i;
      scripts.push_back(std::move(s));
    }
    return scripts;
  };
  std::optional<std::size_t> audioDefault;
  std::optional<std::size_t> subtitleDefault;
  auto audio = scriptsOf(session_->audioTracks(), &audioDefault);
  auto subtitles = scriptsOf(session_->subtitleTracks(), &subtitleDefault);
  audible_ = makeGroup(audio, audioDefault, AVMediaCharacteristicAudible, false);
  legible_ = makeGroup(subtitles, subtitleDefault, AVMediaCharacteristicLegible, true);
}

void URLAsset::finishLoadingNow() {
  unsigned round;
  {
    std::lock_guard lock(mutex_);
    // No round is waiting, which is also the case for an engine's asset, as only scripted loads
    // schedule one.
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
    // Makes the outstanding timer stale, so it can't settle keys of a request made after the
    // cancellation before their own timer.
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
    // The error is written for a failed key only; for other states the caller's variable is left
    // as it was.
    base::setError(error, e != errors_.end() ? e->second : nullptr);
  }
  return it->second;
}

bool URLAsset::isPlayable() const {
  // An engine's asset counts as playable until its load fails, so also while it is still loading.
  if (session_) return session_->state().load != EngineState::Load::failed;
  return script_.playable && !script_.loadFailure;
}

std::vector<std::shared_ptr<AssetTrack>> URLAsset::tracks() const {
  if (session_) {
    const EngineState state = session_->state();
    if (state.load != EngineState::Load::loaded) return {};
    // Built anew on each call, so an engine's track objects differ between calls, while a scripted
    // asset hands out the same ones.
    std::vector<std::shared_ptr<AssetTrack>> tracks;
    std::int32_t nextID = 1;
    tracks.push_back(std::make_shared<AssetTrack>(nextID++, AVMediaTypeVideo));
    for (const auto& track : session_->audioTracks()) {
      tracks.push_back(std::make_shared<AssetTrack>(nextID++, track.mediaType));
    }
    for (const auto& track : session_->subtitleTracks()) {
      tracks.push_back(std::make_shared<AssetTrack>(nextID++, track.mediaType));
    }
    return tracks;
  }
  if (script_.loadFailure) return {};
  return tracks_;
}

Time URLAsset::duration() const {
  if (session_) {
    const EngineState state = session_->state();
    if (state.load != EngineState::Load::loaded) return Time::invalid();
    return state.live ? Time::indefinite() : Time::makeWithSeconds(state.duration);
  }
  // Live is tested before the load failure, so a live script that fails to load still answers
  // indefinite.
  if (script_.live) return Time::indefinite();
  if (script_.loadFailure) return Time::invalid();
  return Time::makeWithSeconds(script_.duration);
}

MediaSelectionGroupPtr URLAsset::mediaSelectionGroupForMediaCharacteristic(std::string_view characteristic) const {
  if (session_) {
    std::lock_guard lock(mutex_);
    buildEngineGroupsLocked();
    if (characteristic == AVMediaCharacteristicAudible) return audible_;
    if (characteristic == AVMediaCharacteristicLegible) return legible_;
    return nullptr;
  }
  // Scripted groups don't change after construction, so they are read without the mutex.
  if (characteristic == AVMediaCharacteristicAudible) return audible_;
  if (characteristic == AVMediaCharacteristicLegible) return legible_;
  return nullptr;
}

std::vector<std::string> URLAsset::availableMediaCharacteristicsWithMediaSelectionOptions() const {
  std::vector<std::string> characteristics;
  std::lock_guard lock(mutex_);
  // Until an engine's stream has loaded there are no groups, and the list comes back empty.
  if (session_) buildEngineGroupsLocked();
  if (audible_) characteristics.emplace_back(AVMediaCharacteristicAudible);
  if (legible_) characteristics.emplace_back(AVMediaCharacteristicLegible);
  return characteristics;
}

}  // namespace platform::media
