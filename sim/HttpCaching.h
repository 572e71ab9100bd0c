// HTTP caching of the simulated middleware: routes that opt in (a max-age)
// answer their GETs with Cache-Control, ETag and Last-Modified, and answer a
// conditional request whose validator still holds with 304 and no body. Each
// URL's validators change when its body changes.
#pragma once

#include "sim/Http.h"

#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace lumidor::sim {

class HttpCaching {
 public:
  // Adds the caching headers to a 200 answer of `r` (a GET) and turns it into
  // a 304 when the request's If-None-Match or If-Modified-Since still holds.
  void apply(const Request& r, int maxAge, Response& out);

  // An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") and back; -1 when unreadable.
  static std::string httpDate(std::time_t t);
  static std::time_t parseHttpDate(const std::string& text);

 private:
  struct Validators {
    std::string eTag;
    std::time_t lastModified = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Validators> byURL_;
};

}  // namespace lumidor::sim
