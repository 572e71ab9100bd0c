/*
 * Builds the address of the store's categories, with optional extra query parameters, and turns
 * the answer's list into category records. The base class judges the answer before the list is
 * read, and the stored categories change only once the list has been walked.
 */
#include "middleware/responses/KLStoreCategoriesResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

KLStoreCategoriesResponse::KLStoreCategoriesResponse(std::optional<platform::base::Dictionary> queryParams)
    : queryParams_(std::move(queryParams)) {}

std::shared_ptr<KLStoreCategoriesResponse> KLStoreCategoriesResponse::initWithQueryParams(
    std::optional<platform::base::Dictionary> queryParams) {
  return std::make_shared<KLStoreCategoriesResponse>(std::move(queryParams));
}

std::string KLStoreCategoriesResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().STORE_CATEGORIES_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  const std::string language = KLRequestURL::queryValue(Any(KLUserRequestsSupport::currentLanguage()));
  // Given parameters come before the language: a=1 with language en ends the address in
  // "?a=1&language=en".
  if (!queryParams_) return url + "?language=" + language;
  std::string query;
  for (const auto& [name, value] : *queryParams_) {
    if (!query.empty()) query += "&";
    query += KLRequestURL::queryValue(Any(name)) + "=" + KLRequestURL::queryValue(value);
  }
  return url + "?" + query + "&language=" + language;
}

bool KLStoreCategoriesResponse::processResponse(const Any& response, ErrorPtr* error) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) {
    platform::base::setError(
        error, KLError::errorWithDescription("Could not create store categories. Invalid Response!", 10002));
    return false;
  }
  const platform::base::Array* list = response["list"].getArray();
  // Unlike a refused answer, one without a list returns false and leaves error untouched.
  if (!list) return false;
  Categories categories;
  for (const Any& element : *list) {
    ErrorPtr elementError;
    if (auto category = KLStoreCategory::initWithDictionary(element, &elementError)) {
      // Set here for each mapped category, whatever the mapping left in the flag.
      category->setIsSystem(false);
      categories.push_back(std::move(category));
    } else {
      // The failing element is left out and the walk goes on, so error can be set although true is
      // returned.
      platform::base::setError(error, elementError);
    }
  }
  // Both false returns above come before this, so they keep the earlier categories.
  storeCategories_ = std::move(categories);
  return true;
}

}  // namespace lumidor
