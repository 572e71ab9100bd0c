#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MediaSelectionGroup.h"
#include "platform/media/StreamScript.h"
#include "platform/media/Time.h"
#include "platform/net/URL.h"

namespace platform::media {

class PlayerItem;

// The load state of one of an asset's keys.
enum class KeyValueStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

// A media asset at an address. Played by an engine session when the
// MediaEngineFactory gives one (libmpv: the keys load by opening the stream,
// and what they tell is what the stream holds); otherwise it behaves as the
// StreamCatalogue's script for the address says, read once when the asset
// is made. Keys load
// asynchronously: the completion runs once per request on a background queue
// after the script's load delay (Clock time). The keys it knows: "tracks",
// "playable", "duration", "availableMediaCharacteristicsWithMediaSelectionOptions";
// any other key fails to load. Usable from any thread.
class URLAsset : public std::enable_shared_from_this<URLAsset> {
 public:
  // Options are accepted for the platform's signature and not read.
  static std::shared_ptr<URLAsset> URLAssetWithURL(const net::URL& url, const base::Dictionary& options = {});

  // The address (the platform's `URL` property).
  const net::URL& url() const { return url_; }

  void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
  // Failed keys give their error.
  KeyValueStatus statusOfValueForKey(std::string_view key, base::ErrorPtr* error) const;
  // Keys still loading become cancelled; their completions run at once.
  void cancelLoading();

  // What the loaded keys tell. Read before loading, they answer what loading
  // would give, as the platform does by loading synchronously.
  bool isPlayable() const;
  std::vector<std::shared_ptr<AssetTrack>> tracks() const;
  // Indefinite for a live stream.
  Time duration() const;
  // Null when the asset has no options for the characteristic.
  MediaSelectionGroupPtr mediaSelectionGroupForMediaCharacteristic(std::string_view characteristic) const;
  std::vector<std::string> availableMediaCharacteristicsWithMediaSelectionOptions() const;

  const StreamScript& script() const { return script_; }
  // The engine session that plays the asset; null for a scripted one.
  const EngineSessionPtr& engineSession() const { return session_; }

 private:
  friend class PlayerItem;
  URLAsset(net::URL url, StreamScript script, EngineSessionPtr session);

  // For the item that plays the asset: clock seconds until its keys are
  // loaded (starting the load clock when nothing asked yet), and the moment
  // it loaded them itself.
  double remainingLoadDelay();
  void finishLoadingNow();

  void startLoadClockLocked();
  void finishRound(unsigned round);
  void setFinalStatusLocked(const std::string& key);
  // An engine's load ended: the keys still loading take its outcome.
  void finishEngineLoad();
  void buildEngineGroupsLocked() const;

  const net::URL url_;
  const StreamScript script_;
  const EngineSessionPtr session_;
  std::vector<std::shared_ptr<AssetTrack>> tracks_;
  // Made once: for an engine's asset, under the mutex once its load ended.
  mutable MediaSelectionGroupPtr audible_;
  mutable MediaSelectionGroupPtr legible_;
  mutable bool engineGroupsBuilt_ = false;

  mutable std::mutex mutex_;
  std::map<std::string, KeyValueStatus, std::less<>> statuses_;
  std::map<std::string, base::ErrorPtr, std::less<>> errors_;
  std::optional<base::Date> loadStarted_;
  unsigned round_ = 0;
  bool roundScheduled_ = false;
  std::vector<std::function<void()>> pending_;
};
using URLAssetPtr = std::shared_ptr<URLAsset>;

}  // namespace platform::media
