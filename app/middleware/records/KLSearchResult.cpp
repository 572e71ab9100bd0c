/*
 * Maps one search hit and translates the words for search types and criteria. The mapper handles
 * only the type; the content info, the programme and the film are then made in that order by their
 * own initialisers. A bad content info ends the mapping, while a bad programme is only logged.
 * After mapping, the content info and the product are reached under the hit's lock.
 */
#include "middleware/records/KLSearchResult.h"

#include "core/Console.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/base/Format.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;


std::shared_ptr<KLSearchResult> KLSearchResult::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  // Only the type goes through the key table; the nested records are made
  // by their own initialisers below.
  static const std::vector<KLJSONField<KLSearchResult>> fields{
      {"type", "type", KLJSONKind::Integer,
       [](KLSearchResult& r, const Any& v) { r.type_ = static_cast<std::uint64_t>(v.intValue()); },
       [](const KLSearchResult& r) { return Any(r.type_); },
       [](const Any* value) {
         // An unknown or missing word becomes 0 here rather than an error.
         const std::string* word = value ? value->getString() : nullptr;
         return Any(word ? searchTypeForString(*word) : std::uint64_t{0});
       }},
  };
  // The fields below are written without the lock, because no other thread can hold this hit yet.
  auto result = std::make_shared<KLSearchResult>();
  if (!KLJSONMapper::map(dictionary, *result, fields, error)) return nullptr;
  // The dereference relies on mapping having failed for anything but a dictionary, so it must stay
  // after that check.
  const platform::base::Dictionary& entries = *dictionary.getDictionary();

  if (const Any* info = entries.find("contentInfo"); info && !info->isNull()) {
    auto contentInfo = KOLContentInfo::initWithDictionary(*info, error);
    if (!contentInfo) return nullptr;
    result->contentInfo_ = std::move(contentInfo);
  }

  if (const Any* program = entries.find("program"); program && !program->isNull()) {
    // A separate error keeps a programme's failure out of the caller's error, since the hit is
    // still returned.
    ErrorPtr programError;
    // The kind is tested first, so a programme given as a string or number goes straight to the
    // log branch.
    std::shared_ptr<KLProgram> made =
        program->isDictionary() ? KLProgram::initWithDictionary(*program, &programError) : nullptr;
    if (made) {
      result->program_ = std::move(made);
    } else {
      consolePrintBuilt([&] {
        return platform::base::format("Could not create KLProgram from search result data: %@",
                                      platform::foundation::JSONSerialization::write(*program, false));
      });
    }
  }
  // Must follow the content info step, whose result it takes; run earlier, it would be handed a
  // null pointer for every hit.
  result->movie_ = KLMovie::initWithContentInfo(result->contentInfo_, nullptr);
  return result;
}

std::shared_ptr<KLProduct> KLSearchResult::product() const {
  std::lock_guard lock(mutex_);
  return product_;
}

void KLSearchResult::setProduct(std::shared_ptr<KLProduct> product) {
  std::lock_guard lock(mutex_);
  product_ = std::move(product);
}

// Returns a shared pointer copied under the lock, so a caller's content info stays alive even if
// removeMovieInfo runs right after.
std::shared_ptr<KOLContentInfo> KLSearchResult::getContentInfo() const {
  std::lock_guard lock(mutex_);
  return contentInfo_;
}

void KLSearchResult::removeMovieInfo() {
  // Only the hit's own reference goes; movie_ is left as it was.
  std::lock_guard lock(mutex_);
  contentInfo_.reset();
}

std::optional<std::string> KLSearchResult::stringForSearchType(std::uint64_t type) {
  switch (type) {
    case KLSearchResultTypeProgram:
      return "PROGRAM";
    case KLSearchResultTypeMovie:
      return "MOVIE";
    case KLSearchResultTypeInfo:
      return "INFO";
    default:
      return std::nullopt;
  }
}

// Matches whole words with capitals: "MOVIE" gives 2, "Movie" gives 0. A new type has to be added
// here and in stringForSearchType to translate both ways.
std::uint64_t KLSearchResult::searchTypeForString(std::string_view word) {
  if (word == "PROGRAM") return KLSearchResultTypeProgram;
  if (word == "MOVIE") return KLSearchResultTypeMovie;
  if (word == "INFO") return KLSearchResultTypeInfo;
  return KLSearchResultTypeNone;
}

std::optional<std::string> KLSearchResult::stringForSearchCriteria(std::uint64_t criteria) {
  switch (criteria) {
    case KLSearchCriteriaName:
      return "NAME";
    case KLSearchCriteriaDescription:
      return "DESCRIPTION";
    case KLSearchCriteriaGenre:
      return "GENRE";
    case KLSearchCriteriaCast:
      return "CAST";
    default:
      return std::nullopt;
  }
}

// Mirrors stringForSearchCriteria: 4 gives "CAST", and "CAST" gives 4 again. The order of the
// tests does not matter, as the words are distinct.
std::uint64_t KLSearchResult::searchCriteriaForCriteriaString(std::string_view word) {
  if (word == "NAME") return KLSearchCriteriaName;
  if (word == "DESCRIPTION") return KLSearchCriteriaDescription;
  if (word == "CAST") return KLSearchCriteriaCast;
  if (word == "GENRE") return KLSearchCriteriaGenre;
  return KLSearchCriteriaNone;
}

}  // namespace lumidor
