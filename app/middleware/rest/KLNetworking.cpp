#include "middleware/rest/KLNetworking.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>

#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogRedaction.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLHttpError.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WaiterQueue.h"
#include "platform/foundation/JSON.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Image.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Error;
using platform::base::ErrorPtr;
namespace net = platform::net;

namespace {

// What one attempt's completion hands to the waiting caller. Shared with
// the completion, so a completion that comes after the caller gave up
// writes here and nowhere else.
struct Attempt {
  std::mutex mutex;
  std::atomic<bool> done{false};
  std::optional<net::Data> data;
  net::HTTPURLResponsePtr response;
  ErrorPtr error;
};

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

bool parametersGoToQuery(const std::string& method) { return method == "GET" || method == "DELETE"; }
bool signsQueryParameters(const std::string& method) {
  return method == "GET" || method == "DELETE" || method == "PUT";
}

std::string joinPairs(const KLOAuthParameters& parameters) {
  std::string out;
  for (const auto& p : parameters) {
    if (!out.empty()) out += '&';
    out += p.URLEncodedNameValuePair();
  }
  return out;
}

// A request without a usable REQUEST_TIMEOUT would wait for ever.
double requestTimeout() {
  const auto configured = KLConfigurationManager::sharedInstance().REQUEST_TIMEOUT();
  return configured > 0 ? static_cast<double>(configured) : net::URLRequest::kDefaultTimeoutInterval;
}

Any errorAnswer(ErrorPtr error) { return Any::object<const Error>(std::move(error)); }

}  // namespace

// ---- helpers ----

std::string KLNetworking::fullURLPath(const std::string& path) {
  return KLConfigurationManager::sharedInstance().getserverFullURL() + path;
}

net::URLSessionConfiguration KLNetworking::p_kolSessionConfiguration() {
  auto configuration = net::URLSessionConfiguration::defaultSessionConfiguration();
  configuration.protocolClasses = {KolURLProtocol::protocolClass()};
  configuration.consultsRegisteredProtocolClasses = false;
  return configuration;
}

Any KLNetworking::parseJsonData(const Data& data, KLServerResponse& onResponse) {
  ErrorPtr readerError;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto json = platform::foundation::JSONSerialization::parse(text, &readerError);
  if (!json) {
    const long code = readerError ? readerError->code() : 3840;
    const std::string description = readerError ? readerError->localizedDescription() : std::string();
    onResponse.didFailWithError(KLError::errorWithDescription(description, code), std::nullopt);
    return Any();
  }
  return *json;
}

bool KLNetworking::isSecretParameterName(std::string_view name) { return lumidor::isSecretParameterName(name); }

bool KLNetworking::isPersonalParameterName(std::string_view name) { return lumidor::isPersonalParameterName(name); }

std::string KLNetworking::redactedForLog(std::string_view text, std::initializer_list<std::string_view> alsoSecret) {
  return lumidor::redactedForLog(text, alsoSecret);
}

// ---- the signed request ----

namespace {

// The request as it is sent but for its Authorization header, and what the
// header signs.
struct UnsignedRequest {
  net::URLRequest request;
  std::string method;
  KLOAuthParameters signedParameters;
};

void sign(UnsignedRequest& made, KLServerResponse& response) {
  KLOAuthSigner signer(KLConfigurationManager::sharedInstance().getConsumer(), response.authenticateToken());
  made.request.setValue(signer.authorizationHeader(made.method, made.request.url().absoluteString(),
                                                   made.signedParameters),
                        "Authorization");
}

// Signed only once it is known to be sent: an answer the caching protocol
// serves from memory never needs the signature, and computing it was a
// good part of a guide question answered so.
std::optional<UnsignedRequest> unsignedRequestForResponse(KLServerResponse& response) {
  const std::string path = response.requestUrl();
  const std::string urlString = response.providesFullURL() ? path : KLNetworking::fullURLPath(path);
  auto url = net::URL::parse(urlString);
  // A URL that parses but names no scheme or host is sent and fails as the
  // platform fails it (an unsupported URL).
  if (path.empty() || !url) {
    response.didFailWithError(KLError::errorWithCode(10001), std::nullopt);
    return std::nullopt;
  }

  const std::string method = upper(response.requestType());
  net::URLRequest request(*url);
  request.setHTTPMethod(method);
  request.setTimeoutInterval(requestTimeout());
  if (response.ignoresLocalCache()) {
    request.setCachePolicy(net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData);
    // The caching protocol reads this mark, not the policy.
    net::URLProtocol::setProperty(Any(true), KolURLProtocol::kRefetchKey, request);
  }
  if (!response.isImage() && !response.isOauth()) {
    request.setValue(platform::base::format("application/vnd.kolvane+json;version=%ld",
                                            KLConfigurationManager::sharedInstance().PLATFORM_VERSION()),
                     "Accept");
  }

  const auto parameters = response.requestParameters();
  if (parameters) {
    if (parametersGoToQuery(method)) {
      request.setURL(url->withQuery(joinPairs(*parameters)));
    } else {
      const std::string body = joinPairs(*parameters);
      request.setValue("application/x-www-form-urlencoded", "Content-Type");
      request.setValue(std::to_string(body.size()), "Content-Length");
      request.setHTTPBody(body);
    }
    for (const auto& p : *parameters) {
      platform::base::SystemLog::write(
          platform::base::format("Body param: %@", redactedForLog(p.URLEncodedNameValuePair())));
    }
  }

  // What is signed: the query's pairs for GET, DELETE and PUT, the form's
  // pairs for the other methods.
  KLOAuthParameters signedParameters;
  if (signsQueryParameters(method)) {
    if (const auto& query = request.url().query()) {
      for (auto& [name, value] : net::parseQuery(*query)) signedParameters.push_back({name, value});
    }
  } else if (parameters) {
    signedParameters = *parameters;
  }
  return UnsignedRequest{std::move(request), method, std::move(signedParameters)};
}

}  // namespace

