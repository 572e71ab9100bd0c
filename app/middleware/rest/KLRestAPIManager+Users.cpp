// The operations of KLRestAPIManager for profiles, PINs, avatars, parental
// hidden channels and devices.
#include "core/KLError.h"
#include "core/KLLocalizationManager.h"
#include "middleware/records/KLAvatar.h"
#include "middleware/responses/KLDeleteDeviceResponse.h"
#include "middleware/responses/KLDeviceUpdateResponse.h"
#include "middleware/responses/KLDevicesResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/responses/KLPinValidationResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/responses/KLUserAddNewResponse.h"
#include "middleware/responses/KLUserAvatarsResponse.h"
#include "middleware/responses/KLUserDeleteResponse.h"
#include "middleware/responses/KLUserParentalHiddenChannelsResponse.h"
#include "middleware/responses/KLUserResponse.h"
#include "middleware/responses/KLUserSaveInfoResponse.h"
#include "middleware/responses/KLUsersResponse.h"
#include "middleware/signin/UserDevice.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLError.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The middleware's error code for a PIN that does not match.
constexpr long kInvalidPinCode = 8;

// The records of a parsed list answer; nothing when the parse gave nothing.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> recordsOf(const Any& parsed) {
  // A parse result that is not an array gives nullopt, while an empty array gives an empty list,
  // so callers can tell a failure from a list with no records.
  const platform::base::Array* entries = parsed.getArray();
  if (!entries) return std::nullopt;
  std::vector<std::shared_ptr<T>> records;
  records.reserve(entries->size());
  for (const Any& entry : *entries) {
    // Entries that hold no T are dropped, so the list can be shorter than the answer: three
    // entries with one of another type give two records. The records in it are never null.
    if (auto record = entry.getObject<T>()) records.push_back(std::move(record));
  }
  return records;
}

// Whether a PIN check was answered by the middleware saying the PIN is
// wrong: its "invalid PIN" error, or an answer whose state is not a success.
// A server error, an unreadable answer or no answer at all says nothing
// about the PIN.
bool isPinRefusal(const KLServerResponse& request, const Any& answer) {
  // Relies on the caller having already ruled out a correct PIN: the last test asks only whether a
  // state is present, not what it says. A 200 with a state string and no error is thus a refusal,
  // and so is a 404 carrying error code 8 in our domain, but a 503 is not, whatever its body says.
  const long status = request.httpStatusCode();
  if (status < 200 || status >= 500) return false;
  if (const auto refusal = request.error()) {
    // Once the request has an error, that error alone decides and the answer's state is not looked
    // at. The domain is compared too, because the same number in another domain means something
    // else.
    return refusal->domain() == kKLErrorDomain && (refusal->code() == kInvalidPinCode || refusal->code() == 53);
  }
  return answer.isDictionary() && !KLServerResponse::isErrorBody(answer) && answer["state"].getString() != nullptr;
}

// The failure of a PIN check that got no verdict, in words for the user: a
// transport failure keeps the platform's text, a time-out is said as one,
// anything else (a server error, an unreadable answer) is the general error.
ErrorPtr pinCheckFailure(const ErrorPtr& cause) {
  // Platform transport errors pass through unchanged, with their code and text. A null cause falls
  // through to the general error, so the result does not depend on the caller having an error at
  // hand.
  if (cause && cause->domain() == platform::base::kURLErrorDomain) return cause;
  if (cause && cause->domain() == "Networking" && cause->code() == 522) {
    return KLError::errorWithCode(platform::net::kURLErrorTimedOut);
  }
  // The original domain and code are lost here; callers see 10000 for each cause that has no case
  // of its own above.
  return KLError::errorWithDescription(
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt), 10000);
}

void writeStatus(long* httpStatus, const KLServerResponse& request) {
  // The status pointer is optional, and callers may pass null when they do not need it.
  if (httpStatus) *httpStatus = request.httpStatusCode();
}

}  // namespace

// The session is not checked, and the token comes from the caller, so a user can be fetched while
// there is no current user. Null covers both no answer and an answer that yields no KLUser.
std::shared_ptr<KLUser> KLRestAPIManager::requestUserById(const Any& userId, const Any& regionId,
                                                          std::shared_ptr<KLOAuthToken> accessToken) {
  KLUserResponse request(userId, regionId, std::move(accessToken));
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processResponse(answer).getObject<KLUser>();
}

std::optional<std::vector<std::shared_ptr<KLUser>>> KLRestAPIManager::requestUsersList(long* httpStatus) {
  if (!checkIfValidSession()) return std::nullopt;
  KLUsersResponse request;
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // Written before the null test, so that the caller learns the status even when there is no
  // answer to parse. Without a session no request is made and the caller's variable keeps its old
  // value.
  writeStatus(httpStatus, request);
  if (answer.isNull()) return std::nullopt;
  return recordsOf<KLUser>(request.processResponse(answer));
}

