#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Marks a film as a favourite of the active profile: POST FAVORITE_MOVIE_URL
// with the form field device_uid.
class KLSetFavoriteMovieResponse : public KLServerResponse {
 public:
  explicit KLSetFavoriteMovieResponse(Any movieId) : movieId_(std::move(movieId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // Success for any answer the executor hands over; its content is not
  // looked at. No answer fails with 10009 "No data available!"; the
  // middleware's error object and the time-out fail with their error.
  // Failures are logged.
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);
  using KLServerResponse::processResponse;

  const Any& movieId() const { return movieId_; }

 private:
  Any movieId_;
};

}  // namespace lumidor
