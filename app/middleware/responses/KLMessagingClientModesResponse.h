#pragma once
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The middleware's messaging modes: GET MESSAGING_OPTIONS_URL, an array of
// {"type", "address"} objects.
class KLMessagingClientModesResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // After the common check, one KLMessagingClientMode per element of an
  // array answer, in answer order; an element that does not map is logged
  // and left out. Anything else is logged and answers Null.
  // Answered as an Array of Any::object<KLMessagingClientMode>.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;
};

}  // namespace lumidor
