// Constraints as records: made by item or by visual format, activated on the
// right view, found by attribute, changed and removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

using Attr = LayoutAttribute;
using Rel = LayoutRelation;

// A screen with a ribbon and a label side by side in a container.
class LayoutConstraintTest : public ::testing::Test {
 protected:
  // Builds root, container, then label and ribbon as siblings. The stranger is left out on
  // purpose, so it shares no ancestor with the others.
  void SetUp() override {
    root_->addSubview(container_);
    container_->addSubview(label_);
    container_->addSubview(ribbon_);
  }
  std::shared_ptr<View> root_ = std::make_shared<View>(Rect(0, 0, 300, 200));
  std::shared_ptr<View> container_ = std::make_shared<View>(Rect(0, 0, 300, 100));
  std::shared_ptr<View> label_ = std::make_shared<View>(Rect(10, 4, 100, 20));
  std::shared_ptr<View> ribbon_ = std::make_shared<View>(Rect(0, 2, 200, 30));
  std::shared_ptr<View> stranger_ = std::make_shared<View>(Rect(0, 0, 10, 10));
};

TEST_F(LayoutConstraintTest, ActivationInstallsOnTheNearestCommonAncestor) {
  // One item is the other's superview here, so the nearest common ancestor is the container
  // itself. For the label and ribbon below it is their shared superview, again the container.
  auto trailing = LayoutConstraint::constraintWithItem(label_, Attr::trailing, Rel::equal, container_,
                                                       Attr::trailing, 1, -10);
  auto leading = LayoutConstraint::constraintWithItem(ribbon_, Attr::leading, Rel::equal, label_, Attr::leading,
                                                      1, -30);
  // Without a second item the constraint concerns the label alone and is installed on it. The
  // second attribute passed here is dropped and reads back as notAnAttribute.
  auto width = LayoutConstraint::constraintWithItem(label_, Attr::width, Rel::greaterThanOrEqual, nullptr,
                                                    Attr::width, 1, 84);
  EXPECT_EQ(width->secondAttribute(), Attr::notAnAttribute);
  EXPECT_EQ(width->priority(), kLayoutPriorityRequired);
  EXPECT_FALSE(trailing->isActive());

  LayoutConstraint::activateConstraints({trailing, leading, width});
  EXPECT_EQ(container_->constraints(), (std::vector<LayoutConstraintPtr>{trailing, leading}));
  EXPECT_EQ(label_->constraints(), (std::vector<LayoutConstraintPtr>{width}));
  EXPECT_TRUE(trailing->isActive());
  trailing->setActive(true);  // already active: not added twice
  EXPECT_EQ(container_->constraints().size(), 2u);

  // The view holds the same constraint object as the test, so a new constant shows through the
  // view's list without removing and adding it again.
  trailing->setConstant(-20);
  EXPECT_EQ(container_->constraints()[0]->constant(), -20);

  // Deactivating also takes the constraint out of the list of the view that held it; the flag and
  // the list must agree.
  leading->setActive(false);
  EXPECT_EQ(container_->constraints(), (std::vector<LayoutConstraintPtr>{trailing}));
  EXPECT_FALSE(leading->isActive());

  // Added straight to a view, as screens do, it is active too.
  auto top = LayoutConstraint::constraintWithItem(label_, Attr::top, Rel::equal, container_, Attr::top, 1, 4);
  container_->addConstraint(top);
  EXPECT_TRUE(top->isActive());
}

TEST_F(LayoutConstraintTest, ItemsWithoutACommonAncestorOrGoneStayInactive) {
  auto apart = LayoutConstraint::constraintWithItem(label_, Attr::top, Rel::equal, stranger_, Attr::top, 1, 0);
  // Activation has no view to install on, so it leaves the constraint inactive and adds nothing to
  // either item, instead of failing.
  apart->setActive(true);
  EXPECT_FALSE(apart->isActive());
  EXPECT_TRUE(label_->constraints().empty());

  // The temporary view is destroyed at the end of this statement, because the constraint does not
  // keep its item alive. Whoever makes a constraint must own the view elsewhere.
  auto gone = LayoutConstraint::constraintWithItem(std::make_shared<View>(), Attr::width, Rel::equal, nullptr,
                                                   Attr::notAnAttribute, 1, 5);
  EXPECT_FALSE(gone->firstItem());  // the item is weak
  gone->setActive(true);
  EXPECT_FALSE(gone->isActive());
}

