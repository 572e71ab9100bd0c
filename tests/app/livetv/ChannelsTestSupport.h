/*
 * Answers a ChannelsModule's four sources from memory, with builders for the records they hand
 * out. The fake fills its guide on construction, and sources() returns callbacks that note each
 * request, work out an answer from the guide and the switches, and queue the completion on the
 * main queue. A completion is therefore not called inside the request; a test has to run that
 * queue to see it. The callbacks keep a plain pointer to the fake, so it must outlive them and
 * stay at the same address.
 */
#pragma once
// The channels presenter's neighbours for tests: channels, categories and
// programmes made by hand at times of one day, and sources that answer on
// the main queue as the channels API and the programme service do.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KLChannelProtocol.h"
#include "livetv/ChannelsModule.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/ChannelCategory.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor::livetvtest {

// 14 December 2026, 00:00 UTC.
inline constexpr double kDay = 1797206400.0;

// A time of that day, "HH:MM:SS" (UTC).
inline platform::base::Date at(const std::string& time) {
  // The fields are read at fixed offsets 0, 3 and 6, so each needs two digits: "9:30:00" would
  // read as 09:00:00, and "09:30" throws at the third substr.
  const int h = std::stoi(time.substr(0, 2));
  const int m = std::stoi(time.substr(3, 2));
  const int s = std::stoi(time.substr(6, 2));
  // The hour has no upper check, so "24:30:00" is half past midnight of the next day; "10:30:00"
  // is kDay + 37800.
  return platform::base::Date::fromTimeIntervalSince1970(kDay + h * 3600 + m * 60 + s);
}

class TestChannel : public KLChannelProtocol {
 public:
  TestChannel(std::int64_t id, std::optional<std::int64_t> number, std::string name)
      : id_(id), number_(number), name_(std::move(name)) {}
  platform::base::Any channelId() const override { return platform::base::Any(id_); }
  // Ignored, so the id stays the one given to the constructor.
  void setChannelId(platform::base::Any) override {}
  std::optional<std::string> channelName() const override { return name_; }
  std::optional<std::string> channelIconUrl() const override { return std::nullopt; }
  platform::base::Any channelNumber() const override {
    // A channel without a number answers an empty Any, not 0.
    return number_ ? platform::base::Any(*number_) : platform::base::Any();
  }
  std::optional<std::string> channelAudioLanguage() const override { return std::nullopt; }
  std::optional<std::string> channelSubtitleLanguage() const override { return std::nullopt; }
  bool isMosaic() const override { return false; }

 private:
  std::int64_t id_;
  std::optional<std::int64_t> number_;
  std::string name_;
};

inline std::shared_ptr<KLChannelProtocol> channel(std::int64_t id, std::optional<std::int64_t> number,
                                                  std::string name = "") {
  return std::make_shared<TestChannel>(id, number, name.empty() ? "Channel " + std::to_string(id) : name);
}

inline std::shared_ptr<ChannelCategory> category(std::int64_t id, std::string name, CategoryType type,
                                                 std::optional<std::vector<std::int64_t>> channelIds = std::nullopt,
                                                 bool leaf = true) {
  auto c = std::make_shared<ChannelCategory>();
  c->id = id;
  c->name = std::move(name);
  c->type = type;
  c->channelIds = std::move(channelIds);
  c->leaf = leaf;
  return c;
}

inline std::shared_ptr<KLProgram> programme(std::int64_t id, std::int64_t channelId, const std::string& start,
                                            const std::string& end, std::string title = "") {
  auto p = std::make_shared<KLProgram>();
  p->setId(platform::base::Any(id));
  p->setChannelId(platform::base::Any(channelId));
  p->setTitle(title.empty() ? "Programme " + std::to_string(id) : title);
  p->setProgramDescription(std::string("About programme ") + std::to_string(id));
  const auto s = at(start);
  const auto e = at(end);
  p->setStartDate(s);
  // The length is in seconds and taken from the two dates, so it agrees with the end date:
  // 11:00:00 to 11:45:00 gives 2700.
  p->setDuration(static_cast<std::int64_t>(e.timeIntervalSince1970() - s.timeIntervalSince1970()));
  p->setEndDate(e);
  return p;
}

// Categories (server order): Sport (standard, channels 2 and 1), All (1, 2,
// 3), Favourites (no ids), a parent that is no leaf. Displayed: All, Sport,
// Favourites. Guide: channel 1 10-11 ("nil" description), 11-12, 12-13;
// channel 2 9-10 and 11:00-11:45 (between programmes at 10:30); channel 3
// nothing.
class FakeSources {
 public:
  FakeSources() {
    auto eleven = programme(11, 1, "10:00:00", "11:00:00");
    eleven->setProgramDescription(std::string("nil"));
    guide = {eleven,
             programme(12, 1, "11:00:00", "12:00:00"),
             programme(13, 1, "12:00:00", "13:00:00"),
             programme(21, 2, "09:00:00", "10:00:00"),
             programme(22, 2, "11:00:00", "11:45:00")};
  }

