/*
 * Fetches a region's channel categories and a profile's own versions of them, and saves the
 * channel order of one category. Both readers hand the answer to didReceiveResponse() before
 * asking lastResponsePassed(), then map the array element by element, so one bad element does not
 * cost the rest. The region's list keeps answer order, while the profile's is keyed by id. Parsing
 * does not store anything: the region's categories reach categories() only through
 * setCategories().
 */
#include "middleware/responses/KLChannelCategoriesResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

namespace {

// Brings its own "?", so it has to be the first query part after a finished path.
std::string languageQuery() {
  return platform::base::format("?language=%@", KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage()));
}

// Shared by the profile's list and the save request. It carries no query because the save request
// still appends a path segment to it.
std::string userCategoriesPath() {
  return KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().USER_CATEGORIES_LIST_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
}

}  // namespace

std::string KLChannelCategoriesResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().CATEGORIES_LIST_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}}) +
         languageQuery();
}

std::optional<KLChannelCategoriesResponse::Categories> KLChannelCategoriesResponse::processCategories(
    const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* elements = response.getArray();
  if (!lastResponsePassed() || !elements) {
    KLLog(3, "Failed to process channelCategories response!");
    return std::nullopt;
  }
  Categories categories;
  categories.reserve(elements->size());
  for (const Any& element : *elements) {
    platform::base::ErrorPtr error;
    auto category = KLChannelCategoryInfo::initWithDictionary(element, &error);
    if (!category) {
      KLUserRequestsSupport::logMappingFailure("KLChannelCategoryInfo", error);
      continue;
    }
    categories.push_back(std::move(category));
  }
  return categories;
}

// Hands out a copy made under the lock, so a caller can walk it while another thread calls
// setCategories().
std::optional<KLChannelCategoriesResponse::Categories> KLChannelCategoriesResponse::categories() const {
  std::lock_guard lock(mutex_);
  return categories_;
}
void KLChannelCategoriesResponse::setCategories(std::optional<Categories> categories) {
  std::lock_guard lock(mutex_);
  categories_ = std::move(categories);
}

// ---- the profile's categories ----

std::string KLUserChannelCategoriesResponse::requestUrl() const { return userCategoriesPath() + languageQuery(); }

std::optional<KLUserChannelCategoryInfoMap> KLUserChannelCategoriesResponse::processCategories(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* elements = response.getArray();
  if (!lastResponsePassed() || !elements) {
    KLLog(3, "Failed to process userChannelCategories response!");
    return std::nullopt;
  }
  KLUserChannelCategoryInfoMap categories;
  for (const Any& element : *elements) {
    platform::base::ErrorPtr error;
    auto category = KLUserChannelCategoryInfo::initWithDictionary(element, &error);
    if (!category) {
      KLUserRequestsSupport::logMappingFailure("KLUserChannelCategoryInfo", error);
      continue;
    }
    const Any id = category->id();
    if (id.isNull()) continue;  // cannot be keyed
    // If two elements carry the same id, the later one replaces the earlier.
    categories[id.intValue()] = std::move(category);
  }
  return categories;
}

// ---- saving a category's order ----

std::string KLSaveUserChannelCategoryWithSortedChannelsResponse::requestUrl() const {
  // The id is encoded as a single path segment, so its characters cannot split the path.
  return userCategoriesPath() + "/" + KLRequestURL::pathSegment(categoryId_);
}

// The order of sortedChannelIds_ is the order sent: ids reading 7, 12 and 3 give "7,12,3". An
// empty array still sends the "list" field, with empty text.
std::optional<KLOAuthParameters> KLSaveUserChannelCategoryWithSortedChannelsResponse::requestParameters() const {
  std::string joined;
  for (std::size_t i = 0; i < sortedChannelIds_.size(); ++i) {
    if (i > 0) joined += ",";
    joined += sortedChannelIds_[i].stringValue();
  }
  return KLOAuthParameters{{"device_uid", deviceUid()}, {"list", joined}};
}

bool KLSaveUserChannelCategoryWithSortedChannelsResponse::processSave(const Any& response) {
  // A null answer counts as a failed save and is not passed to didReceiveResponse(), so this call
  // records nothing for it.
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return true;
  }
  KLLog(3, "Failed to process userChannelCategories response!");
  return false;
}

}  // namespace lumidor
