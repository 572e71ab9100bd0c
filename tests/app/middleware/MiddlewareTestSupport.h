#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "sim/Middleware.h"

namespace lumidor::testing {

// The value of a named parameter the middleware received, "<absent>" when none.
inline std::string valueOf(const std::multimap<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? "<absent>" : it->second;
}

// A request class whose every property a test sets.
class TestRequest : public KLServerResponse {
 public:
  explicit TestRequest(std::string url = "/test/echo") : url_(std::move(url)) {}

  std::string requestUrl() const override { return url_; }
  std::string requestType() const override { return method_; }
  std::optional<KLOAuthParameters> requestParameters() const override { return parameters_; }
  bool providesFullURL() const override { return fullURL_; }
  bool isImage() const override { return image_; }
  bool isOauth() const override { return oauth_; }
  KLOAuthTokenPtr authenticateToken() const override { return useOwnToken_ ? token_ : KLServerResponse::authenticateToken(); }

  TestRequest& url(std::string u) { url_ = std::move(u); return *this; }
  TestRequest& method(std::string m) { method_ = std::move(m); return *this; }
  TestRequest& parameters(std::optional<KLOAuthParameters> p) { parameters_ = std::move(p); return *this; }
  TestRequest& fullURL(bool on = true) { fullURL_ = on; return *this; }
  TestRequest& image(bool on = true) { image_ = on; return *this; }
  TestRequest& oauth(bool on = true) { oauth_ = on; return *this; }
  // The request is signed with this token (nullptr: the consumer alone).
  TestRequest& token(KLOAuthTokenPtr t) { token_ = std::move(t); useOwnToken_ = true; return *this; }

 private:
  std::string url_;
  std::string method_ = "GET";
  std::optional<KLOAuthParameters> parameters_;
  bool fullURL_ = false, image_ = false, oauth_ = false, useOwnToken_ = false;
  KLOAuthTokenPtr token_;
};

// The simulated middleware on loopback with the app pointed at it, and the
// access token of profile 1001 (region 1). Test routes under /test answer
// the parameters they received.
class MiddlewareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installEchoRoutes();
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig(baseUrl(), "");
    auto access = sim_.signIn(1001);
    accessToken_ = std::make_shared<KLOAuthToken>(access.key, access.secret);
    // Large answers (a whole region's day of guide) can take longer than the
    // app's ten seconds under a sanitizer on a busy machine; a case about
    // timeouts sets its own.
    setRequestTimeout(120);
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Makes profile 1001 of region 1 the active profile, with its token.
  std::shared_ptr<KLUser> signInProfile() {
    auto user = std::make_shared<KLUser>(platform::base::Any(1001), platform::base::Any(1));
    user->setAccessToken(accessToken_);
    KLUserManager::sharedInstance().activateUser(user);
    return user;
  }

  static void setRequestTimeout(int seconds) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.REQUEST_TIMEOUT", seconds}}, true);
  }

  sim::Middleware sim_;
  int port_ = 0;
  KLOAuthTokenPtr accessToken_;

 private:
  void installEchoRoutes() {
    auto echo = [](const sim::Request& r) {
      nlohmann::json params = nlohmann::json::object();
      for (const auto& [name, value] : r.params) params[name] = value;
      return sim::Response::json({{"method", r.method}, {"params", params}});
    };
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
      sim_.addRoute(method, "/test/echo", echo, sim::RouteOptions{sim::Auth::AccessToken, true});
      sim_.addRoute(method, "/test/consumer", echo, sim::RouteOptions{sim::Auth::Consumer, true});
    }
  }
};

}  // namespace lumidor::testing
