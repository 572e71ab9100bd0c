#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// A channel category of the newer road (region's or user's).
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class ChannelCategory : public ParsableRecord<ChannelCategory> {
 public:
  std::optional<std::string> id;
  std::string name;
  std::vector<std::int64_t> channelIds;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
