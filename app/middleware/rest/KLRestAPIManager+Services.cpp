// The operations of KLRestAPIManager for the fling command and the
// catalogue search.
#include "middleware/records/KLSearchResult.h"
#include "middleware/responses/KLFlingResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLSearchResponse.h"

namespace lumidor {

using platform::base::Any;

// Runs one blocking call and reports only success or failure: false stands alike for no current
// user, no answer and an answer that processFlingResponse turns down, so a caller cannot tell
// these apart.
bool KLRestAPIManager::requestFlingContentWithCommand(const std::string& command,
                                                      const std::vector<std::string>& arguments,
                                                      const std::string& deviceUid) {
  if (!checkIfValidSession()) return false;
  KLFlingResponse request(command, arguments, deviceUid);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processFlingResponse(answer);
}

// Unlike the fling command, the search does not ask for a valid session, so it also runs with no
// current user.
std::optional<std::vector<std::shared_ptr<KLSearchResult>>> KLRestAPIManager::requestSearchResultsForQuery(
    const std::string& query, const std::string& type, const std::vector<std::string>& andCriterias) {
  KLSearchResponse request(query, type, andCriterias);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // No answer gives nullopt here; otherwise the result is whatever processSearchResponse makes of
  // the answer.
  if (answer.isNull()) return std::nullopt;
  return request.processSearchResponse(answer);
}

}  // namespace lumidor
