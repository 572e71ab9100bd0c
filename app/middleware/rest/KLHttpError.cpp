/*
 * Turns a status code into a short English text for messages. A code from 1 to 5 is read as a bare
 * status class, other codes are looked up in a fixed table, and a code found in neither place gets
 * a text that includes its number. Every input therefore gives a non-empty text, and callers need
 * no check of their own.
 */
#include "middleware/rest/KLHttpError.h"

#include <unordered_map>

#include "platform/base/Format.h"

namespace lumidor {

namespace {

const std::unordered_map<unsigned long, const char*>& statusTexts() {
  // Built on the first call and then only read, so calls from several threads can share it without
  // a lock. It is not freed, which keeps the returned reference valid until the process ends. Each
  // key may appear once: in such an initializer a repeated key is ignored and the first text
  // stays.
  static const auto* texts = new std::unordered_map<unsigned long, const char*>{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {209, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {306, "Switch Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {419, "Authentication Timeout"},
      {420, "Enhance Your Calm"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Unordered Collection"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {444, "No Response"},
      {449, "Retry With"},
      {450, "Blocked by Parental Controls"},
      {451, "Unavailable For Legal Reasons"},
      {494, "Request Header Too Large"},
      {495, "Cert Error"},
      {496, "No Cert"},
      {497, "HTTP to HTTPS"},
      {499, "Client Closed Request"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {509, "Bandwidth Limit Exceeded"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
      {522, "The server connection timed out."},
      {598, "Network read timeout error"},
      {599, "Network connect timeout error"},
      {4200, "The request was accepted, but the answer holds an error."},
      {4240, "The request failed because a request it depends on failed."},
      {4510, "The content is not available in your region."},
  };
  return *texts;
}

}  // namespace

std::string KLHttpError::descriptionForCode(unsigned long code) {
  // The number itself is the class: 4 gives "Undefined 4XX status code". A full code such as 404
  // does not come this way, and 0 or 6 falls through to the last line.
  if (code >= 1 && code <= 5) return platform::base::format("Undefined %luXX status code", code);
  const auto& texts = statusTexts();
  // The match is exact, with no fallback to the class: 404 gives "Not Found", 421 is not in the
  // table and gives "Unknown status code: 421", and 4200 has its own entry. find is used because
  // the table is const and a lookup must not add an entry.
  if (auto it = texts.find(code); it != texts.end()) return it->second;
  return platform::base::format("Unknown status code: %lu", code);
}

}  // namespace lumidor
