// The operator's labels in the two languages it serves. A request's
// `language` picks one: "sl" Slovene, anything else English. Titles of
// programmes, films and products are proper names and stay as they are.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace lumidor::sim {

struct Request;

enum class Language { Slovene, English };

Language languageOf(const Request& r);

// `text` in `language` when it is one of the operator's labels (in either
// language); any other text unchanged.
const std::string& inLanguage(const std::string& text, Language language);

// The named string members of `record` in `language`.
void translateMembers(nlohmann::json& record, std::initializer_list<const char*> names, Language language);

// The named string members of every record in `records` (an array).
void translateEach(nlohmann::json& records, std::initializer_list<const char*> names, Language language);

// Every "genres" list and "ageRatingDescription" anywhere inside `value`,
// in `language`.
void translateLabels(nlohmann::json& value, Language language);

// `body` with its labels (translateLabels) in the language `r` asks for.
nlohmann::json labelled(const Request& r, nlohmann::json body);

}  // namespace lumidor::sim
