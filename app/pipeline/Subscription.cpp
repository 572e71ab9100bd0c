#include "pipeline/Subscription.h"

namespace lumidor {

void Subscription::parse(const JSON& j) {
  json = j;
  auto text = [](const JSON& v) -> std::optional<std::string> {
    if (!v.exists() || v.isNull()) return std::nullopt;
    return v.stringValue();
  };
  id = text(j["id"]);
  isActive = j["isActive"].boolValue();
  isPrivate = j["isPrivate"].boolValue();
  type = j["type"].stringValue() == "extra" ? SubscriptionType::extra : SubscriptionType::basic;
  activeSubscriptionId = text(j["activeSubscriptionId"]);
}

}  // namespace lumidor
