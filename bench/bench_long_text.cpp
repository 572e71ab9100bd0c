// Labels given a programme's title and description of 100 KB (a guide
// answer of the kind a faulty middleware sends): laying out a title of one
// line, a description of three and a description without a line limit in a
// box four lines high, against the same labels given 1 KB. A label shapes
// what its lines and width show, so the long text costs about what the
// short one does; before, it shaped the whole text some twenty times a
// label (the player's labels took 49 s of a 54 s run on the main thread).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Goal.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

std::string wordsOf(std::size_t bytes) {
  std::string text;
  for (int word = 0; text.size() < bytes; ++word) text += "Programme" + std::to_string(word) + " ";
  return text;
}

// Milliseconds to lay out the three labels anew with `text`.
double layOut(const std::string& text) {
  auto font = ui::Font::systemFontOfSize(14);
  const double line = ui::TextMetrics::lineHeight(*font);
  struct Shape {
    int lines;
    double height;
  };
  const Shape shapes[] = {{1, std::ceil(line)}, {3, std::ceil(3 * line)}, {0, std::ceil(4 * line)}};
  const auto start = Clock::now();
  for (const Shape& shape : shapes) {
    ui::Label label(ui::Rect(0, 0, 420, shape.height));
    label.setFont(font);
    label.setNumberOfLines(shape.lines);
    label.setText(text);
    benchmark::DoNotOptimize(label.textLayout().lines.size());
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string longText = wordsOf(100 * 1024), shortText = wordsOf(1024);
  layOut(shortText);  // the fonts load
  std::vector<double> longTimes, shortTimes;
  for (int i = 0; i < lumidor::bench::kGoalRepetitions; ++i) {
    longTimes.push_back(layOut(longText));
    shortTimes.push_back(layOut(shortText));
  }
  const double longMs = lumidor::bench::median(longTimes), shortMs = lumidor::bench::median(shortTimes);
  std::printf("a title, a three-line and an unlimited description laid out: 100 KB %.2f ms, 1 KB %.2f ms\n", longMs,
              shortMs);
  lumidor::bench::reportGoal("three labels of a 100 KB text laid out", longMs, lumidor::bench::Want::Below, 20, " ms");
  lumidor::bench::reportGoal("three labels laid out, 100 KB text / 1 KB text", shortMs > 0 ? longMs / shortMs : 0,
                             lumidor::bench::Want::AtMost, 3);
  benchmark::Shutdown();
  return 0;
}
