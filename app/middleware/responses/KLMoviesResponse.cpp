/*
 * Loads one page of films for a category, where negative category ids stand for special lists and
 * positive ones for real categories. The id picks the URL and its query; the answer is then stored
 * in the object as the films and their total. Callers read the result from there, since processing
 * returns Null whether it worked or not.
 */
#include "middleware/responses/KLMoviesResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::format;

std::string KLMoviesResponse::orderWordForCategory(std::int64_t categoryId) {
  switch (categoryId) {
    case -6: return "most-purchased";
    case -3: return "top-rated";
    case -2: return "latest";
    case -1: return "most-watched";
    default: return "";
  }
}

std::string KLMoviesResponse::requestUrl() const {
  const auto& configuration = KLConfigurationManager::sharedInstance();
  const Any region = KLUserRequestsSupport::region();
  const std::int64_t category = movieCategoryId_.intValue();
  const KLRequestURL::Placeholders regionAndUser = {{"{regionId}", region},
                                                    {"{userId}", KLUserRequestsSupport::activeUserId()}};
  // This case and -7 have to be tested before the general negative branch, which would otherwise
  // send them to the film list with an empty order word.
  if (category == -5) {
    return KLRequestURL::fill(configuration.VOD_RECOMMENDATIONS_URL(), regionAndUser) +
           format("?page=%li", pageNumber_);
  }
  if (category == -7) {
    return KLRequestURL::fill(configuration.USER_FAVORITES_MOVIES_URL(), regionAndUser) +
           format("?page=%li", pageNumber_);
  }
  const std::string movies = KLRequestURL::fill(configuration.MOVIES_LIST_URL(), {{"{regionId}", region}});
  if (category < 0) {
    return movies + format("?page=%li&order_type=%@&page_size=%@", pageNumber_, orderWordForCategory(category),
                           kMoviesPageSize);
  }
  // For category 12 and page 2 the query starts "?category_id=12&page=2"; 0 falls through to the
  // unfiltered list below.
  if (category >= 1) {
    return movies + format("?category_id=%@&page=%li&page_size=%@", KLRequestURL::queryValue(movieCategoryId_),
                           pageNumber_, kMoviesPageSize);
  }
  return movies + format("?page=%li", pageNumber_);
}

Any KLMoviesResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) {
    KLLog(3, "Failed to process movies response!");
    return Any();
  }
  const Any& list = response["list"];
  // As after a failed check, the films and total of the previous answer stay in place.
  if (list.isNull()) return Any();
  std::vector<KLMovieInfoPtr> movies;
  if (const platform::base::Array* elements = list.getArray()) {
    movies.reserve(elements->size());
    for (const Any& element : *elements) {
      platform::base::ErrorPtr error;
      if (auto info = KLMovieInfo::initWithDictionary(element, &error)) {
        movies.push_back(std::move(info));
      } else {
        KLLog(3, "%@", error ? error->localizedDescription() : std::string("Failed to map a movie."));
      }
    }
  }
  // Replaced only after the whole list is mapped. A "list" that is not an array ends up here as no
  // films.
  movies_ = std::move(movies);
  const Any& rowCount = response["rowCount"];
  const std::int64_t total = rowCount.isNull() ? 0 : rowCount.intValue();
  // Clamped before the cast to unsigned, where -1 would become 18446744073709551615. The total is
  // the server's count, so it can differ from the number of films held.
  totalMoviesCount_ = total > 0 ? static_cast<std::uint64_t>(total) : 0;
  return Any();
}

}  // namespace lumidor
