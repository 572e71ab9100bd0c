#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// An ad of the ads answer.
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class Ad : public ParsableRecord<Ad> {
 public:
  std::optional<std::string> id;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