// The date view's width and height fixed by format, then found again by
// their first attribute, as a screen replaces them.
TEST_F(LayoutConstraintTest, VisualFormatFixesASizeThatIsFoundByAttribute) {
  // The format refers to views by the names in this map, so "view" stands for the label here.
  const std::map<std::string, std::shared_ptr<View>> views{{"view", label_}};
  auto width = LayoutConstraint::constraintsWithVisualFormat("H:[view(84)]", {}, views);
  auto height = LayoutConstraint::constraintsWithVisualFormat("V:[view(50)]", {}, views);
  ASSERT_EQ(width.size(), 1u);
  ASSERT_EQ(height.size(), 1u);
  label_->addConstraints(width);
  label_->addConstraints(height);

  // The begin and end iterators come from separate calls, so constraints() has to return a
  // reference to one list; with a copy they would belong to different vectors.
  auto found = std::find_if(label_->constraints().begin(), label_->constraints().end(),
                            [](const auto& c) { return c->firstAttribute() == Attr::width; });
  ASSERT_NE(found, label_->constraints().end());
  EXPECT_EQ((*found)->constant(), 84);
  EXPECT_EQ((*found)->firstItem(), label_);
  EXPECT_FALSE((*found)->secondItem());
  EXPECT_EQ(height[0]->firstAttribute(), Attr::height);
  EXPECT_EQ(height[0]->constant(), 50);

  // The list passed in is the view's own, the very one being emptied, so removal has to cope with
  // its argument changing underneath it.
  label_->removeConstraints(label_->constraints());
  EXPECT_TRUE(label_->constraints().empty());
}

TEST_F(LayoutConstraintTest, VisualFormatEdgesAndSpacings) {
  const std::map<std::string, std::shared_ptr<View>> views{{"label", label_}, {"ribbon", ribbon_}};
  // One constraint as the format should produce it, in the order made. At a closing edge the
  // container comes first, so "-10-|" reads container trailing = ribbon trailing + 10 and the
  // constant stays positive.
  struct Expected {
    std::shared_ptr<View> first;
    Attr firstAttr;
    Rel relation;
    std::shared_ptr<View> second;
    Attr secondAttr;
    double constant;
  };
  struct Case {
    const char* format;
    std::vector<Expected> expected;
  };
  // A bare "-" takes the default gap, 20 to the container's edge and 8 between siblings, while no
  // dash at all means 0. A format without a direction prefix is horizontal. In the third case the
  // ribbon's width constraint precedes the one tying it to the label.
  const Case cases[] = {
      {"V:|-0-[label]-0-|",
       {{label_, Attr::top, Rel::equal, container_, Attr::top, 0},
        {container_, Attr::bottom, Rel::equal, label_, Attr::bottom, 0}}},
      {"|[label]|",
       {{label_, Attr::leading, Rel::equal, container_, Attr::leading, 0},
        {container_, Attr::trailing, Rel::equal, label_, Attr::trailing, 0}}},
      {"H:|-[label]-[ribbon(>=gap)]-10-|",
       {{label_, Attr::leading, Rel::equal, container_, Attr::leading, 20},
        {ribbon_, Attr::width, Rel::greaterThanOrEqual, nullptr, Attr::notAnAttribute, 12},
        {ribbon_, Attr::leading, Rel::equal, label_, Attr::trailing, 8},
        {container_, Attr::trailing, Rel::equal, ribbon_, Attr::trailing, 10}}},
      {"H:[label]-(<=4)-[ribbon]",
       {{ribbon_, Attr::leading, Rel::lessThanOrEqual, label_, Attr::trailing, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The metric lets a name stand for a number: "(>=gap)" becomes a width of at least 12. The
    // formats that do not use it are unaffected by its presence.
    auto made = LayoutConstraint::constraintsWithVisualFormat(c.format, {{"gap", 12}}, views);
    // The counts must match before the loop indexes both lists; a shorter expected list would
    // otherwise be read past its end.
    ASSERT_EQ(made.size(), c.expected.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(made[i]->firstItem(), c.expected[i].first);
      EXPECT_EQ(made[i]->firstAttribute(), c.expected[i].firstAttr);
      EXPECT_EQ(made[i]->relation(), c.expected[i].relation);
      EXPECT_EQ(made[i]->secondItem(), c.expected[i].second);
      EXPECT_EQ(made[i]->secondAttribute(), c.expected[i].secondAttr);
      EXPECT_EQ(made[i]->constant(), c.expected[i].constant);
    }
  }
}

TEST_F(LayoutConstraintTest, AnUnreadableFormatGivesNoConstraints) {
  // The stranger has a name but no superview, so "H:|-[alone]" parses yet has no edge to attach
  // to. The other formats fail on an unknown view, a cut-off bracket, an undefined metric, empty
  // input or trailing text, and each must give an empty list.
  const std::map<std::string, std::shared_ptr<View>> views{{"view", label_}, {"alone", stranger_}};
  for (const char* format : {"H:[missing(10)]", "H:[view(", "H:[view(abc)]", "", "H:|-[alone]", "H:[view]x"}) {
    EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat(format, {}, views).empty()) << format;
  }
}

}  // namespace
}  // namespace platform::ui
