#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/Geometry.h"

namespace platform::foundation {
class DateFormatter;
}
namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class Image;
class TextField;
class View;
class ViewController;
}  // namespace platform::ui

namespace lumidor {

// Small helpers that screens and managers share: date, time and number
// texts in the user's language, dates with explicit patterns, the progress
// of a programme, HTML tags and the values read from sign-in answers.
//
// Date helpers may be called from any thread (the logger stamps every line
// through stringFromDate). The shared formatters are set and used under one
// lock, so a pattern or zone set by one caller never formats another's date.
// Helpers that name no time zone work in the device's zone, whatever zone
// an earlier call used.
class Util {
 public:
  // The buttons of an alert, any combination.
  using AlertButtons = std::uint64_t;
  static constexpr AlertButtons AlertButtonOK = 1;
  static constexpr AlertButtons AlertButtonCancel = 2;
  static constexpr AlertButtons AlertButtonRetry = 4;

  static Util& sharedUtil();
  // Tests: the shared formatters made again with the locale current now, as
  // when the app launches on a device set to it; the number formatter made
  // again with the app's language at its next use.
  static void resetForTesting();

  // "20:30" written with the hour-and-minute pattern of the current
  // language, on today's date in the device's zone. A text without ":" is
  // answered as it is.
  std::string localizedHoursMinutes(const std::string& hoursAndMinutes);
  // The time of day with the current language's pattern for "HH:mm".
  std::string localizedTime(platform::base::Date date);
  // Day and short month ("ddMMM"), the long date ("yMMMMd") and the
  // "d MMMM yyyy" date of a millisecond time, in the current language's
  // patterns and the device's zone.
  std::string localizedShortDate(platform::base::Date date);
  std::string localizedDate(platform::base::Date date);
  std::string localizedDateFromMilliseconds(std::int64_t milliseconds);
  // "1970-01-01", in Latin digits whatever the device's locale: the default
  // birth date, stored and sent to the middleware as it is.
  std::string dateFrom1970();
  // Formats with an explicit pattern, in UTC or in the device's zone.
  std::string stringFromDate(platform::base::Date date, bool utc, const std::string& format);
  // The same with the "en" locale, whatever the device's locale.
  std::string latinStringFromDate(platform::base::Date date, bool utc, const std::string& format);
  // Parses with an explicit pattern in the device's zone; nullopt when the
  // text does not match.
  std::optional<platform::base::Date> dateFromString(const std::string& string, const std::string& format);
  // The same in UTC (utc true) or the device's zone: dates without a time of
  // day that are written in UTC (birth dates) are read back in UTC.
  std::optional<platform::base::Date> dateFromString(const std::string& string, const std::string& format, bool utc);
  // Parses with the "en" locale, whatever the device's locale: texts the
  // middleware writes (birth dates) have Latin digits.
  std::optional<platform::base::Date> latinDateFromString(const std::string& string, const std::string& format,
                                                          bool utc);
  // The number in the current language's plain style (no grouping, no fraction).
  std::string localizedNumber(double number);
  // True when the device's locale writes the time of day with an AM/PM
  // marker, that is for 12-hour locales (callers take true as the 12-hour case).
  bool is24hourFormat();
  // The number in the device locale's decimal style with at most
  // `decimalPlaces` fraction digits, rounded with `roundingMode`.
  std::string round(double number, std::int32_t decimalPlaces,
                    platform::foundation::NumberFormatter::RoundingMode roundingMode);

  // The current language's best pattern for a pattern template.
  std::string p_localizedDateFormatWithComponents(const std::string& dateTemplate);

  // The start of the date's day in UTC or in the device's zone.
  static platform::base::Date dateWithoutTimeFromDate(platform::base::Date date, bool utc);
  // "HH:mm".
  static std::string hourWithMinuteFormat();
  // (now - start) / duration, not clamped; 0 for a duration of 0.
  static double progressForDate(platform::base::Date date, std::int64_t duration);

  // Whether "<.*?>" (case-insensitive) matches anywhere; tags that span a
  // line break do not count.
  static bool hasHtmlTags(const std::string& string);
  // The text with every such tag removed; nullopt, and the error, only when
  // the expression cannot be built.
  static std::optional<std::string> removeHtmlTags(const std::string& string, platform::base::ErrorPtr* error);

  // The error id of the middleware's sign-in page: the digits that follow
  // id="error", one white-space character and value="; -1 when there is none.
  static std::int64_t errorCodeFromAuthHTMLResponse(const std::string& response);
  // The number after "token_ttl=" in a token answer; nullopt when there is
  // none, it is not a finite number or the body is not UTF-8.
  static std::optional<double> tokenTTLfromResponse(const std::vector<std::uint8_t>& data);

  // ---- Screen and device ----

  // The main screen's bounds size in points.
  static platform::ui::Size screenSize();
  // The tablet idiom; false when the device cannot tell.
  static bool isPad();
  // The phone idiom, or a device that cannot tell.
  static bool isPhone();
  // The main screen is 2436 pixels high natively.
  static bool isPhoneX();
  // 1: 320 × 480 in either order; 2: 320 × 568; 3: 375 × 667; 4: 414 × 736
  // (the last three in portrait order only); 0 otherwise.
  static unsigned long phoneScreenSize();

