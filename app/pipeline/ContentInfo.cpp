#include "pipeline/ContentInfo.h"

namespace lumidor {

void ContentInfo::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  title = j["title"].stringValue();
}

}  // namespace lumidor
