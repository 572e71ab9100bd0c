#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

class KLSearchResult;

// The last catalogue search of a profile: the query as it was sent, the hits
// in answer order, and the criteria words (nothing when the search had
// none). The search request keeps one in the memory cache (type
// LAST_SEARCH_RESULT, key "<region>-<user id>"). The setters copy; the hits
// themselves are shared with the screens.
class KLLastSearchResults {
 public:
  KLLastSearchResults() = default;
  KLLastSearchResults(const KLLastSearchResults&) = delete;
  KLLastSearchResults& operator=(const KLLastSearchResults&) = delete;

  std::string searchQuery() const;
  void setSearchQuery(std::string searchQuery);
  std::vector<std::shared_ptr<KLSearchResult>> searchResults() const;
  void setSearchResults(std::vector<std::shared_ptr<KLSearchResult>> searchResults);
  std::optional<std::vector<std::string>> searchCriteria() const;
  void setSearchCriteria(std::optional<std::vector<std::string>> searchCriteria);

 private:
  mutable std::mutex mutex_;
  std::string searchQuery_;
  std::vector<std::shared_ptr<KLSearchResult>> searchResults_;
  std::optional<std::vector<std::string>> searchCriteria_;
};

using KLLastSearchResultsPtr = std::shared_ptr<KLLastSearchResults>;

}  // namespace lumidor
