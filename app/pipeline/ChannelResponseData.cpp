#include "pipeline/ChannelResponseData.h"

namespace lumidor {

void ChannelResponseData::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  uid = j["uid"].stringValue();
  name = j["name"].stringValue();
  number = j["number"].intValue();
}

}  // namespace lumidor
