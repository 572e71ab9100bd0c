// The operations of KLRestAPIManager for profiles, PINs, avatars, parental
// hidden channels and devices.
#include "core/KLError.h"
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

namespace lumidor {

using platform::base::Any;

namespace {

// The records of a parsed list answer; nothing when the parse gave nothing.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> recordsOf(const Any& parsed) {
  const platform::base::Array* entries = parsed.getArray();
  if (!entries) return std::nullopt;
  std::vector<std::shared_ptr<T>> records;
  records.reserve(entries->size());
  for (const Any& entry : *entries) {
    if (auto record = entry.getObject<T>()) records.push_back(std::move(record));
  }
  return records;
}

void writeStatus(long* httpStatus, const KLServerResponse& request) {
  if (httpStatus) *httpStatus = request.httpStatusCode();
}

}  // namespace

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
  writeStatus(httpStatus, request);
  if (answer.isNull()) return std::nullopt;
  return recordsOf<KLUser>(request.processResponse(answer));
}

bool KLRestAPIManager::requestPinValidation(const std::string& pin, const std::string& forPinType,
                                            const std::string& userId, std::shared_ptr<KLOAuthToken> accessToken,
                                            ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLPinValidationResponse request(pin, forPinType, userId, std::move(accessToken));
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) {
    platform::base::setError(error, request.error() ? request.error() : KLError::errorWithCode(10003));
    return false;
  }
  return request.processResponse(answer).boolValue();
}

std::shared_ptr<KLUser> KLRestAPIManager::requestAddNewUser(const std::string& userName) {
  if (!checkIfValidSession()) return nullptr;
  KLUserAddNewResponse request(userName);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processResponse(answer).getObject<KLUser>();
}

bool KLRestAPIManager::requestDeleteUserById(const Any& userId) {
  if (!checkIfValidSession()) return false;
  KLUserDeleteResponse request(userId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer).boolValue();
}

bool KLRestAPIManager::requestSaveUserInfo(const std::shared_ptr<KLUser>& userInfo) {
  if (!checkIfValidSession()) return false;
  if (!userInfo) return false;
  KLUserSaveInfoResponse request(userInfo);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer).boolValue();
}

bool KLRestAPIManager::requestSetPin(const std::string& pin, std::uint64_t pinType) {
  if (!checkIfValidSession()) return false;
  KLUserSaveInfoResponse request(pin, pinType);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer).boolValue();
}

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
  return request.processSetResponse(KLNetworking::performRequestWithResponse(request));
}

Any KLRestAPIManager::requestUserParentalHiddenChannelsForUserId(const Any& userId) {
  if (!checkIfValidSession()) return Any();
  KLUserParentalHiddenChannelsResponse request(userId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return Any();
  return request.processGetResponse(answer);
}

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
  KLNetworking::performRequestWithResponse(request);
  return request.succeeded();
}

void KLRestAPIManager::requestUpdateDevice(const Any& deviceId, const std::string& withName,
                                           std::function<void(bool)> callback) {
  if (deviceId.isNull()) {
    // Nothing to rename; the caller still hears, once, that nothing was done.
    if (callback) platform::dispatch::global()->async([callback = std::move(callback)] { callback(false); });
    return;
  }
  platform::dispatch::global()->async([deviceId, withName, callback = std::move(callback)] {
    KLDeviceUpdateResponse request(deviceId, withName);
    const Any answer = KLNetworking::performRequestWithResponse(request);
    const bool result = !answer.isNull() && request.processResponse(answer).boolValue();
    if (callback) callback(result);
  });
}

}  // namespace lumidor
