// What a route handler of the simulated middleware sees and answers. Kept
// free of the HTTP server library so route files and tests stay light.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumidor::sim {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Error codes the simulated middleware puts into its error bodies.
namespace ErrorCode {
constexpr int General = 1;
constexpr int NotAuthorized = 2;
constexpr int TokenExpired = 3;
constexpr int UnknownConsumer = 4;
constexpr int NotAcceptable = 5;
constexpr int NotFound = 6;
constexpr int Forbidden = 7;
constexpr int InvalidPin = 8;
constexpr int BadRequest = 9;
}  // namespace ErrorCode

// The profile on whose behalf a request was signed with an access token.
struct Session {
  std::string tokenKey;
  std::string consumerKey;
  std::string deviceUid;
  int profileId = 0;
  int regionId = 0;
  int householdId = 0;
};

struct Request {
  std::string method;
  std::string path;   // as sent, still percent-encoded, without the query
  std::string query;  // as sent, without "?"; empty when there is none
  HeaderList headers; // names in the case the client wrote them
  std::string body;
  std::string server; // this middleware's base address, "http://127.0.0.1:PORT"

  std::multimap<std::string, std::string> params;  // decoded query and form-body parameters
  std::map<std::string, std::string> pathParams;   // decoded placeholders of the route's template
  std::optional<Session> session;                  // routes signed with an access token

  // First value, or "" when absent; header names compare without case.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::string param(std::string_view name) const;
  bool hasParam(std::string_view name) const;
  // A placeholder read as a decimal integer; nullopt when it is not one.
  std::optional<long long> pathInt(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType;
  HeaderList headers;

  static Response json(const nlohmann::json& value, int status = 200);
  static Response text(std::string body, std::string contentType = "text/plain; charset=utf-8",
                       int status = 200);
  static Response empty(int status = 204);
  // The middleware's error form: {"errors":[{"errorCode":…,"errorMessage":…,"exceptionMessage":…}]}.
  static Response error(int status, int errorCode, const std::string& errorMessage,
                        const std::string& exceptionMessage = {});
  // The common error answers: 400 "Bad request" and 404 "Not found" with the details.
  static Response badRequest(const std::string& message) {
    return error(400, ErrorCode::BadRequest, "Bad request", message);
  }
  static Response notFound(const std::string& message) {
    return error(404, ErrorCode::NotFound, "Not found", message);
  }
};

nlohmann::json errorBody(int errorCode, const std::string& errorMessage,
                         const std::string& exceptionMessage);

// One page of a list, pages counted from 1: {"list":[…],"nextPageLink":…}. The
// link is `path` with the next page's query while items remain, else "null".
nlohmann::json pageOf(const nlohmann::json& items, int page, int pageSize, const std::string& path);
// The same from a list no longer needed: the page's items are moved, not copied.
nlohmann::json pageOf(nlohmann::json&& items, int page, int pageSize, const std::string& path);

// Percent-decoding; with `plusIsSpace` a "+" becomes a space, as in form bodies and queries.
std::string percentDecode(std::string_view text, bool plusIsSpace);
// RFC 3986 unreserved characters stay, everything else becomes %XX.
std::string percentEncode(std::string_view text);
// name=value pairs joined by "&", decoded, in the order given.
std::vector<std::pair<std::string, std::string>> parseFormPairs(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// A query or form body as a log line may show it: the value of every field
// that carries a secret (a name holding "pin", "password", "secret",
// "token", "signature" or "verifier") or a person's data (name, surname,
// nickname, email, address, birth date, phone, message) becomes "****";
// the rest stays as sent.
std::string maskedForLog(std::string_view fields);
// An address as a log line may show it: its query masked as above (a
// signed stream's token and signature become "****").
std::string maskedAddressForLog(std::string_view address);

}  // namespace lumidor::sim
