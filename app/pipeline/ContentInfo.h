#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// A film's metadata record of the content-info answers.
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class ContentInfo : public ParsableRecord<ContentInfo> {
 public:
  std::optional<std::string> id;
  std::string title;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
};

}  // namespace lumidor
