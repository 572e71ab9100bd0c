// Picker views: components and rows from the data source, selection by code
// and by spinning, row views reused, reloads that shrink the rows.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"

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

}  // namespace
}  // namespace platform::ui
