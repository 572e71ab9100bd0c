#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual long numberOfComponentsInPickerView(PickerView& pickerView) = 0;
  virtual long numberOfRowsInComponent(PickerView& pickerView, long component) = 0;
};

// Every method optional: a row shows its title unless viewForRow gives a view.
class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<std::string> titleForRow(PickerView& pickerView, long row, long component) {
    return std::nullopt;
  }
  // `reusingView` is a view this picker showed before and no longer shows
  // (nullptr when there is none); return it filled, or a new view, or
  // nullptr to show the title instead.
  virtual std::shared_ptr<View> viewForRow(PickerView& pickerView, long row, long component,
                                           std::shared_ptr<View> reusingView) {
    return nullptr;
  }
  virtual std::optional<double> rowHeightForComponent(PickerView& pickerView, long component) {
    return std::nullopt;
  }
  virtual std::optional<double> widthForComponent(PickerView& pickerView, long component) { return std::nullopt; }
  virtual void didSelectRow(PickerView& pickerView, long row, long component) {}
};

// A wheel picker. It asks its data source for components and rows when it
// is reloaded (and first when asked anything), and shows the rows around
// each component's selection (two either side) as subviews: delegate views
// when given, else labels with the titles. A row leaving the wheel gives
// its view back for reuse.
//
// selectRow in code does not tell the delegate (as on the platform); a
// user's spin (spinToRow, what the test driver uses) does. A row or
// component out of range is ignored instead of raising; the selection of a
// component without rows reads -1.
class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;
  static constexpr long kVisibleRowsAround = 2;

  PickerView();
  explicit PickerView(Rect frame);
  ~PickerView() override;

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<PickerViewDataSource>& dataSource);
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PickerViewDelegate>& delegate);

  long numberOfComponents() const;
  long numberOfRowsInComponent(long component) const;
  void reloadAllComponents();
  void reloadComponent(long component);

  void selectRow(long row, long component, bool animated);
  long selectedRowInComponent(long component) const;
  // As a user turning the wheel: selects and tells the delegate.
  void spinToRow(long row, long component);

  // The view shown for a row now; nullptr when it is off the wheel.
  std::shared_ptr<View> viewForRow(long row, long component) const;
  Size rowSizeForComponent(long component) const;

  // A person's finger: a tap on a row above or below the selection turns
  // the wheel to it, a drag turns it by the rows it passed (spinToRow).
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches& touches, const Event* event) override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;
  // The component under a point of the picker's coordinates; -1 when none.
  long componentAtPoint(Point point) const;
  // Turns a component's wheel by `rows` (negative: up), within its rows,
  // as a person would (spinToRow); the mouse wheel of a desktop.
  void spinBy(long rows, long component);

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  struct Component {
    long rows = 0;
    long selected = -1;
    std::map<long, std::shared_ptr<View>> shown;  // row → view
  };
  void ensureLoaded() const;
  void loadComponent(long component);
  void refreshRows(long component);
  double componentX(long component) const;
  double componentWidth(long component) const;

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  mutable bool loaded_ = false;
  std::vector<Component> components_;
  std::vector<std::shared_ptr<View>> reusable_;
  const Touch* touch_ = nullptr;  // the finger on the wheel
  Point touchStart_;
  long touchComponent_ = -1;
};

}  // namespace platform::ui
