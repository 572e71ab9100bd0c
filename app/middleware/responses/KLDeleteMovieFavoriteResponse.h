#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Removes a film from the active profile's favourites: DELETE
// FAVORITE_MOVIE_URL?device_uid=.
class KLDeleteMovieFavoriteResponse : public KLServerResponse {
 public:
  explicit KLDeleteMovieFavoriteResponse(Any movieId) : movieId_(std::move(movieId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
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
