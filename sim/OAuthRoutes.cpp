// The three OAuth 1.0 steps of the PIN sign-in: a request token for a device,
// its authorisation with a profile's sign-in PIN (answered with the sign-in
// page, whose error element carries the failure code), and the exchange of
// the authorised request token for the profile's access token.
#include "sim/Middleware.h"
#include "sim/OAuth.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

namespace lumidor::sim {

namespace {

// Codes of the sign-in page's error element.
constexpr int kPinValidationFailed = 64;
constexpr int kDeviceLimitReached = 210;
constexpr int kDeviceOfOtherSubscriber = 211;

// Works one character at a time, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b". Single quotes pass unchanged, so attribute values built with it must stand in double
// quotes, as in signInPage.
std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The success page and the failure pages share this markup. An `errorCode` of 0 leaves the error
// element out, and that absence is what tells a client the sign-in succeeded.
Response signInPage(const std::string& action, const std::string& token, int errorCode, const std::string& message) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Lumidor TV sign-in</title>\n</head>\n<body>\n"
      "<form id=\"authorize\" method=\"get\" action=\"" + htmlEscape(action) + "\">\n"
      "<input type=\"hidden\" name=\"oauth_token\" value=\"" + htmlEscape(token) + "\">\n";
  if (errorCode > 0) page += "<input type=\"hidden\" id=\"error\" value=\"" + std::to_string(errorCode) + "\">\n";
  page += "<p class=\"message\">" + htmlEscape(message) + "</p>\n</form>\n</body>\n</html>\n";
  return Response::text(std::move(page), "text/html; charset=utf-8");
}

// Reads the Authorization header itself, not the request's parameters. A header that does not
// parse and a missing name both give "", so callers cannot tell them apart.
std::string signingParam(const Request& r, const char* name) {
  const auto params = parseOAuthHeader(r.header("Authorization"));
  return params ? oauthParam(*params, name).value_or("") : std::string();
}

}  // namespace

// The catalogue carries the state between the three steps: the token issued in the first is
// authorised by its key in the second and exchanged in the third. The handlers keep references to
// `sim` and its catalogue, so both must live as long as the routes can be called.
void installOAuthRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();
  // No access token exists yet during sign-in, so the first two steps are signed with the
  // consumer's credentials and the last with the request token.
  const RouteOptions consumerSigned{Auth::Consumer, false};
  const RouteOptions requestTokenSigned{Auth::RequestToken, false};

  sim.addEndpoint(
      "GET", "OAUTH_REQUEST_TOKEN_PATH", "",
      [&catalogue](const Request& r) {
        const std::string deviceUid = r.param("device_uid");
        if (deviceUid.empty()) {
          return Response::error(400, ErrorCode::BadRequest, "Bad request", "device_uid is required");
        }
        // The callback may come as a request parameter or in the signed header. The parameter wins
        // whenever it is present, even when empty, and an empty one is then refused below.
        const std::string callback = r.hasParam("oauth_callback") ? r.param("oauth_callback")
                                                                  : signingParam(r, "oauth_callback");
        if (callback != "oob") {
          return Response::error(400, ErrorCode::BadRequest, "Bad request", "oauth_callback must be oob");
        }
        // The device is tied to the token here; the later steps send no device_uid of their own.
        const RequestToken token = catalogue.issueRequestToken(signingParam(r, "oauth_consumer_key"), deviceUid);
        return Response::text("oauth_token=" + token.key + "&oauth_token_secret=" + token.secret +
                                  "&token_ttl=" + std::to_string(catalogue.requestTokenTtl()),
                              "application/x-www-form-urlencoded");
      },
      consumerSigned);

  sim.addEndpoint(
      "GET", "OAUTH_AUTHORIZE_PATH", "",
      [&sim, &catalogue](const Request& r) {
        const std::string token = r.param("oauth_token");
        // Only the presence of auth_pin is checked, so an empty PIN goes on to the catalogue and
        // is judged there.
        if (token.empty() || !r.hasParam("auth_pin")) {
          return Response::error(400, ErrorCode::BadRequest, "Bad request", "oauth_token and auth_pin are required");
        }
        // This step reads the key from the plain consumer_key parameter, while the first step
        // takes oauth_consumer_key from the header.
        if (!catalogue.consumer(r.param("consumer_key"))) {
          return Response::error(401, ErrorCode::UnknownConsumer, "Unauthorized", "Unknown consumer_key");
        }
        switch (catalogue.authoriseRequestToken(token, r.param("auth_pin"))) {
          case PinCheck::Authorised:
            return signInPage(r.path, token, 0, "This device is now signed in. You can close this page.");
          case PinCheck::UnknownToken:
            return Response::error(401, ErrorCode::NotAuthorized, "Unauthorized", "Unknown or expired request token");
          case PinCheck::WrongPin:
            // The JSON style answers a wrong PIN with status 200, so a client has to read the
            // error code in the body to notice the failure.
            if (sim.pinErrorStyle() == Middleware::PinErrorStyle::JsonErrors) {
              return Response::error(200, ErrorCode::InvalidPin, "Invalid PIN", "The PIN entered is not valid");
            }
            return signInPage(r.path, token, kPinValidationFailed, "The PIN is not valid. Please try again.");
          case PinCheck::DeviceLimitReached:
            return signInPage(r.path, token, kDeviceLimitReached,
                              "The subscriber has reached the largest number of devices.");
          case PinCheck::DeviceOfOtherHousehold:
            return signInPage(r.path, token, kDeviceOfOtherSubscriber,
                              "This device is registered to another subscriber.");
        }
        // Reached only if the catalogue answers a value without a case above; a new PinCheck value
        // needs its own case, or it ends as a 500.
        return Response::error(500, ErrorCode::General, "Internal server error");
      },
      consumerSigned);

  sim.addEndpoint(
      "POST", "OAUTH_ACCESS_TOKEN_PATH", "",
      [&catalogue](const Request& r) {
        // The token is named by the signing header alone. A header without oauth_token looks up
        // "", and every failed exchange gets the same 401.
        const auto token = catalogue.exchangeRequestToken(signingParam(r, "oauth_token"));
        if (!token) {
          return Response::error(401, ErrorCode::NotAuthorized, "Unauthorized", "Request token is not authorised");
        }
        // The user_id is the profile's id. Store routes compare the region and user in their paths
        // with the session's, so the client needs both values from this answer.
        return Response::text("oauth_token=" + token->key + "&oauth_token_secret=" + token->secret +
                                  "&region_id=" + std::to_string(token->regionId) +
                                  "&user_id=" + std::to_string(token->profileId),
                              "application/x-www-form-urlencoded");
      },
      requestTokenSigned);
}

}  // namespace lumidor::sim
