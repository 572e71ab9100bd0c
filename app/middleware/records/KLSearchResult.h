#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "middleware/records/SearchResultProtocol.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMovie;
class KLProduct;
class KLProgram;
class KOLContentInfo;

// The search result types: the words the middleware sends in "type" and the
// search request's search_type.
enum KLSearchResultType : std::uint64_t {
  KLSearchResultTypeNone = 0,
  KLSearchResultTypeProgram = 1,  // "PROGRAM"
  KLSearchResultTypeMovie = 2,    // "MOVIE"
  KLSearchResultTypeInfo = 3,     // "INFO"
};

// The search criteria and their words ("NAME", "DESCRIPTION", "GENRE", "CAST").
enum KLSearchCriteria : std::uint64_t {
  KLSearchCriteriaNone = 0,
  KLSearchCriteriaName = 1,
  KLSearchCriteriaDescription = 2,
  KLSearchCriteriaGenre = 3,
  KLSearchCriteriaCast = 4,
};

// One hit of the catalogue search, mapped from one element of the answer:
// "type" (a word, see above; any other value gives 0), "program" (a guide
// programme, for type 1) and "contentInfo" (a content info, for types 2 and
// 3). A "contentInfo" that cannot be mapped fails the whole hit. Right
// after mapping every hit makes its film from its content info (none too)
// with no content media; the film keeps the content info after
// removeMovieInfo. The search screen sets `product` on film hits.
//
// Hits are shared between the memory cache and the screens; the fields
// that change after mapping (the content info, the product) are guarded by
// a lock.
class KLSearchResult : public SearchResultProtocol {
 public:
  using Any = platform::base::Any;

  KLSearchResult() = default;
  KLSearchResult(const KLSearchResult&) = delete;
  KLSearchResult& operator=(const KLSearchResult&) = delete;

  // nullptr, and the mapper's error, when the element cannot be mapped.
  static std::shared_ptr<KLSearchResult> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  std::uint64_t type() const override { return type_; }
  const std::shared_ptr<KLProgram>& program() const { return program_; }
  const std::shared_ptr<KLMovie>& movie() const { return movie_; }
  std::shared_ptr<KLProduct> product() const;
  void setProduct(std::shared_ptr<KLProduct> product);
  // The content info while the hit holds it (see removeMovieInfo).
  std::shared_ptr<KOLContentInfo> contentInfo() const { return getContentInfo(); }
  bool isYoutube() const override { return false; }
  std::string youtubeUrl() const override { return {}; }
  std::shared_ptr<KOLContentInfo> getContentInfo() const;
  // Drops the content info from the hit.
  void removeMovieInfo();

  // "PROGRAM", "MOVIE", "INFO" for 1 to 3; nothing otherwise.
  static std::optional<std::string> stringForSearchType(std::uint64_t type);
  // The reverse: 0 for any other word.
  static std::uint64_t searchTypeForString(std::string_view word);
  // "NAME", "DESCRIPTION", "GENRE", "CAST" for 1 to 4; nothing otherwise.
  static std::optional<std::string> stringForSearchCriteria(std::uint64_t criteria);
  // The reverse: 0 for any other word.
  static std::uint64_t searchCriteriaForCriteriaString(std::string_view word);

 private:
  std::uint64_t type_ = KLSearchResultTypeNone;
  std::shared_ptr<KLProgram> program_;
  std::shared_ptr<KLMovie> movie_;
  mutable std::mutex mutex_;
  std::shared_ptr<KOLContentInfo> contentInfo_;
  std::shared_ptr<KLProduct> product_;
};

using KLSearchResultPtr = std::shared_ptr<KLSearchResult>;

}  // namespace lumidor
