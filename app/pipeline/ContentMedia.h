#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// A film's media record of the content-media answers; its id is the content media id.
// Least record: it keeps its identity and the JSON it was read from; the
// Part that owns the record reads the rest of its fields.
class ContentMedia : public ParsableRecord<ContentMedia> {
 public:
  std::optional<std::string> id;
  std::optional<std::string> contentInfoId;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
  const std::optional<std::string>& contentMediaId() const { return id; }
};

}  // namespace lumidor
