#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "../middleware/MiddlewareTestSupport.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URLSession.h"

namespace lumidor::testing {

// What one load through a session ended with.
struct Loaded {
  bool done = false;
  int status = 0;
  std::string body;
  platform::net::HTTPURLResponsePtr response;
  platform::ErrorPtr error;
};

// Runs one data task and waits for its completion (main run loop, generous timeout).
inline Loaded load(const platform::net::URLSessionPtr& session, platform::net::URLRequest request) {
  auto state = std::make_shared<std::pair<std::mutex, Loaded>>();
  auto task = session->dataTaskWithRequest(
      std::move(request), [state](std::optional<platform::net::Data> data, platform::net::HTTPURLResponsePtr response,
                                  platform::ErrorPtr error) {
        std::lock_guard lock(state->first);
        state->second.done = true;
        state->second.status = response ? response->statusCode() : 0;
        if (data) state->second.body.assign(data->begin(), data->end());
        state->second.response = std::move(response);
        state->second.error = std::move(error);
      });
  task->resume();
  platform::dispatch::runMainUntil(
      [&] {
        std::lock_guard lock(state->first);
        return state->second.done;
      },
      20);
  std::lock_guard lock(state->first);
  return state->second;
}

// A session that offers every request to the caching URL protocol first, as
// the request-manager layer's sessions do.
inline platform::net::URLSessionPtr cachingSession() {
  auto configuration = platform::net::URLSessionConfiguration::defaultSessionConfiguration();
  configuration.protocolClasses = {KolURLProtocol::protocolClass()};
  return platform::net::URLSession::make(configuration);
}

}  // namespace lumidor::testing
