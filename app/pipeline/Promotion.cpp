#include "pipeline/Promotion.h"

namespace lumidor {

void Promotion::parse(const JSON& j) {
  json = j;
  if (j["id"].exists() && !j["id"].isNull()) id = j["id"].stringValue();
  title = j["title"].stringValue();
}

std::shared_ptr<Promotion> Promotion::initWithJSON(const JSON& json) {
  auto promotion = std::make_shared<Promotion>();
  promotion->parse(json);
  return promotion;
}

std::optional<std::vector<std::shared_ptr<Promotion>>> Promotion::mapResponse(const platform::net::Data& data) {
  return Parsable::mapResponse<std::shared_ptr<Promotion>>(data, [](const JSON& json) { return initWithJSON(json); });
}

}  // namespace lumidor
