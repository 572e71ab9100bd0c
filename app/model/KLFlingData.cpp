#include "model/KLFlingData.h"

#include <cmath>

#include "core/KLLogRedaction.h"

namespace lumidor {

std::optional<std::int64_t> KLFlingData::contentIdValue() const {
  if (auto* i = contentId.getInt()) return *i;
  // A real outside the 64-bit range names no content (and would not convert).
  if (auto* d = contentId.getDouble();
      d && std::isfinite(*d) && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
    return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

bool KLFlingData::isEqual(const std::shared_ptr<const KLFlingData>& other) const {
  if (!other) return false;
  auto mine = contentIdValue();
  auto theirs = other->contentIdValue();
  return mine && theirs && *mine == *theirs && contentType == other->contentType;
}

std::string KLFlingData::description() const {
  auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("(null)"); };
  // The description goes to the log: a signed address's token is masked.
  const auto source = contentSourceUrl ? std::optional<std::string>(redactedForLog(*contentSourceUrl)) : std::nullopt;
  return "<FlingData>: title: " + text(title) + "\nsourceUrl: " + text(source) +
         "\ndescription: " + text(flingDataDescription) + "\nimageUrl: " + text(contentImageUrl);
}

}  // namespace lumidor
