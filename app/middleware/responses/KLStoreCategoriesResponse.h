#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "platform/base/Any.h"

namespace lumidor {

class KLStoreCategory;

// The region's store categories: GET STORE_CATEGORIES_URL with the given
// query parameters (names and values percent-encoded) and the language.
class KLStoreCategoriesResponse : public KLServerResponse {
 public:
  using Categories = std::vector<std::shared_ptr<KLStoreCategory>>;

  // nullopt: no query parameters ("?language=..."); an empty dictionary
  // still opens the query ("?&language=...").
  explicit KLStoreCategoriesResponse(std::optional<platform::base::Dictionary> queryParams = std::nullopt);
  static std::shared_ptr<KLStoreCategoriesResponse> initWithQueryParams(
      std::optional<platform::base::Dictionary> queryParams);

  std::string requestUrl() const override;

  // The common check; an invalid answer gives error 10002 "Could not create
  // store categories. Invalid Response!" and false; a missing "list" false
  // without an error; otherwise the categories that map (each with isSystem
  // NO) replace the stored ones, a failing element's error goes to `error`,
  // and true.
  bool processResponse(const Any& response, ErrorPtr* error);
  using KLServerResponse::processResponse;

  const std::optional<platform::base::Dictionary>& queryParams() const { return queryParams_; }
  const Categories& storeCategories() const { return storeCategories_; }

 private:
  std::optional<platform::base::Dictionary> queryParams_;
  Categories storeCategories_;
};

}  // namespace lumidor
