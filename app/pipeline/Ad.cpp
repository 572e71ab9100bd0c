#include "pipeline/Ad.h"

namespace lumidor {

void Ad::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].intValue();
  if (j["duration"].exists() && !j["duration"].isNull()) duration = j["duration"].intValue();
  // Skippable unless the answer says it is not.
  isSkippable = !j["skippableAd"].exists() || j["skippableAd"].boolValue();
}

}  // namespace lumidor
