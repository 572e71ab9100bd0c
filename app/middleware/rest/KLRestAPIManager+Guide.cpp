// The operations of KLRestAPIManager for the programme guide, programme
// details and recommendations.
#include "middleware/responses/KLEpgResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"

#include "core/KLError.h"

namespace lumidor {

using platform::base::Any;

std::optional<std::vector<std::shared_ptr<KLProgram>>> KLRestAPIManager::requestEpgForDate(
    platform::base::Date epgDate, const Any& andChannelId, long* httpStatus, bool ignoringLocalCache,
    platform::base::ErrorPtr* error) {
  KLEpgResponse request(epgDate, andChannelId);
  request.setIgnoresLocalCache(ignoringLocalCache);
  platform::base::ErrorPtr failure;
  const Any answer = performRequest(request, httpStatus, &failure);
  if (answer.isNull()) {
    platform::base::setError(error, failure ? failure : KLError::errorWithCode(10002));
    return std::nullopt;
  }
  auto programs = request.processPrograms(answer);
  if (programs.empty() && !request.answerWasAGuide()) {
    platform::base::setError(error, request.error() ? request.error() : KLError::errorWithCode(10003));
  }
  return programs;
}

std::shared_ptr<KLProgram> KLRestAPIManager::requestProgramById(const Any& programId) {
  KLProgramResponse request(programId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processProgram(answer);
}

std::optional<platform::base::Array> KLRestAPIManager::requestTVRecomendations(long* httpStatus) {
  KLTVRecomendationsResponse request;
  const Any answer = performRequest(request, httpStatus);
  if (answer.isNull()) return std::nullopt;
  return request.processRecommendations(answer);
}

}  // namespace lumidor
