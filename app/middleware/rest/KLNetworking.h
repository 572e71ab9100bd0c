#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "middleware/rest/KLServerResponse.h"
#include "platform/base/Error.h"
#include "platform/net/URLRequest.h"

namespace platform::net {
struct URLSessionConfiguration;
}

namespace lumidor {

// Performs the requests of the request layer. The signed request is
// synchronous: it builds the URL, signs it with OAuth 1.0, adds the
// versioned media type, sends it through a URL session of its own whose
// only protocol class is the caching URL protocol, and blocks the calling
// thread until the answer arrives or REQUEST_TIMEOUT seconds pass. It must
// not run on the main thread.
//
// The answer is handled on the calling thread after the wait, never on the
// session's queue: when the wait times out the task is cancelled and its
// late completion only reaches the attempt's own slot, so a request object
// the caller reuses for the next page is never touched by it.
class KLNetworking {
 public:
  using Any = platform::base::Any;
  using Data = platform::base::Any::Data;
  // (body bytes, error, request object); runs on the main queue.
  using BasicCompletion =
      std::function<void(std::optional<Data> data, platform::base::ErrorPtr error, std::shared_ptr<KLServerResponse>)>;

  KLNetworking() = delete;

  // Forwards to networkRequestWithResponse.
  static Any performRequestWithResponse(KLServerResponse& response);
  // The signed synchronous request. Answers a JSON object, an image, raw
  // bytes (OAuth flow), the placeholder "/" (empty body), the time-out
  // error ("Networking", 522, as Any::object of const Error) or Null; the
  // details of the outcome are on the request object.
  static Any networkRequestWithResponse(KLServerResponse& response);

  // The middleware base URL directly followed by `path`.
  static std::string fullURLPath(const std::string& path);
  // The JSON object of the bytes; Null after recording the reader's error
  // on the request object.
  static Any parseJsonData(const Data& data, KLServerResponse& onResponse);
  // The default configuration with exactly the caching URL protocol.
  static platform::net::URLSessionConfiguration p_kolSessionConfiguration();

  // The unsigned download: requestUrl as it is, GET, a 2-second time-out,
  // the request object's requestHeaders. The completion runs on the main
  // queue, or at once on the calling thread when the URL is malformed.
  static void performBasicRequestWithResponse(std::shared_ptr<KLServerResponse> response,
                                              BasicCompletion completion);

  // The signed request as it would be sent (URL, method, headers, body),
  // or nullopt with error 10001 recorded when the URL is malformed. Each
  // call signs afresh (new nonce).
  static std::optional<platform::net::URLRequest> signedRequestForResponse(KLServerResponse& response);

  // `text` (a URL, a query or a parameter pair) with the value of every
  // parameter that carries a secret (PIN, password, secret, token,
  // signature) or a person's data (name, e-mail, address, phone, birth
  // date, message) replaced by "****", for log lines; so are the parameters
  // named in `alsoSecret` (compared without case), which carry a secret
  // only in that place (the push stream's `channel` is the access-token key).
  // The ground's own redaction (core/KLLogRedaction), which logs below this
  // room use too.
  static std::string redactedForLog(std::string_view text,
                                    std::initializer_list<std::string_view> alsoSecret = {});
  // Whether a parameter of this name carries a secret.
  static bool isSecretParameterName(std::string_view name);
  // Whether a parameter of this name carries a person's data (a profile's
  // name, e-mail, address, phone number, birth date or message).
  static bool isPersonalParameterName(std::string_view name);
};

}  // namespace lumidor
