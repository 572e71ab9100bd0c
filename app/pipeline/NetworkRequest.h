#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// One middleware request of the operation-based road: a resource case that
// becomes a signed URL request (absolute URL against MIDDLEWARE_ADDRESS, the
// method, the versioned Accept type, extra header fields, form parameters
// and the OAuth 1.0 Authorization header). Made per request, then dropped.
class NetworkRequest {
 public:
  enum class Method { get = 0, put = 1, post = 2 };
  using HeaderFields = std::map<std::string, std::string>;
  using Parameters = std::map<std::string, std::string>;

  // Every resource the operation road can ask for, with its values.
  struct Resource {
    enum class Case {
      channels,
      channelsHidden,
      channelsChanges,
      channelsCategories,
      userChannelsCategories,
      channelChanges,
      contentInfo,
      contentInfoItems,
      contentInfoFromStatistics,
      contentInfoForLanguage,
      contentMedia,
      contentMediaItems,
      contentMediaForContentInfo,
      products,
      productsFromCategory,
      productsVisible,
      productsPurchased,
      productsPurchase,
      productsFavourite,
      productsRecommended,
      productsMostPurchased,
      promotions,
      adBlocks,
      ads,
      subscriptions,
      subscriptionsActive,
      subscriptionPurchase,
      changeSubscriptionStatus,
    };
    using List = std::vector<std::string>;

    struct ChannelChangeParams {
      std::string channelId;
      std::string deviceuid;
      std::optional<std::string> audio_language;
      std::optional<std::string> subtitle_language;
    };
    struct PurchaseParams {
      std::string purchaseGroupId, priceItemId, offerVersion, deviceUid, subscriptionId, regionId, userId,
          userLanguage;
    };

    Case kind = Case::channels;
    // The case's values; only those of `kind` are read.
    std::string id;  // targetUserId, infoId, mediaId, contentInfoId, categoryId, userId, activeSubscriptionId
    std::string text;  // language (contentInfoForLanguage), status (changeSubscriptionStatus)
    std::optional<List> ids;           // infoIds, mediaIds, privateSubscriptionIds
    std::optional<List> subscriptionIds;
    std::optional<std::string> option;  // orderType, mediaProfile
    std::optional<std::int64_t> page, pageSize;
    ChannelChangeParams channelChange;
    PurchaseParams purchase;

    static Resource channels() { return Resource{Case::channels}; }
    static Resource channelsHidden(std::string targetUserId);
    static Resource channelsChanges() { return Resource{Case::channelsChanges}; }
    static Resource channelsCategories() { return Resource{Case::channelsCategories}; }
    static Resource userChannelsCategories() { return Resource{Case::userChannelsCategories}; }
    static Resource channelChanges(ChannelChangeParams params);
    static Resource contentInfo(std::string infoId);
    static Resource contentInfoItems(std::optional<List> infoIds, std::optional<List> subscriptionIds,
                                     std::optional<std::string> orderType);
    static Resource contentInfoFromStatistics(std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                              std::string orderType, std::optional<List> subscriptionIds);
    static Resource contentInfoForLanguage(std::string language);
    static Resource contentMedia(std::string mediaId);
    static Resource contentMediaItems(List mediaIds, std::optional<std::string> mediaProfile);
    static Resource contentMediaForContentInfo(std::string contentInfoId);
    static Resource products() { return Resource{Case::products}; }
    static Resource productsFromCategory(std::string categoryId, std::optional<std::int64_t> page,
                                         std::optional<std::int64_t> pageSize);
    static Resource productsVisible(std::optional<List> privateSubscriptionIds, std::optional<std::string> orderType,
                                    std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize);
    static Resource productsPurchased() { return Resource{Case::productsPurchased}; }
    static Resource productsPurchase(PurchaseParams params);
    static Resource productsFavourite(std::string userId);
    static Resource productsRecommended(std::string userId);
    static Resource productsMostPurchased() { return Resource{Case::productsMostPurchased}; }
    static Resource promotions() { return Resource{Case::promotions}; }
    static Resource adBlocks() { return Resource{Case::adBlocks}; }
    static Resource ads() { return Resource{Case::ads}; }
    static Resource subscriptions() { return Resource{Case::subscriptions}; }
    static Resource subscriptionsActive() { return Resource{Case::subscriptionsActive}; }
    static Resource subscriptionPurchase() { return Resource{Case::subscriptionPurchase}; }
    static Resource changeSubscriptionStatus(std::string activeSubscriptionId, std::string status);

    // The case's name as in the catalogue ("channels", "productsPurchase").
    std::string name() const;
    // The configuration key of the case's endpoint template.
    std::string configurationKey() const;

    // The relative path and query. Values are percent-encoded for where they
    // go (a path segment, a query value), so a space or "&" cannot break the
    // URL. Nothing, with an error, when the template, the region, the current
    // user or a value the path reads is missing.
    std::optional<std::string> path(platform::ErrorPtr* error = nullptr) const;

    // The query rule: pairs sorted by name, written name=value joined by "&",
    // appended after "?" when not empty. Names and values go as given.
    static std::string appendQuery(std::string path, std::vector<std::pair<std::string, std::string>> pairs);
    // The page_size step of contentInfoFromStatistics.
    static std::string pageSizeStep(std::int64_t pageSize);
  };

  explicit NetworkRequest(Resource resource) : resource(std::move(resource)) {}

  const Resource resource;

  // The signed GET of the resource.
  std::optional<platform::net::URLRequest> urlRequest(platform::ErrorPtr* error = nullptr) const;
  // The signed request with that method, header fields and parameters.
  std::optional<platform::net::URLRequest> urlRequestWithParameters(const std::optional<HeaderFields>& headerFields,
                                                                    const std::optional<Parameters>& parameters,
                                                                    Method method,
                                                                    platform::ErrorPtr* error = nullptr) const;
  // The common builder, for an absolute URL. Fails (nothing, with an error)
  // without a consumer or an active profile's access token.
  static std::optional<platform::net::URLRequest> makeSignedRequest(const platform::net::URL& url,
                                                                    const std::optional<HeaderFields>& headerFields,
                                                                    const std::optional<Parameters>& parameters,
                                                                    Method method,
                                                                    platform::ErrorPtr* error = nullptr);

  // The resource's path resolved against MIDDLEWARE_ADDRESS (RFC 3986).
  std::optional<platform::net::URL> resolvedURL(platform::ErrorPtr* error = nullptr) const;

  static constexpr double kTimeoutInterval = 20;
  // Domain of the errors of building a request.
  static constexpr const char* kErrorDomain = "kol";
};

}  // namespace lumidor
