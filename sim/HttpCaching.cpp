/*
 * Turns a finished 200 answer into a cacheable one: a hash of the body serves as ETag, and a
 * per-URL record under a mutex remembers when that hash last changed. The request's validators are
 * compared only after that record is up to date.
 */
#include "sim/HttpCaching.h"

#include <cstdio>
#include <functional>

namespace lumidor::sim {

std::string HttpCaching::httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::time_t HttpCaching::parseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return -1;
  return timegm(&tm);
}

void HttpCaching::apply(const Request& r, int maxAge, Response& out) {
  if (maxAge < 0 || r.method != "GET" || out.status != 200) return;
  char hash[32];
  std::snprintf(hash, sizeof hash, "\"%016zx\"", std::hash<std::string>{}(out.body));
  const std::string key = r.path + "?" + r.query;
  Validators v;
  {
    std::lock_guard lock(mutex_);
    auto& stored = byURL_[key];
    if (stored.eTag != hash) {
      // A new body gets a later date than the one before it, so a client
      // holding the old date sees the change.
      const std::time_t now = std::time(nullptr);
      // If the body changes twice within second 1000, the dates stored are 1000 and then 1001,
      // since HTTP dates carry whole seconds.
      stored.lastModified = std::max(now, stored.lastModified + 1);
      stored.eTag = hash;
    }
    v = stored;
  }
  out.headers.emplace_back("Cache-Control", "max-age=" + std::to_string(maxAge));
  out.headers.emplace_back("ETag", v.eTag);
  out.headers.emplace_back("Last-Modified", httpDate(v.lastModified));

  bool notModified = false;
  // If-None-Match wins: when it is present, If-Modified-Since is not looked at, even if the tags
  // differ.
  if (r.hasHeader("If-None-Match")) {
    notModified = r.header("If-None-Match") == v.eTag;
  } else if (r.hasHeader("If-Modified-Since")) {
    const std::time_t since = parseHttpDate(r.header("If-Modified-Since"));
    notModified = since >= 0 && since >= v.lastModified;
  }
  if (notModified) {
    out.status = 304;
    out.body.clear();
    out.contentType.clear();
  }
}

}  // namespace lumidor::sim
