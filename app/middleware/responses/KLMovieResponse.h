#pragma once
#include <string>

#include "middleware/records/KLMovieInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// One film of the film list: MOVIES_LIST_URL?movie_id=.
class KLMovieResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // The film when the answer is valid and its "list" holds exactly one
  // element that maps; otherwise nothing, logged. Answered as
  // Any::object<KLMovieInfo>, Null otherwise.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
  // The same, typed.
  KLMovieInfoPtr processMovie(const Any& response);

  Any movieId() const { return movieId_; }
  void setMovieId(Any movieId) { movieId_ = std::move(movieId); }

 private:
  Any movieId_;
};

}  // namespace lumidor
