// The remote-log sink and the operator's notification list of the simulated
// middleware.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace lumidor::sim {

// Where the app's remote logger posts (set REMOTE_LOGGING_URL to the
// simulator's base address followed by this path).
constexpr const char* kRemoteLogPath = "/restapi/logs/remote";
// The salt the sink shares with the app: the "token" field must be the
// lower-case hex MD5 of the "param" field followed by the salt.
constexpr const char* kRemoteLogSalt = "Lm7dVq2xPz";
// Where the list lives when the configuration answer names no address.
constexpr const char* kOperatorNotificationsPath = "/restapi/notifications/operator.json";

// Lower-case hexadecimal MD5 of the bytes.
std::string md5Hex(std::string_view text);

// The operator's published list: a welcome text for every version through
// 2099 and a maintenance notice whose window has passed.
nlohmann::json operatorNotifications();

}  // namespace lumidor::sim
