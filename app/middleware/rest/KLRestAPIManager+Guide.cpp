// The operations of KLRestAPIManager for the programme guide, programme
// details and recommendations.
#include "middleware/responses/KLEpgResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"

#include "core/KLError.h"

namespace lumidor {

using platform::base::Any;

namespace {

using Programs = std::vector<std::shared_ptr<KLProgram>>;

// Two overloads let requestGuide test either result shape. The pointer version dereferences
// without a check, so a take function that returns a shared list must return a non-null one.
bool isEmpty(const Programs& programs) { return programs.empty(); }
bool isEmpty(const std::shared_ptr<const Programs>& programs) { return programs->empty(); }

// A guide request and its programmes, as `take` reads them from the answer;
// nothing when no answer arrived.
template <class Take>
auto requestGuide(KLEpgResponse& request, long* httpStatus, platform::base::ErrorPtr* error, Take take)
    -> std::optional<decltype(take(request, Any()))> {
  // The failure is gathered locally first, so that code 10002 can stand in when the request failed
  // without giving a reason.
  platform::base::ErrorPtr failure;
  const Any answer = KLRestAPIManager::performRequest(request, httpStatus, &failure);
  if (answer.isNull()) {
    platform::base::setError(error, failure ? failure : KLError::errorWithCode(10002));
    return std::nullopt;
  }
  auto programs = take(request, answer);
  // An empty guide is a valid result and sets no error. An empty list from an answer that was no
  // guide sets one, yet the empty programmes are still returned, so a caller that cares must look
  // at error as well as at the optional.
  if (isEmpty(programs) && !request.answerWasAGuide()) {
    platform::base::setError(error, request.error() ? request.error() : KLError::errorWithCode(10003));
  }
  return programs;
}

}  // namespace

std::optional<std::vector<std::shared_ptr<KLProgram>>> KLRestAPIManager::requestEpgForDate(
    platform::base::Date epgDate, const Any& andChannelId, long* httpStatus, bool ignoringLocalCache,
    platform::base::ErrorPtr* error) {
  KLEpgResponse request(epgDate, andChannelId);
  // The cache flag has to be set before requestGuide, which performs the request at once.
  request.setIgnoresLocalCache(ignoringLocalCache);
  return requestGuide(request, httpStatus, error,
                      [](KLEpgResponse& r, const Any& answer) { return r.processPrograms(answer); });
}

std::shared_ptr<const std::vector<std::shared_ptr<KLProgram>>> KLRestAPIManager::requestEpgDayForDate(
    platform::base::Date epgDate, long* httpStatus, bool ignoringLocalCache, platform::base::ErrorPtr* error) {
  // The same request as for a single channel, with a Null channel id. The list comes back as a
  // shared pointer to const, so holders share it and must not change it.
  KLEpgResponse request(epgDate, Any());
  request.setIgnoresLocalCache(ignoringLocalCache);
  // The nullopt of a missing answer is flattened to a null pointer, while a day without programmes
  // stays a non-null empty list.
  return requestGuide(request, httpStatus, error,
                      [](KLEpgResponse& r, const Any& answer) { return r.processDay(answer); })
      .value_or(nullptr);
}

// Null stands for a missing answer as well as for whatever the parser rejects; no status or error
// is passed out.
std::shared_ptr<KLProgram> KLRestAPIManager::requestProgramById(const Any& programId) {
  KLProgramResponse request(programId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processProgram(answer);
}

std::optional<platform::base::Array> KLRestAPIManager::requestTVRecomendations(long* httpStatus) {
  KLTVRecomendationsResponse request;
  const Any answer = performRequest(request, httpStatus);
  // Nullopt is kept for a missing answer, so an empty array means the answer was parsed and held
  // no recommendations.
  if (answer.isNull()) return std::nullopt;
  return request.processRecommendations(answer);
}

}  // namespace lumidor
