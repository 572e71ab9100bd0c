/*
 * Builds the search address and turns the answer into hits, sharing what they carry through the
 * memory cache on the way. processResponse only wraps the outcome of processSearchResponse, so
 * both entry points have the same cache effects. Programmes are cached one by one while the hits
 * are walked; content infos are gathered first and merged into the region's dictionary at the end,
 * under a process-wide lock.
 */
#include "middleware/responses/KLSearchResponse.h"

#include <mutex>

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLLastSearchResults.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;

namespace {

// The region's MOVIES dictionary is read, extended and stored back; two
// searches answering at once must not lose one another's entries.
std::mutex& moviesMergeMutex() {
  // Allocated once and never freed, so the mutex outlives static destruction and a search that
  // ends during exit can still lock it.
  static auto* m = new std::mutex;
  return *m;
}

}  // namespace

std::string KLSearchResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().SEARCH_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  url += "?query=" + KLRequestURL::queryValue(query_);
  if (!type_.empty()) url += "&search_type=" + KLRequestURL::queryValue(type_);
  if (!criterias_.empty()) {
    std::string joined;
    for (const auto& criteria : criterias_) {
      // Words are encoded one by one and the commas added afterwards, so the separators stay
      // literal: criteria a and b give "a,b".
      if (!joined.empty()) joined += ",";
      joined += KLRequestURL::queryValue(criteria);
    }
    url += "&search_criteria=" + joined;
  }
  return url;
}

std::optional<std::vector<std::shared_ptr<KLSearchResult>>> KLSearchResponse::processSearchResponse(
    const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* elements = response.getArray();
  // An empty array passes this test and counts as a successful search without hits.
  if (!lastResponsePassed() || !elements) {
    KLLog(3, "Failed to process search response!");
    return std::nullopt;
  }
  auto& cache = KLCacheManager::sharedInstance();
  const Any region = KLUserRequestsSupport::region();

  std::vector<std::shared_ptr<KLSearchResult>> results;
  Dictionary contentInfos;
  for (const Any& element : *elements) {
    platform::base::ErrorPtr error;
    auto result = KLSearchResult::initWithDictionary(element, &error);
    if (!result) {
      KLLog(3, "Could not decode search result: %@", error ? error->localizedDescription() : std::string());
      continue;
    }
    // Added before the type is looked at, so the continues below skip only the caching and not the
    // hit.
    results.push_back(result);
    const std::uint64_t type = result->type();
    if (type == KLSearchResultTypeMovie || type == KLSearchResultTypeInfo) {
      auto contentInfo = result->getContentInfo();
      if (!contentInfo) continue;
      const auto& id = contentInfo->contentInfoId();
      if (!id || id->empty()) {
        // Nothing to key it by: the hit keeps its content info rather than
        // losing it.
        KLLog(3, "Search result of type %@ has no contentInfoId; its content info stays on the result.",
              KLSearchResult::stringForSearchType(type).value_or(""));
        continue;
      }
      // Keyed first and then detached from the hit. results holds the same object, so the hit
      // returned to the caller has lost its content info too.
      contentInfos.set(*id, Any::object(contentInfo));
      result->removeMovieInfo();
    } else if (type == KLSearchResultTypeProgram) {
      if (const auto& program = result->program()) {
        cache.setObject(program, platform::base::format("%@-%@", region, program->id()), KLCacheType::EPG_PROGRAMS);
      }
    }
  }

  // Stored even when no hit mapped; the criteria are left unset when the search had none.
  auto last = std::make_shared<KLLastSearchResults>();
  last->setSearchQuery(query_);
  last->setSearchResults(results);
  if (!criterias_.empty()) last->setSearchCriteria(criterias_);
  cache.setObject(last, platform::base::format("%@-%@", region, KLUserRequestsSupport::activeUserId()),
                  KLCacheType::LAST_SEARCH_RESULT);

  if (!contentInfos.empty()) {
    const std::string key = platform::base::format("%@", region);
    std::lock_guard lock(moviesMergeMutex());
    const Any cached = cache.objectForKey(key, KLCacheType::MOVIES);
    const Dictionary* existing = cached.getDictionary();
    if (existing && !existing->empty()) {
      // Merging into a copy keeps the dictionary read from the cache unaltered until the store.
      // With ids 1 and 2 cached and 3 found, the region ends up with 1, 2 and 3.
      Dictionary merged = *existing;
      merged.merge(contentInfos);
      cache.setObject(Any(std::move(merged)), key, KLCacheType::MOVIES);
    } else {
      cache.setObject(Any(std::move(contentInfos)), key, KLCacheType::MOVIES);
    }
  }
  return results;
}

KLServerResponse::Any KLSearchResponse::processResponse(const Any& response) {
  auto results = processSearchResponse(response);
  // Null marks a failure and an empty array a search without hits, so callers can tell the two
  // apart.
  if (!results) return Any();
  platform::base::Array out;
  out.reserve(results->size());
  for (auto& result : *results) out.push_back(Any::object(result));
  return Any(std::move(out));
}

}  // namespace lumidor
