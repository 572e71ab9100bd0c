#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "platform/base/Date.h"

namespace lumidor {

class KLProgram;

// The guide of one day, for one channel or every channel of the region, in
// one request: GET EPG_LIST_URL?[channel_id=C&]date=yyyy-MM-dd&page_size=100000
// &time_zone=Z&page=1&language=L. The date is the local calendar day of
// epgDate; the time zone is the device's offset now ("+0100", "-0500"),
// with "+" written "%2B".
class KLEpgResponse : public KLServerResponse {
 public:
  using Programs = std::vector<std::shared_ptr<KLProgram>>;

  KLEpgResponse(platform::base::Date epgDate, Any channelId)
      : epgDate_(epgDate), channelId_(std::move(channelId)) {}

  std::string requestUrl() const override;

  // The programmes of a valid answer's "list", in answer order (an element
  // that is not an object is logged and skipped); an empty list, logged,
  // for any other answer.
  Programs processPrograms(const Any& response);
  // The same list, shared with the parsed day it was read from (or made
  // for this answer alone); never null.
  std::shared_ptr<const Programs> processDay(const Any& response);
  // Whether the last answer processPrograms took was a guide (a valid answer
  // with a "list"): an empty list of such an answer is a day without
  // programmes, of any other an answer that could not be read.
  bool answerWasAGuide() const { return answerWasAGuide_; }

  platform::base::Date epgDate() const { return epgDate_; }
  // Null for every channel of the region.
  const Any& channelId() const { return channelId_; }

  bool ignoresLocalCache() const override { return ignoresLocalCache_; }
  void setIgnoresLocalCache(bool ignores) { ignoresLocalCache_ = ignores; }

  // A whole day's guide is megabytes of JSON that the HTTP cache serves
  // again and again while it is fresh: the programmes made of one body are
  // kept in memory (for the last few days asked) and answered again for the
  // same bytes at the same URL. Any other body is parsed as usual, so the
  // cache's freshness rules decide, as before, what the answer is. The kept
  // records are shared between callers: they are only read.
  std::optional<Any> answerForUnchangedBody(const Data& body) override;
  // The same for the body the HTTP cache keeps and would serve now; the
  // first time it is compared, afterwards its pointer tells.
  std::optional<Any> answerForKeptBody(const std::shared_ptr<const Data>& body) override;
  bool answersKeptBodies() const override { return channelId_.isNull(); }
  // A day's guide is read from its bytes straight to programme records
  // (each read as KLProgram::initWithDictionary reads its object); a body
  // that is not JSON, an error body, one without a "list" array or with an
  // element that is not a plain programme object goes the general way.
  std::optional<Any> answerReadFromBody(const Data& body) override;
  // Both of the above; a day read from the body keeps the body itself
  // with its programmes, not a copy (a day is megabytes).
  std::optional<Any> answerForBody(Data& body) override;

 private:
  struct ParsedDay;
  // The day already made of these bytes; else nothing, keepsNewBody_ then
  // telling whether a day read from them is to be kept.
  std::optional<Any> keptAnswerFor(const Data& body);
  // The day read from the body by the readers of this class, or nothing.
  std::shared_ptr<ParsedDay> dayReadFrom(const Data& body) const;
  std::optional<Any> answerWithDay(std::shared_ptr<ParsedDay> day, std::shared_ptr<const Data> body);

  const platform::base::Date epgDate_;
  const Any channelId_;
  bool ignoresLocalCache_ = false;
  bool answerWasAGuide_ = false;
  // Set while one answer is handled (on the requesting thread).
  std::string parsedDayKey_;
  std::shared_ptr<const ParsedDay> answeredDay_;  // made of this body before processPrograms
  bool keepsNewBody_ = false;
  std::optional<Data> newBody_;  // a copy of the body, kept once its answer is made
};

// One programme: GET PROGRAM_DETAILS_URL?language=L.
class KLProgramResponse : public KLServerResponse {
 public:
  explicit KLProgramResponse(Any programId) : programId_(std::move(programId)) {}

  std::string requestUrl() const override;

  // The programme of a valid answer that is an object, also stored in the
  // memory cache (EPG_PROGRAMS, "<region>-<id>"); nullptr, logged, otherwise.
  std::shared_ptr<KLProgram> processProgram(const Any& response);

  const Any& programId() const { return programId_; }

 private:
  const Any programId_;
};

// The profile's recommended programmes: GET RECOMENDATIONS_URL?language=L.
class KLTVRecomendationsResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // The ids of the recommended programmes that start before the end of
  // today (23:59:59 UTC), in answer order. Every programme is stored under
  // EPG_PROGRAMS ("<region>-<id>") and the id list under TV_RECOMMENDATIONS
  // ("<region>-<profile id>"). nullopt, logged, for an invalid answer or one
  // without a usable "list"; the cache is then untouched.
  std::optional<platform::base::Array> processRecommendations(const Any& response);
};

}  // namespace lumidor
