/*
 * Turns a resource case into a signed URL request in three stages. The path stage takes the
 * endpoint template from the configuration, fills its placeholders from the user manager or the
 * case's own values, and adds the query. The result is resolved against the middleware address,
 * then the builder adds headers, body and signature. Each stage hands back nothing and sets the
 * error when it fails, and the next stage does not run. Configuration, region, user, language and
 * token are read from shared managers at build time, so the same resource can give a different
 * request later.
 */
#include "pipeline/NetworkRequest.h"

#include <algorithm>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/net/PercentEncoding.h"

namespace lumidor {

using platform::ErrorPtr;
using platform::base::Error;
using platform::net::URL;
using platform::net::URLRequest;
using Resource = NetworkRequest::Resource;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// Path, URL and signing failures share this one domain and the code -1, so only the text tells
// them apart.
ErrorPtr makeError(const std::string& text) { return Error::make(NetworkRequest::kErrorDomain, -1, text); }

// Edits the text in place. The searched text must not be empty, because an empty one matches at
// every position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted value, not at its start, so a value that itself contains
  // the placeholder is not replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A query value: only unreserved characters stay, so "&", "=", "+", spaces
// and non-ASCII text cannot change the query's meaning or break the URL.
std::string q(const std::string& value) { return platform::net::encodeUnreserved(value); }
// Expects raw text: a value that is already encoded would be encoded twice, turning "%20" into
// "%2520".
std::string seg(const std::string& value) { return platform::net::encodePathSegment(value); }

// A list value: sorted by string, each element encoded, joined by ",".
std::string listValue(Resource::List list) {
  // The list is a by-value copy, so the caller's order stays as it was. Sorting makes the same set
  // of ids give the same URL in whatever order it came. The order is by text, not by number: "9"
  // and "10" become "10,9".
  std::sort(list.begin(), list.end());
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    // Elements are encoded one by one and the commas added afterwards, so a comma inside an
    // element becomes "%2C" and cannot be taken for a separator.
    out += q(list[i]);
  }
  return out;
}

// Read again for each path, so a language switch shows in the next request built, not in those
// already made.
std::string language() { return KLLocalizationManager::sharedInstance().currentLanguageIsoLabel(); }

// Which placeholders a case fills from the user manager.
enum class User { none, current, own };

