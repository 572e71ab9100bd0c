#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLYoutubeResultItem.h"
#include "platform/base/Error.h"

namespace lumidor {

// One search of the public video site's data interface for one query:
// an unsigned GET of baseUrl with the key, "type=video", "part=id,snippet"
// and the query, answered as video items.
//
// baseUrl is the configured address of the site's data interface
// (YOUTUBE_API_ADDRESS; the simulated middleware serves a stand-in on
// loopback) followed by "/youtube/v3/search"; apiKey is YOUTUBE_API_KEY.
// Both are read when the object is made. The search copies what it needs:
// the object may go before its answer comes.
class KLYoutubeSearch {
 public:
  using Items = std::vector<std::shared_ptr<KLYoutubeResultItem>>;
  using Completion = std::function<void(std::optional<Items> items, platform::base::ErrorPtr error)>;

  KLYoutubeSearch();
  explicit KLYoutubeSearch(std::string query);

  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& apiKey() const { return apiKey_; }
  const std::string& query() const { return query_; }

  // The request address: the key and the query percent-encoded as query
  // values (a space, "&" or a letter outside ASCII cannot break it or add
  // a parameter); white space and line breaks at the query's end dropped.
  std::string requestAddress() const;

  // The completion runs exactly once, always on the main queue: with the
  // items of a status-200 answer whose "items" list parsed (possibly none),
  // or with no items and an error: the transport's, the parser's, or
  // "Could not query YouTube." (domain "kol") with the HTTP status as its
  // code for any status but 200 and -1 for an address that makes no URL or
  // an answer without an "items" list.
  void search(Completion completion) const;

 private:
  std::string baseUrl_;
  std::string apiKey_;
  std::string query_;
};

}  // namespace lumidor
