/*
 * Cuts a response body into JSON elements and converts each one, in order, to an integer or a
 * string. Both mappers go through mapResponse, which has elementsOfResponse parse the body and
 * turn away errors, then extractList settle its shape.
 */
#include "pipeline/Parsable.h"

#include "core/Console.h"

namespace lumidor {

std::vector<JSON> Parsable::extractList(const JSON& answer) {
  if (auto list = answer["list"].array()) return *list;
  if (auto items = answer["items"].array()) {
    // Reached only when there is no "list" array, so {"list": [1, 2], "type": "on-demand"} still
    // gives 1 and 2. An absent "type" compares unequal and lets the items through.
    if (answer["type"].string() == std::optional<std::string>("on-demand")) return {answer};
    return *items;
  }
  if (auto elements = answer.array()) return *elements;
  return {answer};
}

std::optional<std::vector<JSON>> Parsable::elementsOfResponse(const platform::net::Data& data) {
  std::string error;
  auto answer = JSON::parse(data.data(), data.size(), &error);
  if (!answer) {
    consolePrint("Failed to map response data. Error: " + error);
    return std::nullopt;
  }
  if (answer->has("errors")) {
    consolePrint("Failed to map response data. Error: the middleware answered with errors: " +
                 (*answer)["errors"].rawString());
    return std::nullopt;
  }
  return extractList(*answer);
}

std::optional<std::vector<std::int64_t>> IntMapper::mapResponse(const platform::net::Data& data) {
  return Parsable::mapResponse<std::int64_t>(data, [](const JSON& json) { return json.intValue(); });
}

std::optional<std::vector<std::string>> StringMapper::mapResponse(const platform::net::Data& data) {
  return Parsable::mapResponse<std::string>(data, [](const JSON& json) { return json.stringValue(); });
}

}  // namespace lumidor