  // ---- The curved badge behind time labels (main thread) ----

  // The theme's meta-ribbon colour filling a band 25 points high with a
  // curved trailing end (leading end for direction 0, which is mirrored).
  // Kept in the memory cache, so it is drawn again only after a memory
  // warning emptied it.
  static std::shared_ptr<platform::ui::Image> getTimeImageWithCurveDirection(unsigned long direction);

  // ---- The loading indicator (main thread) ----
  //
  // The app's one progress overlay. A delayed start waits 0.3 s before it
  // shows the spinner, so work that ends sooner (hideLoader or a completion
  // state) shows nothing.

  // Blocking spinner at once.
  static void showLoader();
  // Spinner that lets touches through, at once.
  static void showLoaderNonBlocking();
  // Nothing while the indicator is visible. Delayed: (re)arms the 0.3 s
  // timer whose action is showLoader or showLoaderNonBlocking. At once:
  // cancels the timer, sets the mask (black when blocking, none otherwise)
  // and shows the spinner.
  static void showLoaderBlocking(bool blocking, bool delayed);
  // The success state with "RAZIV_SAVED" in the current language.
  static void showLoaderCompleted();
  // The success and error states; both cancel a pending delayed start.
  static void showLoaderCompleted(const std::optional<std::string>& status);
  static void showLoaderWithError(const std::optional<std::string>& status);
  // The information state and the spinner with a text; neither cancels a
  // pending delayed start.
  static void showInfoStatus(const std::optional<std::string>& status);
  static void showStatus(const std::optional<std::string>& status);
  // Cancels a pending delayed start and dismisses the indicator.
  static void hideLoader();
  // Where the indicator goes when it shows: the view the answer names (the
  // shell's content area while a main screen is in front, so its menu stays
  // in reach of a person who does not want to wait), else the window. Set
  // once by the shell; nullptr answers the window.
  using LoaderHost = std::function<std::shared_ptr<platform::ui::View>()>;
  static void setLoaderHost(LoaderHost host);
  // A screen in `host` was left: an indicator shown there, or a delayed one
  // still to come, is for a screen no longer in front, and goes.
  static void leaveLoaderIn(const std::shared_ptr<platform::ui::View>& host);
  static void invalidateHudTimer();
  // The pending delayed start (a spent one stays until the next clearing).
  std::shared_ptr<platform::components::WeakTargetTimer> hudTimer() const { return hudTimer_; }

  // ---- Alerts (main thread) ----

  // An alert with the title and message and, in this order, the buttons
  // whose bits are set: cancel ("RAZIV_CANCEL", cancel style), OK
  // ("RAZIV_OK", default style), retry ("RAZIV_RETRY", destructive style),
  // presented animated from the controller. A null handler's button only
  // closes the alert.
  void showAlertViewInController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                 const std::string& title, const std::string& message, AlertButtons buttons,
                                 std::function<void()> okHandler, std::function<void()> cancelHandler,
                                 std::function<void()> retryHandler);
  // The same with one text field set up like the template (when one is
  // given); OK passes the alert's text field (nullptr without one).
  void showAlertViewInController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                 const std::string& title, const std::string& message, AlertButtons buttons,
                                 std::function<void(std::shared_ptr<platform::ui::TextField>)> okHandler,
                                 std::function<void()> cancelHandler, std::function<void()> retryHandler,
                                 const std::shared_ptr<platform::ui::TextField>& withTextInput);

 private:
  Util();
  std::string formatShared(platform::base::Date date, const std::string& pattern);

  // One lock for both shared formatters: each use sets the pattern (and the
  // zone) and then formats or parses.
  std::mutex formatterMutex_;
  // Made with the device's locale; its pattern and zone are set per use.
  std::shared_ptr<platform::foundation::DateFormatter> dateFormatter_;
  // Made with no setting at all (device locale, device zone); despite its
  // name it is not set to UTC. Only localizedHoursMinutes uses it, in the
  // device's zone of the moment.
  std::shared_ptr<platform::foundation::DateFormatter> utcDateFormatter_;

  // The current language is fixed for the process, so one formatter serves
  // every call (it locks each call itself). Made at the first call; the
  // lock guards the pointer only, never the making, which asks the
  // localisation manager and may log.
  std::mutex numberFormatterMutex_;
  std::shared_ptr<const platform::foundation::NumberFormatter> localizedNumberFormatter_;

  // The indicator's defaults (dark, 0.4 s at least) are set on the main
  // thread before its first use, since this object may be made elsewhere.
  static void prepareLoader();
  // Puts the indicator in the host's answer before it shows.
  static void placeLoader();

  // Main thread only, like the indicator itself.
  std::shared_ptr<platform::components::WeakTargetTimer> hudTimer_;
};

}  // namespace lumidor
