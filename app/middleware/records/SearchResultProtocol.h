#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumidor {

// What every search hit answers, so one list holds the catalogue's hits
// and the video site's items: its type (1 programme, 2 film, 3 content
// information, 4 video item), whether it is a video item and its watch
// address ("" for the catalogue's hits).
class SearchResultProtocol {
 public:
  virtual ~SearchResultProtocol() = default;
  virtual std::uint64_t type() const = 0;
  virtual bool isYoutube() const = 0;
  virtual std::string youtubeUrl() const = 0;
};

using SearchResultPtr = std::shared_ptr<SearchResultProtocol>;
using SearchResultList = std::vector<SearchResultPtr>;

}  // namespace lumidor
