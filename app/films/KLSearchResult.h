#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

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
// 3). A "contentInfo" that cannot be mapped fails the whole hit.
//
// Hits are shared between the memory cache and the screens; the one field
// that changes after mapping (the content info) is guarded by a lock.
class KLSearchResult {
 public:
  using Any = platform::base::Any;

  KLSearchResult() = default;
  KLSearchResult(const KLSearchResult&) = delete;
  KLSearchResult& operator=(const KLSearchResult&) = delete;

  // nullptr, and the mapper's error, when the element cannot be mapped.
  static std::shared_ptr<KLSearchResult> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  std::uint64_t type() const { return type_; }
  const std::shared_ptr<KLProgram>& program() const { return program_; }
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
  mutable std::mutex mutex_;
  std::shared_ptr<KOLContentInfo> contentInfo_;
};

using KLSearchResultPtr = std::shared_ptr<KLSearchResult>;

}  // namespace lumidor