std::optional<net::URLRequest> KLNetworking::signedRequestForResponse(KLServerResponse& response) {
  auto made = unsignedRequestForResponse(response);
  if (!made) return std::nullopt;
  sign(*made, response);
  return std::move(made->request);
}

Any KLNetworking::performRequestWithResponse(KLServerResponse& response) {
  return networkRequestWithResponse(response);
}

Any KLNetworking::networkRequestWithResponse(KLServerResponse& response) {
  const auto started = platform::base::Clock::currentDate();
  auto made = unsignedRequestForResponse(response);
  if (!made) return Any();

  // The load would be served a body the protocol keeps in memory that the
  // request class has already made its answer of: the bytes are not copied
  // out and compared again to give the same answer. (The protocol reads
  // neither the headers nor the signature to tell.)
  if (response.answersKeptBodies() && !response.isImage() && !response.isOauth()) {
    if (auto kept = KolURLProtocol::keptBodyServedFor(made->request); kept && !kept->empty()) {
      if (auto unchanged = response.answerForKeptBody(kept)) {
        response.setHttpStatusCode(304);
        return std::move(*unchanged);
      }
    }
  }
  sign(*made, response);
  const net::URLRequest* const request = &made->request;

  // A write changes lists the protocol may hold: they go before it is sent
  // and again once it has ended, whatever its outcome.
  KolURLProtocol::forgetAnswersChangedBy(*request);
  struct ForgetAtEnd {
    const net::URLRequest& write;
    ~ForgetAtEnd() { KolURLProtocol::forgetAnswersChangedBy(write); }
  } forgetAtEnd{*request};

  // The caller waits for the answer anyway: the session's callbacks run on
  // its thread while it waits, so the answer wakes it once, not a delegate
  // queue that then wakes it.
  auto attempt = std::make_shared<Attempt>();
  auto waiter = platform::dispatch::WaiterQueue::make("kol.request");
  auto session = net::URLSession::makeForWaiter(p_kolSessionConfiguration(), waiter);
  auto task = session->dataTaskWithRequest(
      *request, [attempt](std::optional<net::Data> data, net::HTTPURLResponsePtr httpResponse, ErrorPtr error) {
        std::lock_guard lock(attempt->mutex);
        attempt->data = std::move(data);
        attempt->response = std::move(httpResponse);
        attempt->error = std::move(error);
        attempt->done = true;
      });
  // The wait is counted from before the load starts: the load's own
  // time-out, as long, starts later, so a request that takes too long is
  // always the wait's time-out.
  const auto waitStarted = std::chrono::steady_clock::now();
  task->resume();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStarted).count();

  Any result;
  if (!waiter->runUntil([&attempt] { return attempt->done.load(); }, std::max(0.0, requestTimeout() - waited))) {
    KLLog(2, "Request timed out (dispatch_semaphore_wait): %@", redactedForLog(response.requestUrl()));
    task->cancel();
    session->invalidateAndCancel();
    result = errorAnswer(Error::make("Networking", 522, KLHttpError::descriptionForCode(522)));
  } else {
    session->finishTasksAndInvalidate();
    std::optional<net::Data> data;
    net::HTTPURLResponsePtr httpResponse;
    ErrorPtr error;
    {
      std::lock_guard lock(attempt->mutex);
      data = std::move(attempt->data);
      httpResponse = std::move(attempt->response);
      error = std::move(attempt->error);
    }
    // A load that failed has no answer, also when a head came before the
    // failure (a body cut short or past the size limit): status 0, so no
    // caller takes the head's 200 for a success.
    const long status = httpResponse && !error ? httpResponse->statusCode() : 0;
    response.setHttpStatusCode(status);

    if (error) {
      if (!response.isOauth()) {
        response.didFailWithError(error, data);
      } else {
        response.setUrlRequest(*request);
        response.setUrlResponse(httpResponse);
        ErrorPtr underlying = error->underlyingError();
        if (error->code() == net::kURLErrorUnsupportedURL && underlying) {
          result = errorAnswer(underlying);
        } else if (data && !data->empty()) {
          result = Any(*data);
        } else {
          response.didFailWithError(error, std::nullopt);
        }
      }
    } else if (status == 401) {
      response.didFailWithError(KLError::errorWithDescription("Http Unauthorized", 20012), std::nullopt);
    } else if (status == 451) {
      response.didFailWithError(
          KLError::errorWithDescription(
              KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GEO_IP_RESTICTION_MESSAGE",
                                                                            std::nullopt),
              451),
          std::nullopt);
    } else if (status >= 430) {
      response.didFailWithError(KLError::errorWithDescription("Invalid response code!", status), data);
    } else if (status >= 400 && !response.isOauth()) {
      // A client-error status is a success only when its body is the
      // middleware's error object (which the request class's check then
      // records) or the record the class expects; anything else (an empty
      // body, a page, a JSON object of another shape) is a failure. The
      // sign-in steps get their body as it is: their failed ticket reads it.
      std::optional<Any> json;
      if (data && !data->empty()) {
        json = platform::foundation::JSONSerialization::parse(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      }
      if (json && (KLServerResponse::isErrorBody(*json) || response.acceptsAnswerForClientErrorStatus(*json))) {
        result = *json;
      } else {
        response.didFailWithError(KLError::errorWithDescription("Invalid response code!", status), std::nullopt);
      }
    } else {
      const bool noBody = !data || data->empty();
      if (noBody && status != 204) response.didFailWithError(KLError::errorWithCode(10009), std::nullopt);
      if (response.isImage()) {
        if (data) {
          if (auto image = platform::ui::Image::imageWithData(*data)) result = Any::object(image);
        }
      } else if (response.isOauth()) {
        response.setUrlRequest(*request);
        response.setUrlResponse(httpResponse);
        // The sign-in steps read an empty body as "no error on the page":
        // without bytes there is no answer to give them.
        if (!noBody) result = Any(*data);
      } else if (noBody) {
        result = Any(Data{'/'});
      } else if (auto answer = response.answerForBody(*data)) {
        result = std::move(*answer);  // the body may be gone: nothing below reads it
      } else {
        result = parseJsonData(*data, response);
      }
    }
  }

  const double seconds = platform::base::Clock::currentDate().timeIntervalSinceDate(started);
  platform::base::SystemLog::write(platform::base::format("\n\n======\nRequest %@\nTime: %f (s)\n=======\n\n",
                                                          redactedForLog(request->url().absoluteString()), seconds));
  return result;
}

