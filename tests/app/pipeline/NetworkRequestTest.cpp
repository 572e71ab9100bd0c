/*
 * Checks how a NetworkRequest turns a resource into a path and then into a signed URL request. A
 * resource brings an endpoint template from the configuration and its own query; path() fills in
 * the region, the profile and the arguments, and urlRequest() adds the server's address, the
 * headers and the signature. The main fixture signs a profile in first, because the paths and the
 * signature depend on it, and a second fixture leaves that out to see the errors. Some tests
 * change the shared configuration, and later steps of the same test see the change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "pipeline/NetworkRequest.h"

namespace lumidor {
namespace {

using testing::MiddlewareTest;
using R = NetworkRequest::Resource;

class NetworkRequestTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
  }
  // Reads the endpoint template the code under test is configured with, so "ADS_URL" is looked up
  // as "local.ADS_URL". Expected paths therefore follow the configuration instead of repeating it.
  std::string config(const std::string& key) {
    return KLConfigurationManager::sharedInstance().configData()["local." + key].stringValue();
  }
};

// Every case of the catalogue with its path and query; "{r}" and "{u}"
// stand for the region and the profile (1 and 1001), "{lang}" for the
// current language and "{dev}" for the device UID.
TEST_F(NetworkRequestTest, ResourceTable) {
  // One row is a resource, the configuration key of its template and the text that must follow the
  // template. The expected path is template plus suffix, with the placeholders filled in both.
  struct Case {
    R resource;
    std::string key;
    // Compared as exact text, so the order of the query fields counts. Identifier lists come out
    // sorted as text, not as numbers: 7, 12, 3 becomes "12,3,7", and 5, 40 becomes "40,5".
    std::string suffix;  // after the template with region and user filled in
  };
  // Absent and empty differ by resource. An absent content list leaves its field out while an
  // empty one gives "content_info_id_list=", yet an empty list for the visible products is left
  // out, and absent channel languages are sent empty. Without a count, the statistics rows lose
  // the paging and the subscription list. With one, the page size is a fixed step: 4 gives 5, 7
  // gives 10, 20 stays, 21 gives 50, and 100 is expected as 5.
  const std::vector<Case> cases = {
      {R::channels(), "CHANNELS_LIST_URL", "?channel_type=all&language={lang}&page=1&page_size=500"},
      {R::channelsHidden("1002"), "USER_PARENTAL_HIDDEN_CHANNELS_URL", "/1002"},
      {R::channelsChanges(), "USER_CHANNELS_LIST_URL", ""},
      {R::channelsCategories(), "CATEGORIES_LIST_URL", "?language={lang}"},
      {R::userChannelsCategories(), "USER_CATEGORIES_LIST_URL", "?language={lang}"},
      {R::channelChanges({"17", "dev-1", std::nullopt, std::nullopt}), "USER_CHANNEL_CHANGES_URL",
       "?audio_language=&device_uid=dev-1&subtitle_language="},
      {R::channelChanges({"17", "dev-1", "sl", "en"}), "USER_CHANNEL_CHANGES_URL",
       "?audio_language=sl&device_uid=dev-1&subtitle_language=en"},
      {R::contentInfo("55"), "CONTENT_INFO_URL", "/55"},
      {R::contentInfoItems(std::nullopt, std::nullopt, "top-rated"), "CONTENT_INFO_URL",
       "?include_details=true&order_type=top-rated"},
      {R::contentInfoItems(R::List{"7", "12", "3"}, R::List{"2", "1"}, std::nullopt), "CONTENT_INFO_URL",
       "?content_info_id_list=12,3,7&include_details=true&subscription_id_list=1,2"},
      {R::contentInfoItems(R::List{}, std::nullopt, std::nullopt), "CONTENT_INFO_URL",
       "?content_info_id_list=&include_details=true"},
      {R::contentInfoFromStatistics(2, 100, "most-watched", R::List{"9"}), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=most-watched&page=2&page_size=5&subscription_id_list=9"},
      {R::contentInfoFromStatistics(1, 7, "top-rated", std::nullopt), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=top-rated&page=1&page_size=10"},
      {R::contentInfoFromStatistics(1, 20, "x", std::nullopt), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=x&page=1&page_size=20"},
      {R::contentInfoFromStatistics(1, 21, "x", std::nullopt), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=x&page=1&page_size=50"},
      {R::contentInfoFromStatistics(1, 4, "x", std::nullopt), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=x&page=1&page_size=5"},
      {R::contentInfoFromStatistics(3, std::nullopt, "top-rated", R::List{"9"}), "CONTENT_INFO_STAG_URL",
       "?include_details=true&order_type=top-rated"},
      {R::contentInfoForLanguage("de"), "CONTENT_INFO_URL", "?include_details=true&audio_language=de&language=de"},
      {R::contentMedia("77"), "CONTENT_MEDIA_URL", "/77"},
      {R::contentMediaItems({"5", "40"}, "mobile"), "CONTENT_MEDIA_URL",
       "?content_media_id_list=40,5&include_media_resources=true&media_resource_profile=mobile"},
      {R::contentMediaItems({"5"}, std::nullopt), "CONTENT_MEDIA_URL",
       "?content_media_id_list=5&include_media_resources=true"},
      {R::contentMediaForContentInfo("8"), "CONTENT_MEDIA_URL", "?content_info_id=8&include_media_resources=true"},
      {R::products(), "STORE_PRODUCTS_URL", ""},
      {R::productsFromCategory("4", 2, 30), "STORE_PRODUCTS_URL",
       "?language=en&page=2&page_size=30&purchase_category_id=4&purchase_item_type=on-demand"},
      {R::productsFromCategory("4", 2, std::nullopt), "STORE_PRODUCTS_URL",
       "?language=en&purchase_category_id=4&purchase_item_type=on-demand"},
      {R::productsVisible(R::List{}, std::nullopt, std::nullopt, std::nullopt), "STORE_PRODUCTS_VISIBLE_URL",
       "?purchase_item_type=on-demand"},
      {R::productsVisible(R::List{"p2", "p1"}, "newest", 1, 20), "STORE_PRODUCTS_VISIBLE_URL",
       "?include_private_subscription_id_list=p1,p2&order_type=newest&page=1&page_size=20&purchase_item_type=on-demand"},
      {R::productsPurchased(), "PURCHASED_PRODUCTS_URL", ""},
      {R::productsPurchase({"g1", "pi2", "3", "dev", "s4", "99", "98", "sl"}), "PURCHASED_PRODUCTS_URL",
       "?device_uid=dev&language=sl&offer_version=3&price_item_id=pi2&purchase_group_id=g1&subscription_id=s4"},
      {R::productsFavourite("1001"), "USER_FAVORITE_PRODUCTS_URL", ""},
      {R::productsRecommended("1001"), "SYSTEM_PRODUCT_RECOMMENDATIONS_URL", ""},
      {R::productsMostPurchased(), "PURCHASED_GROUPS_MOST_PURCHASED", ""},
      {R::promotions(), "PROMOTIONS_LIST_URL", ""},
      {R::adBlocks(), "ADS_BLOCKS_URL", ""},
      {R::ads(), "ADS_URL", ""},
      {R::subscriptions(), "PURCHASE_SUBSCRIPTIONS_URL", "?language={lang}"},
      {R::subscriptionsActive(), "PURCHASE_SUBSCRIPTION_URL", "?language={lang}"},
      {R::subscriptionPurchase(), "PURCHASE_SUBSCRIPTION_URL", "?language={lang}"},
      {R::changeSubscriptionStatus("a7", "canceled"), "SUBSCRIPTION_STATUS_URL", "?status=canceled&device_uid={dev}"},
      // Values are encoded for where they go: nothing can break the query.
      {R::contentInfoForLanguage("a&b c"), "CONTENT_INFO_URL",
       "?include_details=true&audio_language=a%26b%20c&language=a%26b%20c"},
      {R::contentInfo("a/b"), "CONTENT_INFO_URL", "/a%2Fb"},
  };
  // Language and device UID are not fixed by the test, so they are read from the same managers and
  // put into the expected text.
  const std::string lang = KLLocalizationManager::sharedInstance().currentLanguageIsoLabel();
  const std::string dev = KLDeviceManager::sharedInstance().getDeviceUID();
  auto fill = [&](std::string text) {
    auto replace = [&](const std::string& from, const std::string& to) {
      // The search goes on behind the inserted text. A value that contained its own placeholder
      // would otherwise be replaced without end.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    // The long names are the placeholders of the configured templates, the short ones those of the
    // table. The values 17 and a7 must match the arguments given in the rows for the channel
    // changes and the subscription status.
    replace("{regionId}", "1");
    replace("{userId}", "1001");
    replace("{channelId}", "17");
    replace("{activeSubscriptionId}", "a7");
    replace("{lang}", lang);
    replace("{dev}", dev);
    return text;
  };
  for (const auto& c : cases) {
    // A fresh error for each case, so that the failure text belongs to the resource named beside
    // it. The assertion must come before the path is dereferenced.
    platform::ErrorPtr error;
    auto path = c.resource.path(&error);
    ASSERT_TRUE(path) << c.resource.name() << ": " << (error ? error->localizedDescription() : "");
    EXPECT_EQ(*path, fill(config(c.key) + c.suffix)) << c.resource.name();
  }
}

// One request object is used for GET, PUT and POST in turn. The configuration is changed only at
// the end, because the first check expects version 7 in the Accept header.
TEST_F(NetworkRequestTest, SignedRequestCarriesMediaTypeMethodAndBody) {
  NetworkRequest request(R::products());
  auto get = request.urlRequest();
  ASSERT_TRUE(get);
  EXPECT_EQ(get->httpMethod(), "GET");
  EXPECT_EQ(get->url().absoluteString(), baseUrl() + "/restapi/rest/1/store/products");
  EXPECT_EQ(get->valueForHTTPHeaderField("Accept"), "application/vnd.kolvane+json;version=7");
  EXPECT_EQ(get->timeoutInterval(), 20);
  EXPECT_EQ(get->cachePolicy(), platform::net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData);
  // rfind with position 0 is a test for the prefix. The rest of an OAuth header changes from
  // request to request, so it is not compared.
  EXPECT_TRUE(get->valueForHTTPHeaderField("Authorization")->rfind("OAuth realm=", 0) == 0);

  // PUT without parameters: no body, no form type.
  auto put = request.urlRequestWithParameters(std::nullopt, std::nullopt, NetworkRequest::Method::put);
  ASSERT_TRUE(put);
  EXPECT_EQ(put->httpMethod(), "PUT");
  EXPECT_TRUE(put->httpBody().empty());
  EXPECT_FALSE(put->valueForHTTPHeaderField("Content-Type"));

  // A caller's Accept replaces the versioned type; form fields are the body.
  auto post = request.urlRequestWithParameters(NetworkRequest::HeaderFields{{"Accept", "text/plain"}},
                                               NetworkRequest::Parameters{{"b", "x&y"}, {"a", "1 2"}},
                                               NetworkRequest::Method::post);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->valueForHTTPHeaderField("Accept"), "text/plain");
  EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
  // The fields are given as b, a but sent sorted by key. The space becomes %20 and the ampersand
  // %26, so "x&y" stays one value.
  EXPECT_EQ(std::string(post->httpBody().begin(), post->httpBody().end()), "a=1%202&b=x%26y");

  // Version 0 is written as the single digit.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.PLATFORM_VERSION", 0}}, true);
  // The request object is older than the configuration change, so this also shows that the version
  // is read when the URL request is built, not when the object is made.
  EXPECT_EQ(request.urlRequest()->valueForHTTPHeaderField("Accept"), "application/vnd.kolvane+json;version=0");
}

TEST_F(NetworkRequestTest, AddressPathIsReplacedAndPortNeverAdded) {
  // The address gets an extra path and a separate port. Neither appears in the result: the
  // endpoint's path takes the place of "/base/path", and the only port is the one already in
  // baseUrl().
  KLConfigurationManager::sharedInstance().updateServerConfig(baseUrl() + "/base/path", "8080");
  auto request = NetworkRequest(R::ads()).urlRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url().absoluteString(), baseUrl() + "/restapi/rest/1/ads");
}

TEST_F(NetworkRequestTest, MissingPreconditionsAreErrorsNotCrashes) {
  // No endpoint configured.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.ADS_URL", ""}}, true);
  platform::ErrorPtr error;
  // An endpoint set to empty text counts as not configured. The result is empty and the error is
  // filled in, with no exception to catch.
  EXPECT_FALSE(NetworkRequest(R::ads()).urlRequest(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "kol");

  // No address.
  KLConfigurationManager::sharedInstance().updateServerConfig("", "");
  // Cleared so that the error of the first half cannot satisfy the check of the second. Only the
  // endpoint for ads was blanked, so for the products it is the missing address that makes the
  // request fail.
  error.reset();
  EXPECT_FALSE(NetworkRequest(R::products()).urlRequest(&error));
  EXPECT_TRUE(error);

}

// Uses the base fixture as it is: without signInProfile() there is no active profile.
class NetworkRequestSignedOutTest : public MiddlewareTest {};

TEST_F(NetworkRequestSignedOutTest, NoActiveProfileIsAnError) {
  platform::ErrorPtr error;
  // Gets a complete URL, so no path has to be built and the failure comes from the signing alone.
  // The second half goes through a resource and must report an error as well.
  EXPECT_FALSE(NetworkRequest::makeSignedRequest(*platform::net::URL::parse(baseUrl() + "/x"), std::nullopt,
                                                 std::nullopt, NetworkRequest::Method::get, &error));
  ASSERT_TRUE(error);
  error.reset();
  EXPECT_FALSE(NetworkRequest(R::productsPurchased()).urlRequest(&error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace lumidor
