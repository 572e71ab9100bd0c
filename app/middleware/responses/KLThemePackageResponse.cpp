/*
 * Downloads the theme package conditionally, so an unchanged package need not be sent again.
 * packageUrl() is both the address and the key of the stored date: requestHeaders() reads the date
 * under it, and didReceiveResponse() writes it back under the same key. Each scale and region that
 * changes the URL thus has its own date.
 */
#include "middleware/responses/KLThemePackageResponse.h"

#include <algorithm>

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/NSUserDefaults+Additions.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/base/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/ui/Screen.h"

namespace lumidor {

std::string KLThemePackageResponse::packageUrl() const {
  std::string url = KLConfigurationManager::sharedInstance().THEME_URL();
  const std::string zip = ".zip";
  // The size test must come first: for a URL shorter than four characters the unsigned subtraction
  // would wrap and compare() would throw.
  if (url.size() < zip.size() || url.compare(url.size() - zip.size(), zip.size(), zip) != 0) return {};
  // A screen of scale 3 is capped and asks for the "2" package.
  const double scale = std::min(platform::ui::Screen::mainScreen().scale(), 2.0);
  url = KLRequestURL::replacingPlaceholder(url, "{scale}", platform::base::format("%.0f", scale));
  const std::string region = regionId_.isNull() ? std::string("default") : regionId_.stringValue();
  return KLRequestURL::replacingPlaceholder(url, "{regionId}", region);
}

std::string KLThemePackageResponse::requestUrl() const {
  std::string url = packageUrl();
  if (url.empty()) return url;
  KLLog(1, "Theme Package URL %@", url);
  return url;
}

std::optional<platform::base::Dictionary> KLThemePackageResponse::requestHeaders() const {
  // Uses packageUrl(), not requestUrl(), so that looking up the date writes no log line.
  auto stamp = NSUserDefaultsAdditions::themeLastModifiedForKey(platform::foundation::UserDefaults::standard(),
                                                                packageUrl());
  if (!stamp) return std::nullopt;
  return platform::base::Dictionary{{"If-Modified-Since", *stamp}};
}

void KLThemePackageResponse::didReceiveResponse(const Any& response) {
  auto http = response.getObject<const platform::net::HTTPURLResponse>();
  if (!http) return;
  // Only a package answer (200) or a confirmation of the stored one (304)
  // dates the theme; a stamp on an error page would make the next request
  // skip a package the app never got.
  if (http->statusCode() != 200 && http->statusCode() != 304) return;
  // Without the header the stored date stays as it was.
  if (auto lastModified = http->valueForHTTPHeaderField("Last-Modified")) {
    NSUserDefaultsAdditions::setThemeLastModified(platform::foundation::UserDefaults::standard(), *lastModified,
                                                  packageUrl());
  }
}

}  // namespace lumidor
