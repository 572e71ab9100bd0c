// One day of guide for 300 channels: the answer body read straight to
// programme records the way the guide request does it, against a bare
// nlohmann/json parse of the same body. Programmes per second are shown
// for each; the ratio of the two is printed at the end (goal: 2 or less),
// and for comparison those of the general way (the body parsed to values,
// then the records made of them) and of reading through a library document.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "middleware/responses/KLEpgResponse.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Date.h"
#include "platform/foundation/JSON.h"
#include "sim/ChannelCatalogue.h"

namespace {

using lumidor::KLEpgResponse;
using platform::base::Any;

constexpr int kChannels = 300;

struct GuideBody {
  std::string text;
  std::size_t programmes = 0;

  GuideBody() {
    const auto& catalogue = lumidor::sim::ChannelCatalogue::shared();
    const long long day = 18691LL * 86400000LL;  // 2021-03-05 00:00 UTC
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kChannels; ++i) {
      for (auto& p : catalogue.programmes(lumidor::sim::ChannelCatalogue::kFirstChannelId + i, day, day + 86400000LL)) {
        std::string image = p["imageUrl"];
        image.replace(0, 8, "http://127.0.0.1:8080");  // "{server}"
        p["imageUrl"] = image;
        list.push_back(std::move(p));
      }
    }
    programmes = list.size();
    text = nlohmann::json{{"list", std::move(list)}, {"nextPageLink", "null"}}.dump();
  }
};

const GuideBody& body() {
  static const GuideBody* instance = new GuideBody();
  return *instance;
}

void count(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * body().programmes));
  state.counters["programmes"] = static_cast<double>(body().programmes);
  state.counters["bytes"] = static_cast<double>(body().text.size());
}

// The body read straight to records, as the guide request reads it.
void BM_GuideBodyStraightToRecords(benchmark::State& state) {
  const KLEpgResponse::Data bytes(body().text.begin(), body().text.end());
  for (auto _ : state) {
    KLEpgResponse request{platform::base::Date(), Any()};
    auto answer = request.answerReadFromBody(bytes);
    auto programs = answer ? request.processPrograms(*answer) : KLEpgResponse::Programs();
    if (programs.size() != body().programmes) {
      state.SkipWithError("programmes lost");
      break;
    }
    benchmark::DoNotOptimize(programs);
  }
  count(state);
}
BENCHMARK(BM_GuideBodyStraightToRecords)->Unit(benchmark::kMillisecond);

// The general way: the body parsed to values as the executor parses any
// body, then the records made of them.
void BM_GuideBodyToRecords(benchmark::State& state) {
  const std::string& text = body().text;
  for (auto _ : state) {
    auto answer = platform::foundation::JSONSerialization::parse(text);
    KLEpgResponse request{platform::base::Date(), Any()};
    auto programs = request.processPrograms(*answer);
    if (programs.size() != body().programmes) {
      state.SkipWithError("programmes lost");
      break;
    }
    benchmark::DoNotOptimize(programs);
  }
  count(state);
}
BENCHMARK(BM_GuideBodyToRecords)->Unit(benchmark::kMillisecond);

// Only the records step, from the already parsed answer.
void BM_GuideAnswerToRecords(benchmark::State& state) {
  const Any answer = *platform::foundation::JSONSerialization::parse(body().text);
  for (auto _ : state) {
    KLEpgResponse request{platform::base::Date(), Any()};
    auto programs = request.processPrograms(answer);
    benchmark::DoNotOptimize(programs);
  }
  count(state);
}
BENCHMARK(BM_GuideAnswerToRecords)->Unit(benchmark::kMillisecond);

// For comparison: the text parsed into the library's ordered document and
// that converted, as values were once read.
void BM_DocumentThenValues(benchmark::State& state) {
  const std::string& text = body().text;
  for (auto _ : state) {
    Any answer = platform::foundation::JSONSerialization::fromJson(nlohmann::ordered_json::parse(text));
    benchmark::DoNotOptimize(answer);
  }
  count(state);
}
BENCHMARK(BM_DocumentThenValues)->Unit(benchmark::kMillisecond);

void BM_BareJsonParse(benchmark::State& state) {
  const std::string& text = body().text;
  for (auto _ : state) {
    auto json = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  count(state);
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  body();  // made before any timing
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double records = timeOf("BM_GuideBodyStraightToRecords"), general = timeOf("BM_GuideBodyToRecords"),
               step = timeOf("BM_GuideAnswerToRecords"), bare = timeOf("BM_BareJsonParse");
  const double n = static_cast<double>(body().programmes);
  if (records > 0 && bare > 0) {
    // Times are in milliseconds per iteration.
    std::printf("%zu programmes, %zu bytes\n", body().programmes, body().text.size());
    std::printf("body to records: %.0f programmes/s; bare nlohmann parse: %.0f programmes/s\n",
                n / records * 1000.0, n / bare * 1000.0);
    if (general > 0) std::printf("the general way (values, then records) / bare parse: %.2f\n", general / bare);
    if (step > 0) std::printf("its records step alone / bare parse: %.2f\n", step / bare);
    if (const double viaDocument = timeOf("BM_DocumentThenValues"); viaDocument > 0) {
      std::printf("values through a document / bare parse: %.2f\n", viaDocument / bare);
    }
  }
  lumidor::bench::reportGoal("guide day of 300 channels: records / bare JSON parse", bare > 0 ? records / bare : 0,
                             lumidor::bench::Want::AtMost, 2);
  benchmark::Shutdown();
  return 0;
}
