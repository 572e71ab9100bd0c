#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"

namespace lumidor {

class Ad;

// A scheduled advertising break in a piece of content. Filled by parse and
// given its ad by the ads manager before it is handed on; only read
// afterwards.
class AdBlock : public ParsableRecord<AdBlock> {
 public:
  enum class AdType { banner, fixedVideoClip };
  enum class AdContext { onDemandVideo };

  std::optional<std::int64_t> id;
  std::shared_ptr<Ad> ad;  // chosen by the ads manager, never decoded
  std::optional<std::string> name;
  std::optional<std::int64_t> position;  // seconds into the content
  std::optional<float> duration;         // seconds
  std::optional<std::vector<std::string>> contentIds;
  std::optional<AdContext> context;
  std::optional<AdType> contentType;
  std::optional<std::int64_t> fixedVideoClipId;

  // Reads "id", "name", "position", "duration", "fixedVideoClipAdId",
  // "blockContext", "contentType" ("VIDEOCLIP_FIXED" or a banner) and
  // "contentIds" (only an array of texts); other keys leave their field.
  void parse(const JSON& json) override;
  std::string description() const;
};

}  // namespace lumidor
