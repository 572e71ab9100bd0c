/*
 * Looks up a single film through the film list, so the answer is a list that has to be unwrapped.
 * The typed method does the work and the generic one wraps its result.
 */
#include "middleware/responses/KLMovieResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLMovieResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().MOVIES_LIST_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()}}) +
         "?movie_id=" + KLRequestURL::queryValue(movieId_);
}

KLMovieInfoPtr KLMovieResponse::processMovie(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  // Exactly one element is required: an empty list means no such film, and with two or more there
  // is no telling which was meant, so both fail.
  if (lastResponsePassed() && list && list->size() == 1) {
    platform::base::ErrorPtr error;
    if (auto info = KLMovieInfo::initWithDictionary((*list)[0], &error)) return info;
    // The answer itself was fine here but its element did not map, so the mapper's own error is
    // logged when it gave one.
    KLLog(3, "%@", error ? error->localizedDescription() : std::string("Failed to map the movie."));
    return nullptr;
  }
  KLLog(3, "Failed to process movie response!");
  return nullptr;
}

Any KLMovieResponse::processResponse(const Any& response) { return Any::object(processMovie(response)); }

}  // namespace lumidor
