#pragma once
#include <cstdint>
#include <string>

#include "pipeline/Parsable.h"

namespace lumidor {

// One advertisement of a break, as the ads answer gives it and the
// advertisement screen plays it. Least record: identity, length, whether it
// may be skipped and the address to play; the validity window, banners and
// the renditions come with the advertising records.
class Ad : public ParsableRecord<Ad> {
 public:
  std::int64_t id = -1;
  std::int64_t duration = 0;  // whole seconds
  bool isSkippable = true;
  // The source of the first media resource that suits this device; "" when none does.
  std::string mediaResourceUrl;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
  // The position, cut to whole seconds, is past the advertisement's length.
  bool hasEndedOn(double position) const { return static_cast<std::int64_t>(position) > duration; }
};

}  // namespace lumidor
