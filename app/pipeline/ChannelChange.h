#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// The user's changes of one channel (name, number, hidden flag, languages).
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class ChannelChange : public ParsableRecord<ChannelChange> {
 public:
  std::optional<std::string> id;
  std::string name;
  std::int64_t number = 0;
  bool parentalHidden = false;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
