#include "pipeline/Ad.h"

namespace lumidor {

void Ad::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
}

}  // namespace lumidor
