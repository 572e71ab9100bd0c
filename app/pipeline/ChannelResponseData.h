#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// One channel of the newer road's channel list.
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class ChannelResponseData : public ParsableRecord<ChannelResponseData> {
 public:
  std::optional<std::string> id;
  std::string uid;
  std::string name;
  std::int64_t number = 0;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
