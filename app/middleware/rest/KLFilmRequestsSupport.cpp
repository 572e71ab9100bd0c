/*
 * Builds id lists for request URLs and checks answers for the content request classes. Both checks
 * first pass the answer to the request with didReceiveResponse and then read the verdict it left
 * there, so that order must stay. parseList goes on to map the elements, while processAnyAnswer
 * needs only the verdict.
 */
#include "middleware/rest/KLFilmRequestsSupport.h"

#include <algorithm>

#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor::KLFilmRequestsSupport {

using platform::base::Any;

std::string joinedIdList(std::vector<std::string> ids) {
  // Sorting makes the text independent of the caller's order, so the same ids give the same URL
  // part. As text, "9" and "10" become "10,9"; duplicates stay.
  std::sort(ids.begin(), ids.end());
  std::string joined;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) joined += ",";
    joined += KLRequestURL::queryValue(Any(ids[i]));
  }
  return joined;
}

std::string joinedIdList(platform::base::Array ids) {
  std::stable_sort(ids.begin(), ids.end(), [](const Any& a, const Any& b) {
    // Two numbers compare by value, so 10 and 9 become "9,10" here.
    if (a.isNumber() && b.isNumber()) return a.doubleValue() < b.doubleValue();
    return a.stringValue() < b.stringValue();
  });
  std::string joined;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) joined += ",";
    joined += KLRequestURL::queryValue(ids[i]);
  }
  return joined;
}

bool parseList(KLServerResponse& request, const Any& response, const char* invalidText,
               platform::base::ErrorPtr* error,
               const std::function<bool(const Any& element, platform::base::ErrorPtr* error)>& map) {
  request.didReceiveResponse(response);
  if (!request.lastResponsePassed()) {
    platform::base::setError(error, KLError::errorWithDescription(std::string(invalidText), 10002));
    return false;
  }
  const Any& list = response["list"];
  if (list.isNull()) return false;
  if (const platform::base::Array* elements = list.getArray()) {
    for (const Any& element : *elements) {
      // A fresh error for each element keeps one element's failure from being reported for
      // another.
      platform::base::ErrorPtr mapError;
      if (!map(element, &mapError)) platform::base::setError(error, mapError);
    }
  }
  return true;
}

bool processAnyAnswer(KLServerResponse& request, const Any& response, const char* failureLog,
                      platform::base::ErrorPtr* error) {
  platform::base::ErrorPtr reason;
  if (!response.isNull()) {
    // An error body (a 404 for an unknown film, say) or the time-out is not
    // the middleware agreeing.
    request.didReceiveResponse(response);
    if (request.lastResponsePassed()) return true;
    reason = request.error();
  }
  KLLog(3, "%@", failureLog);
  // The reason is null when there was no answer, or when the request failed without leaving an
  // error; both give 10009.
  platform::base::setError(error, reason ? reason : KLError::errorWithCode(10009));
  return false;
}

}  // namespace lumidor::KLFilmRequestsSupport
