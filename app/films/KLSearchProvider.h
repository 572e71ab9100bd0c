#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KLLastSearchResults;
class KLSearchResult;

// The middleware's catalogue search (class operations only): a query,
// narrowed by a search type and criteria words, answered as typed hits;
// and the profile's last search, which the search request keeps in the
// memory cache.
class KLSearchProvider {
 public:
  using Results = std::vector<std::shared_ptr<KLSearchResult>>;
  using ErrorPtr = platform::base::ErrorPtr;
  using Callback = std::function<void(std::optional<Results> results, ErrorPtr error)>;

  // The blocking search on a global queue; the callback runs once on the
  // main queue with (nothing, error) when the search reported an error and
  // (hits or nothing, nil) otherwise.
  static void searchResultsForQuery(const std::string& query, std::uint64_t searchType,
                                    const std::optional<std::vector<std::string>>& andSearchCriterias,
                                    Callback callback);
  // Blocking. Without a signed-in profile: nothing and error 20011 (logged).
  // A query that is blank once trimmed: nothing, no error, no request. The
  // query itself is sent as typed. Type 0 (or any value without a word)
  // sends no type; nil or no criteria send none. A failed or unreadable
  // answer: nothing, no error ("Could not fetch search results!").
  static std::optional<Results> getSearchResultsForQuery(const std::string& query, std::uint64_t searchType,
                                                         const std::optional<std::vector<std::string>>& andSearchCriterias,
                                                         ErrorPtr* error);
  // The signed-in profile's last search while it is fresh in the memory
  // cache; nothing otherwise. Without a profile: error 20011 as above.
  static std::shared_ptr<KLLastSearchResults> getLastSearchResultsWithError(ErrorPtr* error);
  static std::optional<std::string> stringForSearchCriteria(std::uint64_t criteria);
};

}  // namespace lumidor
