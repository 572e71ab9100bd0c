#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The region's channel categories: GET CATEGORIES_LIST_URL?language=L; the
// answer is a JSON array.
class KLChannelCategoriesResponse : public KLServerResponse {
 public:
  using Categories = std::vector<KLChannelCategoryInfoPtr>;

  std::string requestUrl() const override;

  // The categories in answer order (elements that do not map are logged and
  // skipped); nullopt, logged, for an invalid answer or one that is not an array.
  std::optional<Categories> processCategories(const Any& response);

  // The parsed categories once an answer arrived; nullopt before and when the parse failed.
  std::optional<Categories> categories() const;
  void setCategories(std::optional<Categories> categories);

 private:
  mutable std::mutex mutex_;
  std::optional<Categories> categories_;
};

// The profile's own categories: GET USER_CATEGORIES_LIST_URL?language=L; the
// answer is a JSON array.
class KLUserChannelCategoriesResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // Category id → the profile's version; nullopt, logged, for an invalid
  // answer or one that is not an array.
  std::optional<KLUserChannelCategoryInfoMap> processCategories(const Any& response);
};

// Saves the profile's channel order of one category:
// POST USER_CATEGORIES_LIST_URL/{categoryId} with the form fields
// device_uid and list (the ids joined by ",").
class KLSaveUserChannelCategoryWithSortedChannelsResponse : public KLServerResponse {
 public:
  KLSaveUserChannelCategoryWithSortedChannelsResponse(Any categoryId, platform::base::Array sortedChannelIds)
      : categoryId_(std::move(categoryId)), sortedChannelIds_(std::move(sortedChannelIds)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // True for a valid answer; false, logged, otherwise (no answer included).
  bool processSave(const Any& response);

  const Any& categoryId() const { return categoryId_; }
  const platform::base::Array& sortedChannelIds() const { return sortedChannelIds_; }

 private:
  const Any categoryId_;
  const platform::base::Array sortedChannelIds_;
};

}  // namespace lumidor
