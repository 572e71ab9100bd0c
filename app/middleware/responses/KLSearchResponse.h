#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLSearchResult;

// The catalogue search: GET SEARCH_URL ({regionId}, {userId}) with
// "?query=" (percent-encoded as an OAuth parameter value), "&search_type="
// when the type is not empty and "&search_criteria=" with the criteria
// joined by "," when there are any (each word encoded alike).
//
// The answer is an array of hits. Parsing also fills the memory cache:
// programme hits under EPG_PROGRAMS ("<region>-<programme id>"), the
// search itself under LAST_SEARCH_RESULT ("<region>-<user id>"), and the
// content infos of film and info hits merged into the region's MOVIES
// dictionary ("<region>": content info id to Any::object(KOLContentInfo));
// those hits then no longer hold their content info.
class KLSearchResponse : public KLServerResponse {
 public:
  KLSearchResponse(std::string query, std::string type, std::vector<std::string> criterias)
      : query_(std::move(query)), type_(std::move(type)), criterias_(std::move(criterias)) {}

  const std::string& query() const { return query_; }
  const std::string& type() const { return type_; }
  const std::vector<std::string>& criterias() const { return criterias_; }

  std::string requestUrl() const override;

  // The hits in answer order (elements that do not map are logged and
  // skipped); nothing (logged) unless the answer passed the common check
  // and is an array.
  std::optional<std::vector<std::shared_ptr<KLSearchResult>>> processSearchResponse(const Any& response);
  // processSearchResponse as an Array of Any::object<KLSearchResult>, Null on failure.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

 private:
  std::string query_;
  std::string type_;
  std::vector<std::string> criterias_;
};

}  // namespace lumidor