// ---- the unsigned download ----

void KLNetworking::performBasicRequestWithResponse(std::shared_ptr<KLServerResponse> response,
                                                   BasicCompletion completion) {
  if (!response) {
    if (completion) completion(std::nullopt, KLError::errorWithCode(10001), nullptr);
    return;
  }
  auto url = net::URL::parse(response->requestUrl());
  if (!url) {
    auto error = KLError::errorWithCode(10001);
    response->didFailWithError(error, std::nullopt);
    if (completion) completion(std::nullopt, error, response);
    return;
  }
  net::URLRequest request(*url, net::URLRequest::CachePolicy::useProtocolCachePolicy, 2.0);
  request.setHTTPMethod("GET");
  if (auto headers = response->requestHeaders()) {
    for (const auto& [name, value] : *headers) request.setValue(value.stringValue(), name);
  }
  auto session = net::URLSession::make(net::URLSessionConfiguration::defaultSessionConfiguration());
  auto task = session->dataTaskWithRequest(
      request, [response, completion](std::optional<net::Data> data, net::HTTPURLResponsePtr httpResponse,
                                       ErrorPtr error) {
        // As for the signed request: a failed load has no status.
        response->setHttpStatusCode(httpResponse && !error ? httpResponse->statusCode() : 0);
        response->setUrlResponse(httpResponse);
        if (!error) response->didReceiveResponse(httpResponse ? Any::object(httpResponse) : Any());
        platform::dispatch::main()->async([completion, response, data = std::move(data), error]() {
          if (completion) completion(data, error, response);
        });
      });
  task->resume();
  session->finishTasksAndInvalidate();
}

}  // namespace lumidor
