#include "pipeline/AdBlock.h"

namespace lumidor {

void AdBlock::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
}

}  // namespace lumidor
