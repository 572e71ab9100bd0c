#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// A promotion banner of the promotions answer, made with initWithJSON.
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class Promotion : public ParsableRecord<Promotion> {
 public:
  std::optional<std::string> id;
  std::string title;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
  static std::shared_ptr<Promotion> initWithJSON(const JSON& json);
  static std::optional<std::vector<std::shared_ptr<Promotion>>> mapResponse(const platform::net::Data& data);
};

}  // namespace lumidor