// Decides who supplies {userId}: the signed-in user, the id stored in the resource, or nobody. A
// new case whose template holds {userId} must be listed here, since the default leaves the
// placeholder in the path unfilled.
User userRule(Resource::Case c) {
  using C = Resource::Case;
  switch (c) {
    case C::channelsHidden:
    case C::channelsChanges:
    case C::userChannelsCategories:
    case C::channelChanges:
    case C::productsPurchased:
    case C::productsPurchase:
    case C::subscriptionsActive:
    case C::subscriptionPurchase:
    case C::changeSubscriptionStatus:
      return User::current;
    // These two carry the user id given to their factory, so they can be built without a signed-in
    // user being looked up for the path.
    case C::productsFavourite:
    case C::productsRecommended:
      return User::own;
    default:
      return User::none;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Cases

Resource Resource::channelsHidden(std::string targetUserId) {
  // The braces set only the first field, kind, and leave the others at their defaults. This holds
  // for all the factories, so kind must stay the first field of Resource.
  Resource r{Case::channelsHidden};
  // This id ends up as the last path segment. It is separate from the {userId} placeholder, which
  // is filled with the current user for this case.
  r.id = std::move(targetUserId);
  return r;
}
Resource Resource::channelChanges(ChannelChangeParams params) {
  Resource r{Case::channelChanges};
  r.channelChange = std::move(params);
  return r;
}
Resource Resource::contentInfo(std::string infoId) {
  Resource r{Case::contentInfo};
  r.id = std::move(infoId);
  return r;
}
Resource Resource::contentInfoItems(std::optional<List> infoIds, std::optional<List> subscriptionIds,
                                    std::optional<std::string> orderType) {
  // A missing list and an empty one differ here: a missing list drops its query pair, while an
  // empty one sends the name with an empty value.
  Resource r{Case::contentInfoItems};
  r.ids = std::move(infoIds);
  r.subscriptionIds = std::move(subscriptionIds);
  r.option = std::move(orderType);
  return r;
}
Resource Resource::contentInfoFromStatistics(std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                             std::string orderType, std::optional<List> subscriptionIds) {
  Resource r{Case::contentInfoFromStatistics};
  r.page = page;
  r.pageSize = pageSize;
  // The order type is required by the signature but shares the optional field, so the path code
  // still reads it with a fallback.
  r.option = std::move(orderType);
  r.subscriptionIds = std::move(subscriptionIds);
  return r;
}
Resource Resource::contentInfoForLanguage(std::string language) {
  Resource r{Case::contentInfoForLanguage};
  r.text = std::move(language);
  return r;
}
Resource Resource::contentMedia(std::string mediaId) {
  Resource r{Case::contentMedia};
  r.id = std::move(mediaId);
  return r;
}
Resource Resource::contentMediaItems(List mediaIds, std::optional<std::string> mediaProfile) {
  Resource r{Case::contentMediaItems};
  // The ids are not optional for this case, so content_media_id_list is part of the query even
  // when the list is empty.
  r.ids = std::move(mediaIds);
  r.option = std::move(mediaProfile);
  return r;
}
Resource Resource::contentMediaForContentInfo(std::string contentInfoId) {
  Resource r{Case::contentMediaForContentInfo};
  r.id = std::move(contentInfoId);
  return r;
}
Resource Resource::productsFromCategory(std::string categoryId, std::optional<std::int64_t> page,
                                        std::optional<std::int64_t> pageSize) {
  Resource r{Case::productsFromCategory};
  r.id = std::move(categoryId);
  r.page = page;
  r.pageSize = pageSize;
  return r;
}
Resource Resource::productsVisible(std::optional<List> privateSubscriptionIds, std::optional<std::string> orderType,
                                   std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize) {
  Resource r{Case::productsVisible};
  r.ids = std::move(privateSubscriptionIds);
  r.option = std::move(orderType);
  r.page = page;
  r.pageSize = pageSize;
  return r;
}
Resource Resource::productsPurchase(PurchaseParams params) {
  Resource r{Case::productsPurchase};
  r.purchase = std::move(params);
  return r;
}
Resource Resource::productsFavourite(std::string userId) {
  Resource r{Case::productsFavourite};
  r.id = std::move(userId);
  return r;
}
Resource Resource::productsRecommended(std::string userId) {
  Resource r{Case::productsRecommended};
  r.id = std::move(userId);
  return r;
}
Resource Resource::changeSubscriptionStatus(std::string activeSubscriptionId, std::string status) {
  Resource r{Case::changeSubscriptionStatus};
  // The two values go to different places: the id fills a placeholder inside the path, the status
  // becomes a query value.
  r.id = std::move(activeSubscriptionId);
  r.text = std::move(status);
  return r;
}

// Used in error texts. The switch has no default, so a compiler that checks enum switches can
// point out a case added without a name; the empty return is reached only for a value outside the
// enum.
std::string Resource::name() const {
  switch (kind) {
    case Case::channels: return "channels";
    case Case::channelsHidden: return "channelsHidden";
    case Case::channelsChanges: return "channelsChanges";
    case Case::channelsCategories: return "channelsCategories";
    case Case::userChannelsCategories: return "userChannelsCategories";
    case Case::channelChanges: return "channelChanges";
    case Case::contentInfo: return "contentInfo";
    case Case::contentInfoItems: return "contentInfoItems";
    case Case::contentInfoFromStatistics: return "contentInfoFromStatistics";
    case Case::contentInfoForLanguage: return "contentInfoForLanguage";
    case Case::contentMedia: return "contentMedia";
    case Case::contentMediaItems: return "contentMediaItems";
    case Case::contentMediaForContentInfo: return "contentMediaForContentInfo";
    case Case::products: return "products";
    case Case::productsFromCategory: return "productsFromCategory";
    case Case::productsVisible: return "productsVisible";
    case Case::productsPurchased: return "productsPurchased";
    case Case::productsPurchase: return "productsPurchase";
    case Case::productsFavourite: return "productsFavourite";
    case Case::productsRecommended: return "productsRecommended";
    case Case::productsMostPurchased: return "productsMostPurchased";
    case Case::promotions: return "promotions";
    case Case::adBlocks: return "adBlocks";
    case Case::ads: return "ads";
    case Case::subscriptions: return "subscriptions";
    case Case::subscriptionsActive: return "subscriptionsActive";
    case Case::subscriptionPurchase: return "subscriptionPurchase";
    case Case::changeSubscriptionStatus: return "changeSubscriptionStatus";
  }
  return "";
}

// Names the setting for the error shown when a template is empty. It must pair each case with the
// same setting as templateFor, or the error would point to the wrong key.
std::string Resource::configurationKey() const {
  switch (kind) {
    case Case::channels: return "CHANNELS_LIST_URL";
    case Case::channelsHidden: return "USER_PARENTAL_HIDDEN_CHANNELS_URL";
    case Case::channelsChanges: return "USER_CHANNELS_LIST_URL";
    case Case::channelsCategories: return "CATEGORIES_LIST_URL";
    case Case::userChannelsCategories: return "USER_CATEGORIES_LIST_URL";
    case Case::channelChanges: return "USER_CHANNEL_CHANGES_URL";
    case Case::contentInfo:
    case Case::contentInfoItems:
    case Case::contentInfoForLanguage: return "CONTENT_INFO_URL";
    case Case::contentInfoFromStatistics: return "CONTENT_INFO_STAG_URL";
    case Case::contentMedia:
    case Case::contentMediaItems:
    case Case::contentMediaForContentInfo: return "CONTENT_MEDIA_URL";
    case Case::products:
    case Case::productsFromCategory: return "STORE_PRODUCTS_URL";
    case Case::productsVisible: return "STORE_PRODUCTS_VISIBLE_URL";
    case Case::productsPurchased:
    case Case::productsPurchase: return "PURCHASED_PRODUCTS_URL";
    case Case::productsFavourite: return "USER_FAVOURITE_PRODUCTS_URL";
    case Case::productsRecommended: return "SYSTEM_PRODUCT_RECOMMENDATIONS_URL";
    case Case::productsMostPurchased: return "PURCHASED_GROUPS_MOST_PURCHASED";
    case Case::promotions: return "PROMOTIONS_LIST_URL";
    case Case::adBlocks: return "ADS_BLOCKS_URL";
    case Case::ads: return "ADS_URL";
    case Case::subscriptions: return "PURCHASE_SUBSCRIPTIONS_URL";
    case Case::subscriptionsActive:
    case Case::subscriptionPurchase: return "PURCHASE_SUBSCRIPTION_URL";
    case Case::changeSubscriptionStatus: return "SUBSCRIPTION_STATUS_URL";
  }
  return "";
}

namespace {

// Reads the template on each call, so a changed configuration takes effect with the next path.
// Several cases share one template and differ only in what path() adds: contentInfo appends an id
// segment, while contentInfoItems appends a query.
std::string templateFor(const Resource& r) {
  const auto& c = KLConfigurationManager::sharedInstance();
  using C = Resource::Case;
  switch (r.kind) {
    case C::channels: return c.CHANNELS_LIST_URL();
    case C::channelsHidden: return c.USER_PARENTAL_HIDDEN_CHANNELS_URL();
    case C::channelsChanges: return c.USER_CHANNELS_LIST_URL();
    case C::channelsCategories: return c.CATEGORIES_LIST_URL();
    case C::userChannelsCategories: return c.USER_CATEGORIES_LIST_URL();
    case C::channelChanges: return c.USER_CHANNEL_CHANGES_URL();
    case C::contentInfo:
    case C::contentInfoItems:
    case C::contentInfoForLanguage: return c.CONTENT_INFO_URL();
    case C::contentInfoFromStatistics: return c.CONTENT_INFO_STAG_URL();
    case C::contentMedia:
    case C::contentMediaItems:
    case C::contentMediaForContentInfo: return c.CONTENT_MEDIA_URL();
    case C::products:
    case C::productsFromCategory: return c.STORE_PRODUCTS_URL();
    case C::productsVisible: return c.STORE_PRODUCTS_VISIBLE_URL();
    case C::productsPurchased:
    case C::productsPurchase: return c.PURCHASED_PRODUCTS_URL();
    case C::productsFavourite: return c.USER_FAVOURITE_PRODUCTS_URL();
    case C::productsRecommended: return c.SYSTEM_PRODUCT_RECOMMENDATIONS_URL();
    case C::productsMostPurchased: return c.PURCHASED_GROUPS_MOST_PURCHASED();
    case C::promotions: return c.PROMOTIONS_LIST_URL();
    case C::adBlocks: return c.ADS_BLOCKS_URL();
    case C::ads: return c.ADS_URL();
    case C::subscriptions: return c.PURCHASE_SUBSCRIPTIONS_URL();
    case C::subscriptionsActive:
    case C::subscriptionPurchase: return c.PURCHASE_SUBSCRIPTION_URL();
    case C::changeSubscriptionStatus: return c.SUBSCRIPTION_STATUS_URL();
  }
  return {};
}

}  // namespace

// Rounds a size from 5 to 50 up to a step: 7 gives "10", 11 gives "20" and 21 gives "50". Anything
// outside that range, such as 3, 0 or a negative number, gives "5".
std::string Resource::pageSizeStep(std::int64_t pageSize) {
  if (pageSize >= 5 && pageSize <= 10) return "10";
  if (pageSize >= 11 && pageSize <= 20) return "20";
  if (pageSize >= 21 && pageSize <= 50) return "50";
  return "5";
}

// The path must not have a query yet, because "?" is added without looking for one, and the values
// must already be encoded. Given page_size=10 and page=2 for "/a", the result is
// "/a?page=2&page_size=10", since a shorter name sorts before a longer one that starts with it.
std::string Resource::appendQuery(std::string path, Pairs pairs) {
  // A stable sort keeps pairs of the same name in the order they were added.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string query;
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += name + "=" + value;
  }
  if (!query.empty()) path += "?" + query;
  return path;
}

// Works in a fixed order: template, region, user, then the case's own values and query. An error
// leaves at once, so no half-filled path is returned.
std::optional<std::string> Resource::path(ErrorPtr* error) const {
  std::string path = templateFor(*this);
  if (path.empty()) {
    platform::base::setError(error, makeError("No endpoint configured for " + configurationKey()));
    return std::nullopt;
  }
  auto& users = KLUserManager::sharedInstance();
  // The region is looked up only when the template asks for it, so a missing region does not stop
  // the other resources.
  if (path.find("{regionId}") != std::string::npos) {
    const auto region = users.getRegion();
    // The region may be stored as a number or as text, and both are written as text. Any other
    // kind, null included, ends the build.
    if (!region.isNumber() && !region.isString()) {
      platform::base::setError(error, makeError("No region for " + name()));
      return std::nullopt;
    }
    replaceAll(path, "{regionId}", seg(region.stringValue()));
  }
  const User rule = userRule(kind);
  // Without the placeholder in the template no user is needed, so the case can be built even when
  // nobody is signed in.
  if (rule == User::current && path.find("{userId}") != std::string::npos) {
    const auto user = users.getCurrentUser();
    if (!user || user->id().isNull()) {
      platform::base::setError(error, makeError("No current user for " + name()));
      return std::nullopt;
    }
    replaceAll(path, "{userId}", seg(user->id().stringValue()));
  } else if (rule == User::own) {
    replaceAll(path, "{userId}", seg(id));
  }

  using C = Case;
  Pairs pairs;
  auto optionalPair = [&](const char* n, const std::optional<std::string>& v) {
    // A missing value drops the whole pair, while an empty text still sends the name with an empty
    // value.
    if (v) pairs.emplace_back(n, q(*v));
  };
  switch (kind) {
    // Braced and appended pairs may be listed in any order here, because appendQuery sorts them at
    // the end. Cases that return early write their query by hand and keep the order written.
    case C::channels:
      pairs = {{"channel_type", "all"}, {"language", q(language())}, {"page", "1"}, {"page_size", "500"}};
      break;
    case C::channelsHidden:
    case C::contentInfo:
    case C::contentMedia:
      path += "/" + seg(id);
      break;
    case C::channelsCategories:
    // The profile's categories carry names that replace the region's, so
    // they are asked in the same language.
    case C::userChannelsCategories:
      return path + "?language=" + q(language());
    case C::channelChanges:
      replaceAll(path, "{channelId}", seg(channelChange.channelId));
      // Unlike optionalPair, a missing language is sent as an empty value, so the three names are
      // present in each such query.
      pairs = {{"audio_language", q(channelChange.audio_language.value_or(""))},
               {"device_uid", q(channelChange.deviceuid)},
               {"subtitle_language", q(channelChange.subtitle_language.value_or(""))}};
      break;
    case C::contentInfoItems:
      if (ids) pairs.emplace_back("content_info_id_list", listValue(*ids));
      pairs.emplace_back("include_details", "true");
      optionalPair("order_type", option);
      if (subscriptionIds) pairs.emplace_back("subscription_id_list", listValue(*subscriptionIds));
      break;
    case C::contentInfoFromStatistics:
      pairs.emplace_back("include_details", "true");
      pairs.emplace_back("order_type", q(option.value_or("")));
      // Paging needs both numbers; one alone is ignored. Page 2 with size 15 sends page=2 and
      // page_size=20, because this case rounds the size with pageSizeStep, while the product cases
      // send it as given.
      if (page && pageSize) {
        pairs.emplace_back("page", std::to_string(*page));
        pairs.emplace_back("page_size", pageSizeStep(*pageSize));
        if (subscriptionIds) pairs.emplace_back("subscription_id_list", listValue(*subscriptionIds));
      }
      break;
    case C::contentInfoForLanguage:
      // One language fills both names. The pairs are not in name order, so going through
      // appendQuery would change the address by moving audio_language to the front.
      return path + "?include_details=true&audio_language=" + q(text) + "&language=" + q(text);
    case C::contentMediaItems:
      pairs.emplace_back("content_media_id_list", listValue(ids.value_or(List{})));
      pairs.emplace_back("include_media_resources", "true");
      optionalPair("media_resource_profile", option);
      break;
    case C::contentMediaForContentInfo:
      return path + "?content_info_id=" + q(id) + "&include_media_resources=true";
    case C::productsFromCategory:
      pairs.emplace_back("language", "en");
      if (page && pageSize) {
        pairs.emplace_back("page", std::to_string(*page));
        pairs.emplace_back("page_size", std::to_string(*pageSize));
      }
      pairs.emplace_back("purchase_category_id", q(id));
      pairs.emplace_back("purchase_item_type", "on-demand");
      break;
    case C::productsVisible:
      // An empty list is treated like a missing one here, so the name is left out instead of being
      // sent without a value.
      if (ids && !ids->empty()) pairs.emplace_back("include_private_subscription_id_list", listValue(*ids));
      optionalPair("order_type", option);
      if (page && pageSize) {
        pairs.emplace_back("page", std::to_string(*page));
        pairs.emplace_back("page_size", std::to_string(*pageSize));
      }
      pairs.emplace_back("purchase_item_type", "on-demand");
      break;
    case C::productsPurchase:
      pairs = {{"device_uid", q(purchase.deviceUid)},           {"language", q(purchase.userLanguage)},
               {"offer_version", q(purchase.offerVersion)},     {"price_item_id", q(purchase.priceItemId)},
               {"purchase_group_id", q(purchase.purchaseGroupId)}, {"subscription_id", q(purchase.subscriptionId)}};
      break;
    case C::subscriptions:
    case C::subscriptionsActive:
    case C::subscriptionPurchase:
      pairs.emplace_back("language", q(language()));
      break;
    case C::changeSubscriptionStatus:
      // The placeholder is filled before the query is attached, so the replacement touches only
      // the template's text.
      replaceAll(path, "{activeSubscriptionId}", seg(id));
      return path + "?status=" + q(text) + "&device_uid=" + q(KLDeviceManager::sharedInstance().getDeviceUID());
    // The remaining cases add no query; their filled template is the whole relative address.
    default:
      break;
  }
  return appendQuery(std::move(path), std::move(pairs));
}

// ---------------------------------------------------------------------------
// Requests

std::optional<URL> NetworkRequest::resolvedURL(ErrorPtr* error) const {
  auto relative = resource.path(error);
  if (!relative) return std::nullopt;
  const std::string address = KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS();
  auto base = URL::parse(address);
  // A text without a scheme can still parse as a relative reference, but it could not serve as a
  // base: the result would have no scheme either.
  if (!base || base->scheme().empty()) {
    platform::base::setError(error, makeError("No valid MIDDLEWARE_ADDRESS configured"));
    return std::nullopt;
  }
  // By the resolution rules, a path that starts with "/" replaces the base's whole path, while one
  // without it replaces only what follows the base's last "/".
  auto url = URL::parse(*relative, *base);
  if (!url) {
    platform::base::setError(error, makeError("Invalid URL for " + resource.name() + ": " + *relative));
    return std::nullopt;
  }
  return url;
}

std::optional<URLRequest> NetworkRequest::urlRequest(ErrorPtr* error) const {
  return urlRequestWithParameters(std::nullopt, std::nullopt, Method::get, error);
}

// A failure to resolve the URL returns before anything is signed, with the error already set by
// resolvedURL.
std::optional<URLRequest> NetworkRequest::urlRequestWithParameters(const std::optional<HeaderFields>& headerFields,
                                                                   const std::optional<Parameters>& parameters,
                                                                   Method method, ErrorPtr* error) const {
  auto url = resolvedURL(error);
  if (!url) return std::nullopt;
  return makeSignedRequest(*url, headerFields, parameters, method, error);
}

// Static and free of any resource, so an absolute URL from elsewhere can be signed the same way.
// The pairs to sign are collected first, then the target and body are settled, and the header is
// computed last from them.
std::optional<URLRequest> NetworkRequest::makeSignedRequest(const URL& url,
                                                            const std::optional<HeaderFields>& headerFields,
                                                            const std::optional<Parameters>& parameters, Method method,
                                                            ErrorPtr* error) {
  auto& configuration = KLConfigurationManager::sharedInstance();
  const KLOAuthConsumer consumer = configuration.getConsumer();
  // Consumer and token are checked before any work on the request, so no unsigned request can come
  // out of here.
  if (consumer.key.empty()) {
    platform::base::setError(error, makeError("No OAuth consumer configured"));
    return std::nullopt;
  }
  auto token = KLUserManager::sharedInstance().getActiveUserAccessToken();
  if (!token) {
    platform::base::setError(error, makeError("No access token of an active profile"));
    return std::nullopt;
  }

  const char* methodName = method == Method::put ? "PUT" : method == Method::post ? "POST" : "GET";
  URL target = url;
  // The signer signs the query's pairs and the form fields together.
  KLOAuthParameters signed_;
  if (url.query()) {
    // Taken from the URL as passed in, before GET parameters join the target's query. Those are
    // added to the list separately below, so each pair is signed once.
    for (auto& [n, v] : platform::net::parseQuery(*url.query())) signed_.push_back({n, v});
  }
  std::string body;
  if (parameters) {
    platform::net::QueryItems items(parameters->begin(), parameters->end());
    // The signer receives names and values as the caller gave them, while the encoded forms below
    // are only for the URL or the body.
    for (const auto& [n, v] : items) signed_.push_back({n, v});
    std::string encoded;
    for (const auto& [n, v] : items) {
      if (!encoded.empty()) encoded += '&';
      encoded += KLOAuthParameter{n, v}.URLEncodedNameValuePair();
    }
    if (method == Method::get) {
      if (!encoded.empty()) {
        // The separator is put in only after a non-empty query: "page=1" with a=b gives
        // "page=1&a=b", and no query gives "a=b" without a leading "&".
        target = url.withQuery(url.query() && !url.query()->empty() ? *url.query() + "&" + encoded : encoded);
      }
    } else {
      body = std::move(encoded);
    }
  }

  URLRequest request(target, URLRequest::CachePolicy::reloadIgnoringLocalCacheData, kTimeoutInterval);
  request.setTimeoutInterval(kTimeoutInterval);
  request.setHTTPMethod(methodName);
  request.setValue("application/vnd.kolvane+json;version=" + std::to_string(configuration.PLATFORM_VERSION()),
                   "Accept");
  // Applied after Accept and before Content-Type and Authorization, so those two are set later
  // than a caller's field of the same name.
  if (headerFields) {
    for (const auto& [name, value] : *headerFields) request.setValue(value, name);
  }
  // An empty but present parameter map still sets the form type and an empty body on PUT and POST;
  // a missing map sets neither.
  if (parameters && method != Method::get) {
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(body);
  }
  KLOAuthSigner signer(consumer, token);
  // The signature covers the method, the address and the collected pairs, so changing any of them
  // after this line would make it invalid.
  request.setValue(signer.authorizationHeader(methodName, target.absoluteString(), signed_), "Authorization");
  return request;
}

}  // namespace lumidor
