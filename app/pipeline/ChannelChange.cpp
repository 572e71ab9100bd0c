#include "pipeline/ChannelChange.h"

namespace lumidor {

void ChannelChange::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  name = j["name"].stringValue();
  number = j["number"].intValue();
  parentalHidden = j["parentalHidden"].boolValue();
}

}  // namespace lumidor
