// Picker views: components and rows from the data source, selection by code
// and by spinning, row views reused, reloads that shrink the rows.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

struct Wheel : PickerViewDataSource, PickerViewDelegate {
  std::vector<long> rows{10};
  bool customViews = false;
  int made = 0, reused = 0;
  std::vector<std::pair<long, long>> selected;
  long numberOfComponentsInPickerView(PickerView&) override { return static_cast<long>(rows.size()); }
  long numberOfRowsInComponent(PickerView&, long c) override { return rows[c]; }
  std::optional<std::string> titleForRow(PickerView&, long row, long) override { return std::to_string(row * 5) + " min"; }
  std::shared_ptr<View> viewForRow(PickerView&, long row, long, std::shared_ptr<View> reusing) override {
    if (!customViews) return nullptr;
    reusing ? ++reused : ++made;
    auto view = reusing ? reusing : std::make_shared<View>();
    view->setTag(row);
    return view;
  }
  void didSelectRow(PickerView&, long row, long component) override { selected.emplace_back(row, component); }
};

TEST(PickerView, SelectsRowsByCodeAndBySpinning) {
  auto wheel = std::make_shared<Wheel>();
  PickerView picker;
  picker.setDataSource(wheel);
  picker.setDelegate(wheel);
  EXPECT_EQ(picker.numberOfComponents(), 1);
  EXPECT_EQ(picker.numberOfRowsInComponent(0), 10);
  EXPECT_EQ(picker.selectedRowInComponent(0), 0);

  picker.selectRow(4, 0, true);
  EXPECT_EQ(picker.selectedRowInComponent(0), 4);
  EXPECT_TRUE(wheel->selected.empty());  // code does not tell the delegate
  auto label = std::dynamic_pointer_cast<Label>(picker.viewForRow(4, 0));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "20 min");
  EXPECT_FALSE(picker.viewForRow(8, 0));  // off the wheel

  picker.spinToRow(6, 0);
  EXPECT_EQ(wheel->selected, (std::vector<std::pair<long, long>>{{6, 0}}));
  picker.selectRow(99, 0, false);  // out of range: ignored
  picker.selectRow(1, 5, false);
  EXPECT_EQ(picker.selectedRowInComponent(0), 6);
  EXPECT_EQ(picker.selectedRowInComponent(5), -1);
}

TEST(PickerView, ReusesRowViewsAndClampsOnReload) {
  auto wheel = std::make_shared<Wheel>();
  wheel->customViews = true;
  PickerView picker;
  picker.setDataSource(wheel);
  picker.setDelegate(wheel);
  picker.reloadAllComponents();
  EXPECT_EQ(wheel->made, 3);  // rows 0..2 around row 0
  picker.selectRow(9, 0, false);
  EXPECT_EQ(wheel->made, 3);
  EXPECT_EQ(wheel->reused, 3);
  EXPECT_EQ(picker.viewForRow(9, 0)->tag(), 9);

  wheel->rows = {3};
  picker.reloadAllComponents();
  EXPECT_EQ(picker.selectedRowInComponent(0), 2);
  wheel->rows = {0};
  picker.reloadComponent(0);
  EXPECT_EQ(picker.selectedRowInComponent(0), -1);
  EXPECT_TRUE(picker.subviews().empty());
}

// A person's finger on the wheel: a tap on a row under or over the
// selection turns to it, a drag turns by the rows it passes, within the rows;
// each turn tells the delegate. A tap on the selected row changes nothing.
TEST(PickerView, TurnsToTheRowTappedOrByTheRowsDragged) {
  auto wheel = std::make_shared<Wheel>();
  wheel->rows = {10, 3};
  auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
  window->makeKeyAndVisible();
  auto picker = std::make_shared<PickerView>(Rect(0, 0, 320, 216));
  picker->setDataSource(wheel);
  picker->setDelegate(wheel);
  window->addSubview(picker);
  picker->selectRow(5, 0, false);
  UIDriver driver(window);
  const double row = PickerView::kDefaultRowHeight, middle = 108;
  struct Step {
    std::string name;
    Point from, to;
    std::vector<std::pair<long, long>> told;
  };
  const std::vector<Step> steps = {
      {"tap the row below", {80, middle + row}, {80, middle + row}, {{6, 0}}},
      {"tap two rows up", {80, middle - 2 * row}, {80, middle - 2 * row}, {{4, 0}}},
      {"tap the selected row", {80, middle}, {80, middle}, {}},
      {"drag up three rows", {80, middle + 60}, {80, middle + 60 - 3 * row}, {{7, 0}}},
      {"drag down past the first row", {80, 10}, {80, 10 + 9 * row}, {{0, 0}}},
      {"tap the second wheel's next row", {240, middle + row}, {240, middle + row}, {{1, 1}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    wheel->selected.clear();
    EXPECT_TRUE(driver.pan(picker, step.from, step.to, 4));
    EXPECT_EQ(wheel->selected, step.told);
  }
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  EXPECT_EQ(picker->selectedRowInComponent(1), 1);
  // The desktop's wheel: a notch a row, within the rows.
  wheel->selected.clear();
  picker->spinBy(-1, 0);
  picker->spinBy(2, 1);
  picker->spinBy(1, 1);
  EXPECT_EQ(wheel->selected, (std::vector<std::pair<long, long>>{{2, 1}}));
  EXPECT_EQ(picker->componentAtPoint({250, 5}), 1);
  EXPECT_EQ(picker->componentAtPoint({-1, 5}), -1);
}

}  // namespace
}  // namespace platform::ui
