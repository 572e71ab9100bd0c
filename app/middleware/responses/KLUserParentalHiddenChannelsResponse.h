#pragma once
#include <optional>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// A profile's channels hidden by the parental settings:
// USER_PARENTAL_HIDDEN_CHANNELS_URL/{userId}, read with GET, saved with
// POST and the form field `list` (the ids joined with ",").
class KLUserParentalHiddenChannelsResponse : public KLServerResponse {
 public:
  // Reading.
  explicit KLUserParentalHiddenChannelsResponse(Any userId) : userId_(std::move(userId)) {}
  // Saving.
  KLUserParentalHiddenChannelsResponse(Any userId, platform::base::Array channelsList)
      : userId_(std::move(userId)), channelsList_(std::move(channelsList)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return channelsList_ ? "POST" : "GET"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // The answer's `list` as it is; Null (logged) for an invalid answer or a
  // missing or null list.
  Any processGetResponse(const Any& response);
  // True for an answer that passes the common check; no answer, an error
  // body or the executor's time-out is a failure, logged.
  bool processSetResponse(const Any& response);

  const Any& userId() const { return userId_; }
  const std::optional<platform::base::Array>& channelsList() const { return channelsList_; }

 private:
  Any userId_;
  std::optional<platform::base::Array> channelsList_;
};

}  // namespace lumidor
