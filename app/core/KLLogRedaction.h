#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace lumidor {

// What a log line may show of an address, a query or a parameter pair:
// the value of every parameter that carries a secret (PIN, password,
// secret, token, signature, verifier) or a person's data (name, e-mail,
// address, phone, birth date, message) replaced by "****"; so are the
// parameters named in `alsoSecret` (compared without case), which carry a
// secret only in that place. Every log of the app masks through this.
std::string redactedForLog(std::string_view text, std::initializer_list<std::string_view> alsoSecret = {});
// Whether a parameter of this name carries a secret.
bool isSecretParameterName(std::string_view name);
// Whether a parameter of this name carries a person's data.
bool isPersonalParameterName(std::string_view name);

}  // namespace lumidor
