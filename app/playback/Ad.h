#pragma once
#include <cstdint>
#include <string>

namespace lumidor {

// One advertisement of a break. Least form: what the advertisement screen
// plays and counts down; the records of the ads store come with the
// advertising breaks of films.
struct Ad {
  std::int64_t id = 0;
  std::int64_t duration = 0;  // whole seconds
  bool isSkippable = false;
  // The source of the first media resource that suits this device; "" when none does.
  std::string mediaResourceUrl;
  // The position, cut to whole seconds, is past the advertisement's length.
  bool hasEndedOn(double position) const { return static_cast<std::int64_t>(position) > duration; }
};

}  // namespace lumidor
