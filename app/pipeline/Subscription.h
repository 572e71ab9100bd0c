#pragma once
#include <optional>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

enum class SubscriptionType { basic, extra };

// A subscription of the newer road as the middleware sends it. Holds what
// the request pipeline's stores read; the store's Parts add the rest.
class Subscription : public ParsableRecord<Subscription> {
 public:
  std::optional<std::string> id;
  bool isActive = false;
  bool isPrivate = false;
  SubscriptionType type = SubscriptionType::basic;
  std::optional<std::string> activeSubscriptionId;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
