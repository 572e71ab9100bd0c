/*
 * Answers catalogue searches through the REST manager and looks up a profile's last search in the
 * cache. The asynchronous search wraps the blocking one: it runs it on a global queue and carries
 * hits and error to the main queue. Both the search and the cache lookup first ask for the
 * signed-in user and stop without one.
 */
#include "films/KLSearchProvider.h"

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLLastSearchResults.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "pavkit/NSString+Pavkit.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

namespace {

// The profile signed in, or nothing with error 20011 logged and handed back.
KLUserPtr currentUserOrError(platform::base::ErrorPtr* error) {
  // The error pointer may be null; the error is then only logged.
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (user) return user;
  auto made = KLError::errorWithCode(20011);
  KLLog(3, "%@", made ? made->localizedDescription() : std::string());
  if (error) *error = made;
  return nullptr;
}

}  // namespace

void KLSearchProvider::searchResultsForQuery(const std::string& query, std::uint64_t searchType,
                                             const std::optional<std::vector<std::string>>& andSearchCriterias,
                                             Callback callback) {
  // The query and criteria are copied into the task, since the caller's references may be gone by
  // the time it runs.
  platform::dispatch::global()->async([query, searchType, andSearchCriterias, callback = std::move(callback)]() mutable {
    ErrorPtr error;
    auto results = getSearchResultsForQuery(query, searchType, andSearchCriterias, &error);
    platform::dispatch::main()->async(
        [results = std::move(results), error = std::move(error), callback = std::move(callback)]() mutable {
          if (!callback) return;
          // Only a missing user sets an error. A blank query or a failed request therefore reaches
          // the callback as nothing with a null error, and a caller has to check the results as
          // well.
          if (error) {
            callback(std::nullopt, error);
          } else {
            callback(std::move(results), nullptr);
          }
        });
  });
}

std::optional<KLSearchProvider::Results> KLSearchProvider::getSearchResultsForQuery(
    const std::string& query, std::uint64_t searchType, const std::optional<std::vector<std::string>>& andSearchCriterias,
    ErrorPtr* error) {
  if (!currentUserOrError(error)) return std::nullopt;
  // Trimming serves this check alone: "  " stops here, while " news " goes on with its spaces.
  if (pavkit::string::trim(query).empty()) {
    KLLog(3, "Search query cannot be empty!");
    return std::nullopt;
  }
  // A search type without a word becomes an empty string, just as absent criteria become an empty
  // list below.
  const std::string type = KLSearchResult::stringForSearchType(searchType).value_or("");
  auto results = KLRestAPIManager::sharedInstance().requestSearchResultsForQuery(
      query, type, andSearchCriterias.value_or(std::vector<std::string>{}));
  if (!results) {
    KLLog(3, "Could not fetch search results!");
    return std::nullopt;
  }
  return results;
}

std::shared_ptr<KLLastSearchResults> KLSearchProvider::getLastSearchResultsWithError(ErrorPtr* error) {
  auto user = currentUserOrError(error);
  if (!user) return nullptr;
  // The key joins region and user id, so profiles do not see each other's last search, and a
  // change of region looks up a different entry. Whatever stores the entry must build the same
  // key.
  const std::string key = platform::base::format("%@-%@", KLUserRequestsSupport::region(), user->id());
  return KLCacheManager::sharedInstance().getObject<KLLastSearchResults>(key, KLCacheType::LAST_SEARCH_RESULT);
}

std::optional<std::string> KLSearchProvider::stringForSearchCriteria(std::uint64_t criteria) {
  return KLSearchResult::stringForSearchCriteria(criteria);
}

}  // namespace lumidor
