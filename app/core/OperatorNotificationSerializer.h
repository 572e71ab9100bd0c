#pragma once
#include <optional>
#include <vector>

#include "core/KLOperatorNotification.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// Reads the operator's notification list: a JSON array of objects with
// "start", "end" (numbers), "oneTime", "blocking" (booleans), "content" (an
// array of objects with string values, each with "language" and "text"),
// "versionIosStart" and "versionIosEnd" (integers). An object that lacks a
// key or holds another type is dropped; the others stay, in order.
class OperatorNotificationSerializer {
 public:
  // Nothing when the body is not JSON ("Failed to serialize
  // OperatorNotifications data." on the console) or not an array of objects.
  std::optional<std::vector<KLOperatorNotificationPtr>> serialize(const platform::net::Data& body) const;
};

}  // namespace lumidor
