#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/SearchResultProtocol.h"
#include "platform/base/Any.h"

namespace lumidor {

// One video found by the public video site's search: its title,
// description and medium thumbnail's address, and the site's id of the
// video, from which its watch address is made. Type 4 among the search
// hits. Made on the search's callback queue, read on the main queue
// after; not changed while shared.
struct KLYoutubeResultItem : public SearchResultProtocol {
  static constexpr std::uint64_t kType = 4;

  KLYoutubeResultItem() = default;
  explicit KLYoutubeResultItem(std::optional<std::string> videoId) : videoId_(std::move(videoId)) {}

  std::optional<std::string> thumbnail;
  std::optional<std::string> title;
  std::optional<std::string> movieDescription;

  std::uint64_t type() const override { return kType; }
  bool isYoutube() const override { return true; }
  // The site's watch address: the configured watch address (scheme and
  // host), "/watch?v=" and the video's id, encoded as a query value.
  std::string youtubeUrl() const override;

  // The items of a search answer's "items" list, in order: one for each
  // object that holds the string at id.videoId, snippet.title,
  // snippet.description and snippet.thumbnails.medium.url; any other
  // element is skipped.
  static std::vector<std::shared_ptr<KLYoutubeResultItem>> itemsFromList(const platform::base::Array& items);

 private:
  std::optional<std::string> videoId_;
};

using KLYoutubeResultItemPtr = std::shared_ptr<KLYoutubeResultItem>;

}  // namespace lumidor
