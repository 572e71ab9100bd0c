#pragma once
#include <optional>
#include <string>

namespace lumidor {

// One hit of the public video site's search: what a result cell shows of
// it. The least the shared cells need; the search screens fill it from the
// site's answer.
struct KLYoutubeResultItem {
  std::optional<std::string> title;
  std::optional<std::string> movieDescription;
  std::optional<std::string> thumbnail;  // the picture's address
};

}  // namespace lumidor
