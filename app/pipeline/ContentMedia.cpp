#include "pipeline/ContentMedia.h"

namespace lumidor {

void ContentMedia::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  if (j["contentInfoId"].exists() && !j["contentInfoId"].isNull()) contentInfoId = j["contentInfoId"].stringValue();
}

}  // namespace lumidor
