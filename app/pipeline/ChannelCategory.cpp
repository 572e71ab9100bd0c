#include "pipeline/ChannelCategory.h"

namespace lumidor {

void ChannelCategory::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  name = j["name"].stringValue();
  for (const auto& value : j["channelIds"].arrayValue()) channelIds.push_back(value.intValue());
}

}  // namespace lumidor
