/*
 * Describes one played asset to the shared QoE analytics client from a loose dictionary and
 * registers it for a player; cleanAnalytics clears up that same shared client.
 */
#include "playback/KLNativePlayerAnalytics.h"

#include "core/Console.h"
#include "platform/services/QoEAnalytics.h"

namespace lumidor {

namespace {

// The text under the key; "" when missing or not a text.
std::string textOf(const platform::base::Dictionary& data, std::string_view key) {
  // The value is not converted, so a number under the key gives "" just as a missing key does.
  const platform::base::Any* value = data.find(key);
  return value && value->isString() ? *value->getString() : std::string();
}

}  // namespace

void KLNativePlayerAnalytics::integrateAnalyticsTo(const std::shared_ptr<platform::media::Player>& player,
                                                   const std::string& url, const platform::base::Dictionary& data) {
  auto& client = platform::services::QoEAnalytics::sharedInstance();
  consolePrint("Integrating with " + client.version());
  client.enableLogTrace();
  platform::services::QoEAssetInformation asset{url, textOf(data, "assetID"), textOf(data, "assetName"),
                                                textOf(data, "videoID"), {}};
  // A key that the data lacks is still added, with "" as its value, so the asset carries these
  // three keys each time.
  for (const char* key : {"mm_language", "mm_genre", "mm_content_type"}) asset.addCustomKeyValue(key, textOf(data, key));
  platform::services::QoERegistrationInformation registration{kCustomerId, "AVPlayer", textOf(data, "subscriberId"),
                                                              "", ""};
  client.initializeAssetForPlayer(player, std::move(asset), std::move(registration));
}

void KLNativePlayerAnalytics::cleanAnalytics() { platform::services::QoEAnalytics::sharedInstance().cleanUp(); }

}  // namespace lumidor
