#pragma once
#include <functional>
#include <optional>

#include "pipeline/Result.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// The outcome of a finished request: the whole body (empty without one) and
// the HTTP answer's head.
struct Response {
  platform::net::Data data;
  platform::net::HTTPURLResponsePtr httpResponse;

  // Seconds of the answer's "Cache-Control" max-age (the header named exactly
  // so); nothing without a head, the header or a max-age.
  std::optional<double> maxAge() const;
};

// What a request operation hands to its completion.
using OperationResponse = std::function<void(Result<Response>)>;

// A store's answer: the records and the shortest max-age of the answers they
// came from (0 when none was given), which dates the stored copy.
template <class T>
struct ResourceResponse {
  T resource;
  double maxAge = 0;
};

}  // namespace lumidor
