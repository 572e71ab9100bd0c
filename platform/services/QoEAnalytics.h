#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::media {
class Player;
}

// The video quality-of-experience analytics client's role: asset and
// registration information, attached to a native player for one asset and
// cleaned up again. No vendor service stands behind it here: the client
// records what it was told, so the app's glue can be checked, and does
// nothing else. Usable from any thread.
namespace platform::services {

struct QoEAssetInformation {
  std::string assetURL;
  std::string assetId;
  std::string assetName;
  std::string videoId;
  std::vector<std::pair<std::string, std::string>> customPairs;  // in the order added
  void addCustomKeyValue(std::string key, std::string value) {
    customPairs.emplace_back(std::move(key), std::move(value));
  }
};

struct QoERegistrationInformation {
  std::string customerId;
  std::string playerName;
  std::string subscriberId;
  std::string subscriberType;
  std::string subscriberTag;
};

// One attachment as the client received it.
struct QoEIntegration {
  QoEAssetInformation asset;
  QoERegistrationInformation registration;
  const media::Player* player = nullptr;
};

class QoEAnalytics {
 public:
  static QoEAnalytics& sharedInstance();

  std::string version() const { return "1.0.0"; }
  void enableLogTrace();
  bool logTraceEnabled() const;
  void initializeAssetForPlayer(const std::shared_ptr<media::Player>& player, QoEAssetInformation asset,
                                QoERegistrationInformation registration);
  void cleanUp();

  // What the client holds: the attachments so far and how often it was cleaned.
  std::vector<QoEIntegration> integrations() const;
  int cleanUps() const;
  bool isAttached() const;
  void reset();

 private:
  QoEAnalytics() = default;
  mutable std::mutex mutex_;
  bool logTrace_ = false;
  bool attached_ = false;
  std::vector<QoEIntegration> integrations_;
  int cleanUps_ = 0;
};

}  // namespace platform::services