// Has three outcomes: true for a correct PIN, false with error 20009 when the middleware refused
// it, and false with some other error when there was no verdict. Callers must look at the error
// before telling the user that the PIN is wrong.
bool KLRestAPIManager::requestPinValidation(const std::string& pin, const std::string& forPinType,
                                            const std::string& userId, std::shared_ptr<KLOAuthToken> accessToken,
                                            ErrorPtr* error) {
  if (!checkIfValidSession()) {
    platform::base::setError(error, pinCheckFailure(nullptr));
    return false;
  }
  KLPinValidationResponse request(pin, forPinType, userId, std::move(accessToken));
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // A request that waited past its time answers its own error.
  const auto unanswered = answer.getObject<const platform::base::Error>();
  // The order matters: null and error answers are ruled out first, so processResponse sees only a
  // real reply, and success is settled before isPinRefusal is asked.
  if (!answer.isNull() && !unanswered && request.processResponse(answer).boolValue()) return true;
  // The error carried by the answer is preferred to the one on the request, which is the fallback.
  // A time-out with code 522 in the answer thus reaches the user as a time-out, not as the general
  // error.
  platform::base::setError(error, isPinRefusal(request, answer) ? KLError::errorWithCode(20009)
                                                                : pinCheckFailure(unanswered ? unanswered : request.error()));
  return false;
}

std::shared_ptr<KLUser> KLRestAPIManager::requestAddNewUser(const std::string& userName) {
  if (!checkIfValidSession()) return nullptr;
  KLUserAddNewResponse request(userName);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processResponse(answer).getObject<KLUser>();
}

// False does not separate a refused deletion from a call that got no answer or was never made.
bool KLRestAPIManager::requestDeleteUserById(const Any& userId) {
  if (!checkIfValidSession()) return false;
  KLUserDeleteResponse request(userId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer).boolValue();
}

// Saves a profile and explains a failed call through the same mapping as the PIN check: transport
// failures keep their own text and other causes become the general error. A refusal by the
// middleware therefore arrives as the general error, not in the middleware's words.
bool KLRestAPIManager::requestSaveUserInfo(const std::shared_ptr<KLUser>& userInfo, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  if (!userInfo) return false;
  KLUserSaveInfoResponse request(userInfo);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  const auto unanswered = answer.getObject<const platform::base::Error>();
  if (!answer.isNull() && !unanswered && request.processResponse(answer).boolValue()) return true;
  platform::base::setError(error, pinCheckFailure(unanswered ? unanswered : request.error()));
  return false;
}

bool KLRestAPIManager::requestSetPin(const std::string& pin, std::uint64_t pinType) {
  if (!checkIfValidSession()) return false;
  // Uses the same request type as requestSaveUserInfo, built from a PIN and its type instead of a
  // whole user record.
  KLUserSaveInfoResponse request(pin, pinType);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer).boolValue();
}

// No session is needed for the avatars. As in the other lists, nullopt means there was nothing
// usable, while an empty list is a valid answer.
std::optional<std::vector<std::shared_ptr<KLAvatar>>> KLRestAPIManager::requestUserAvatars() {
  KLUserAvatarsResponse request;
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return std::nullopt;
  return recordsOf<KLAvatar>(request.processResponse(answer));
}

bool KLRestAPIManager::requestSetUserParentalHiddenChannels(const platform::base::Array& channels,
                                                            const Any& forUserId) {
  if (!checkIfValidSession()) return false;
  KLUserParentalHiddenChannelsResponse request(forUserId, channels);
  // The answer is handed on without a null test, so processSetResponse decides the result for a
  // missing answer as well.
  return request.processSetResponse(KLNetworking::performRequestWithResponse(request));
}

// A null Any stands for no session or no answer; otherwise the value is what processGetResponse
// returns.
Any KLRestAPIManager::requestUserParentalHiddenChannelsForUserId(const Any& userId) {
  if (!checkIfValidSession()) return Any();
  KLUserParentalHiddenChannelsResponse request(userId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return Any();
  return request.processGetResponse(answer);
}

// Reports the status just as requestUsersList does: it is set once a request has been made, with
// or without an answer.
std::optional<std::vector<std::shared_ptr<UserDevice>>> KLRestAPIManager::requestDeviceList(long* httpStatus) {
  if (!checkIfValidSession()) return std::nullopt;
  KLDevicesResponse request;
  const Any answer = KLNetworking::performRequestWithResponse(request);
  writeStatus(httpStatus, request);
  if (answer.isNull()) return std::nullopt;
  return recordsOf<UserDevice>(request.processResponse(answer));
}

bool KLRestAPIManager::requestDeleteDeviceById(const Any& deviceId) {
  if (!checkIfValidSession()) return false;
  KLDeleteDeviceResponse request(deviceId);
  // The answer itself is not needed. The verdict is read from the request, so succeeded() has to
  // be asked on this same object after the call has returned.
  KLNetworking::performRequestWithResponse(request);
  return request.succeeded();
}

// Returns at once and reports through the callback on a global queue, never inside the caller's
// own call. A callback that touches the user interface must move to the main queue itself.
void KLRestAPIManager::requestUpdateDevice(const Any& deviceId, const std::string& withName,
                                           std::function<void(bool)> callback) {
  if (deviceId.isNull()) {
    // Nothing to rename; the caller still hears, once, that nothing was done.
    if (callback) platform::dispatch::global()->async([callback = std::move(callback)] { callback(false); });
    return;
  }
  // The id, the name and the callback are held by value because the work runs after this method
  // has returned and its reference parameters may be gone.
  platform::dispatch::global()->async([deviceId, withName, callback = std::move(callback)] {
    KLDeviceUpdateResponse request(deviceId, withName);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    // A missing answer and a refused update both arrive as false; no error is passed along.
    const bool result = !answer.isNull() && request.processResponse(answer).boolValue();
    if (callback) callback(result);
  });
}

}  // namespace lumidor