  ChannelsModule::Sources sources() {
    ChannelsModule::Sources s;
    auto self = this;
    s.categories = [self](std::function<void(Result<ChannelCategories>)> completion) {
      ++self->categoryRequests;
      // The switches are read when the request is made and copied into the queued block, so
      // changing them afterwards leaves an answer already on its way as it was.
      const bool fail = self->failCategories;
      const int extra = self->extraCategories;
      platform::dispatch::main()->async([fail, extra, completion] {
        if (fail) {
          completion(Result<ChannelCategories>::failure(platform::base::Error::make("kol", -1, "no categories")));
          return;
        }
        ChannelCategories list = {category(5, "Sport", CategoryType::standard, std::vector<std::int64_t>{2, 1}),
                                  category(6, "All", CategoryType::all, std::vector<std::int64_t>{1, 2, 3}),
                                  category(7, "Favourites", CategoryType::favorites),
                                  category(8, "Groups", CategoryType::standard, std::vector<std::int64_t>{1}, false)};
        // Ids count from 100 and names from 1: two extra categories are 100, ending in "1", and
        // 101, ending in "2", each with channel 1 alone.
        for (int i = 0; i < extra; ++i) {
          list.push_back(category(100 + i, "Documentaries and nature " + std::to_string(i + 1), CategoryType::standard,
                                  std::vector<std::int64_t>{1}));
        }
        completion(Result<ChannelCategories>::success(std::move(list)));
      });
    };
    s.channelsForCategories = [self](const ChannelCategories& categories,
                                     std::function<void(Result<ChannelsModule::Channels>)> completion) {
      ++self->channelRequests;
      ChannelsModule::Channels channels;
      // Channels come in category order and are not made unique: Sport and All together give 2, 1,
      // 1, 2, 3.
      for (const auto& c : categories) {
        if (!c->channelIds) continue;
        for (auto id : *c->channelIds) {
          // With onlyChannel set to 2 the same request gives 2 and 2.
          if (self->onlyChannel && *self->onlyChannel != id) continue;
          channels.push_back(channel(id, id));
        }
      }
      const bool fail = self->failChannels;
      platform::dispatch::main()->async([fail, channels, completion] {
        if (fail) {
          completion(Result<ChannelsModule::Channels>::failure(platform::base::Error::make("kol", -1, "offline")));
          return;
        }
        completion(Result<ChannelsModule::Channels>::success(channels));
      });
    };
    // The date is ignored, so each day asked for gets the same guide.
    s.programsForChannels = [self](const ChannelsModule::Channels& channels, platform::base::Date,
                                   std::function<void(ChannelsModule::Programs, platform::base::ErrorPtr)> completion) {
      ++self->programmeRequests;
      ChannelsModule::Programs programs;
      // The guide's order is kept whatever the order of the channels, and the break adds a
      // programme once even when its channel is listed twice.
      for (const auto& p : self->guide) {
        for (const auto& c : channels) {
          if (c->channelId().intValue() == p->channelId().intValue()) {
            programs.push_back(p);
            break;
          }
        }
      }
      // Failure is looked at before holding: with both switches on, the error is queued at once
      // and nothing is parked.
      if (self->failProgrammes) {
        platform::dispatch::main()->async(
            [completion] { completion({}, platform::base::Error::make("kol", -1, "no guide")); });
        return;
      }
      auto answer = [programs, completion] { completion(programs, nullptr); };
      // There is room for one parked answer; a second request while holding replaces the first,
      // whose completion is then not called.
      if (self->holdProgrammes) {
        self->heldProgrammes = answer;
        return;
      }
      platform::dispatch::main()->async(answer);
    };
    s.programsWithIds = [self](const std::vector<platform::base::Any>& ids,
                               std::function<void(ChannelsModule::Programs, platform::base::ErrorPtr)> completion) {
      ChannelsModule::Programs detailed;
      for (const auto& id : ids) {
        // Each id asked for is noted in order, also one the guide does not have; such an id adds
        // nothing to the answer.
        self->detailRequests.push_back(id.intValue());
        for (const auto& p : self->guide) {
          if (p->id().intValue() != id.intValue()) continue;
          // A new object is answered so that the guide's own entry keeps its description; the
          // 00:00:00 times only fill the arguments and are replaced by the setters below.
          auto copy = programme(p->id().intValue(), p->channelId().intValue(), "00:00:00", "00:00:00", p->title());
          copy->setStartDate(p->startDate());
          copy->setDuration(p->duration());
          copy->setEndDate(p->endDate());
          copy->setProgramDescription(std::string("detailed"));
          detailed.push_back(copy);
        }
      }
      platform::dispatch::main()->async([detailed, completion] { completion(detailed, nullptr); });
    };
    return s;
  }

  void releaseProgrammes() {
    // The answer is taken out and the field cleared before queuing, since a moved-from
    // std::function has unspecified content. With nothing parked the call merely turns holding
    // off.
    auto answer = std::move(heldProgrammes);
    heldProgrammes = nullptr;
    holdProgrammes = false;
    if (answer) platform::dispatch::main()->async(answer);
  }

  ChannelsModule::Programs guide;
  bool failCategories = false;
  bool failChannels = false;
  bool failProgrammes = false;
  bool holdProgrammes = false;
  // Further standard categories with long names.
  int extraCategories = 0;
  std::optional<std::int64_t> onlyChannel;
  std::function<void()> heldProgrammes;
  int categoryRequests = 0;
  int channelRequests = 0;
  int programmeRequests = 0;
  // The ids of all detail requests run together here, without a mark between calls.
  std::vector<std::int64_t> detailRequests;
};

}  // namespace lumidor::livetvtest
