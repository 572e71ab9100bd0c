// The view tree: geometry through transforms, the subview tree and its
// hooks, hit testing, autoresizing, the layout pass and the outline.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ContentVersion.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using ui::Point;
using ui::Rect;

// A view that logs its hooks and its layout and draw calls.
class LoggingView : public ui::View {
 public:
  // The log is borrowed, not owned, so it must outlive the view. The tests declare the vector
  // before the views, which makes it the last to be destroyed.
  LoggingView(std::string name, Rect frame, std::vector<std::string>* log) : View(frame), name_(std::move(name)), log_(log) {}
  // A null argument means the view is leaving, and the "(nil)" suffix keeps that apart in the log
  // from entering. The did hooks take no argument, so their entries read the same both ways.
  void willMoveToSuperview(View* newSuperview) override { add(newSuperview ? "willMoveToSuperview" : "willMoveToSuperview(nil)"); }
  void didMoveToSuperview() override { add("didMoveToSuperview"); }
  void willMoveToWindow(ui::Window* newWindow) override { add(newWindow ? "willMoveToWindow" : "willMoveToWindow(nil)"); }
  void didMoveToWindow() override { add("didMoveToWindow"); }
  void didAddSubview(View*) override { add("didAddSubview"); }
  void willRemoveSubview(View*) override { add("willRemoveSubview"); }
  void layoutSubviews() override { add("layoutSubviews"); }
  void drawRect(Rect) override { add("drawRect"); }

 private:
  void add(const std::string& what) { log_->push_back(name_ + "." + what); }
  std::string name_;
  std::vector<std::string>* log_;
};

// Compares within 1e-9 on each axis, because the sine and cosine of multiples of pi are not exact
// in floating point and == could fail on a correct result.
bool near(Point a, Point b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

TEST(GeometryTest, RectOperations) {
  Rect r(10, 20, 100, 50);
  EXPECT_EQ(r.maxX(), 110);
  // Half the size added to the origin: 10 + 100/2 = 60 and 20 + 50/2 = 45.
  EXPECT_EQ(r.mid(), (Point{60, 45}));
  EXPECT_TRUE(r.containsPoint({10, 20}));
  EXPECT_FALSE(r.containsPoint({110, 20}));  // the max edge is outside
  // The overlap runs from the larger minimum to the smaller maximum: x from 100 to 110 and y from
  // 60 to 70, so 10 by 10.
  EXPECT_EQ(r.intersection(Rect(100, 60, 50, 50)), Rect(100, 60, 10, 10));
  // Rectangles that share nothing give the null rectangle, which callers test with isNull().
  EXPECT_TRUE(r.intersection(Rect(200, 200, 1, 1)).isNull());
  EXPECT_FALSE(r.intersects(Rect(110, 20, 10, 10)));  // touching edges only
  EXPECT_EQ(r.unionWith(Rect(0, 0, 1, 1)), Rect(0, 0, 110, 70));
  // The insets are given as top, left, bottom, right. The origin moves by left 2 and top 1, the
  // width loses 2 + 4 and the height loses 1 + 3.
  EXPECT_EQ(r.insetBy(ui::EdgeInsets{1, 2, 3, 4}), Rect(12, 21, 94, 46));
  // The origin rounds down and the far edge rounds up, so a span from 0.5 to 1.5 becomes 0 to 2
  // and the result still covers the original.
  EXPECT_EQ(Rect(0.5, 0.5, 1, 1).integral(), Rect(0, 0, 2, 2));
  // A negative width extends to the left of the origin, so the smaller edge is 10 - 5 = 5.
  EXPECT_EQ(Rect(10, 10, -5, -5).minX(), 5);
}

TEST(GeometryTest, AffineTransforms) {
  auto mirror = ui::AffineTransform::makeScale(-1, 1);
  EXPECT_EQ(mirror.apply(Point{3, 4}), (Point{-3, 4}));
  auto quarter = ui::AffineTransform::makeRotation(std::numbers::pi / 2);
  EXPECT_TRUE(near(quarter.apply(Point{1, 0}), Point{0, 1}));  // clockwise on screen
  // The order of concat matters: (1 + 5) * 2 = 12, whereas scaling first would give 1 * 2 + 5 = 7.
  auto moved = ui::AffineTransform::makeTranslation(5, 0).concat(ui::AffineTransform::makeScale(2, 2));
  EXPECT_EQ(moved.apply(Point{1, 1}), (Point{12, 2}));  // translate first, then scale
  EXPECT_TRUE(near(moved.inverted().apply(Point{12, 2}), Point{1, 1}));
  // A transformed rectangle is the box around its turned corners. The quarter turn sends (x, y) to
  // (-y, x), so x spans -20 to 0, y spans 0 to 10, and width and height trade places.
  EXPECT_EQ(quarter.apply(Rect(0, 0, 10, 20)), Rect(-20, 0, 20, 10));
  auto singular = ui::AffineTransform::makeScale(0, 1);
  // A scale of zero flattens the x axis and has no inverse. inverted() then returns the transform
  // as it was, so a caller gets usable numbers but not a way back.
  EXPECT_EQ(singular.inverted(), singular);
}

TEST(ViewGeometryTest, FrameBoundsAndCenterWithTransforms) {
  auto view = std::make_shared<ui::View>(Rect(10, 20, 100, 40));
  EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 40));
  // The centre is in the superview's coordinates: 10 + 100/2 = 60 and 20 + 40/2 = 40. The frames
  // expected below are worked out around this point.
  EXPECT_EQ(view->center(), (Point{60, 40}));

  view->setTransform(ui::AffineTransform::makeScale(2, 2));
  // The centre stays at (60, 40) while the size doubles to 200 by 80, so the origin is 60 - 100 =
  // -40 and 40 - 40 = 0. The bounds keep the untransformed size.
  EXPECT_EQ(view->frame(), Rect(-40, 0, 200, 80));  // scaled about the centre
  EXPECT_EQ(view->bounds().size, (ui::Size{100, 40}));

  // A new transform replaces the last one and does not add to it: the frame becomes 40 by 100
  // about (60, 40), not the doubled 80 by 200.
  view->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
  EXPECT_EQ(view->frame(), Rect(40, -10, 40, 100));
  // Setting the frame under a quarter turn keeps the transform and finds the bounds.
  view->setFrame(Rect(0, 0, 30, 60));
  // The turn swaps the sides, so a frame 30 wide and 60 high needs bounds 60 wide and 30 high.
  EXPECT_EQ(view->bounds().size, (ui::Size{60, 30}));
  EXPECT_EQ(view->frame(), Rect(0, 0, 30, 60));

  // A mirror has a negative x scale. Dividing the frame's width by it must not leave a negative
  // size, and the frame must read back exactly as it was set.
  view->setTransform(ui::AffineTransform::makeScale(-1, 1));
  view->setFrame(Rect(5, 5, 50, 10));
  EXPECT_EQ(view->frame(), Rect(5, 5, 50, 10));
}

TEST(ViewGeometryTest, ConversionGoesThroughEveryTransformAndBoundsOrigin) {
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 400, 300));
  auto container = std::make_shared<ui::View>(Rect(100, 50, 200, 100));
  auto child = std::make_shared<ui::View>(Rect(10, 10, 20, 20));
  window->addSubview(container);
  container->addSubview(child);

  // A null target stands for the window's coordinates. Each level adds its origin: 10 + 100 = 110
  // and 10 + 50 = 60.
  EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{110, 60}));
  EXPECT_EQ(child->convertPointToView({0, 0}, container.get()), (Point{10, 10}));
  EXPECT_EQ(container->convertPointFromView({110, 60}, window.get()), (Point{10, 10}));

  // A scrolled container: its bounds origin shifts what it shows.
  container->setBounds(Rect(0, 30, 200, 100));
  // The bounds origin is subtracted on the way up: 50 + 10 - 30 = 30. The frame of the container
  // has not moved.
  EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{110, 30}));
  // Puts the origin back, so that the mirrored case below measures the transform alone.
  container->setBounds(Rect(0, 0, 200, 100));

  // A mirrored container: x runs right to left about its centre.
  container->setTransform(ui::AffineTransform::makeScale(-1, 1));
  // The container's centre is at x = 200 in the window. The child's origin lies 90 to the left of
  // it and so lands 90 to the right, at 290; y is untouched.
  EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{290, 60}));
  // The child's right edge, 70 left of the centre, lands at 270 and becomes the left edge. The
  // rectangle is put back in order with a positive width, from 270 to 290.
  EXPECT_EQ(child->convertRectToView(child->bounds(), nullptr), Rect(270, 60, 20, 20));
  EXPECT_EQ(child->convertPointFromView({290, 60}, nullptr), (Point{0, 0}));

  // Half a turn: both axes flip.
  container->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi));
  // The centre is (200, 100). The child's origin, 90 left and 40 above it, ends 90 right and 40
  // below.
  EXPECT_TRUE(near(child->convertPointToView({0, 0}, nullptr), Point{290, 140}));
}

TEST(ViewTreeTest, InsertExchangeAndReorder) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>(), c = std::make_shared<ui::View>(),
       d = std::make_shared<ui::View>();
  a->setTag(1), b->setTag(2), c->setTag(3), d->setTag(4);
  root->addSubview(a);
  root->addSubview(b);
  // Index 0 is the back. With c put there the order is c, a, b, and d goes directly in front of c,
  // which gives the tags 3, 4, 1, 2.
  root->insertSubviewAtIndex(c, 0);
  root->insertSubviewAboveSubview(d, c);
  // Reads the subviews afresh at each call, so the same helper shows the order after every step,
  // from back to front.
  auto tags = [&] {
    std::vector<long> out;
    for (auto& v : root->subviews()) out.push_back(v->tag());
    return out;
  };
  EXPECT_EQ(tags(), (std::vector<long>{3, 4, 1, 2}));
  root->exchangeSubviewAtIndex(0, 3);
  EXPECT_EQ(tags(), (std::vector<long>{2, 4, 1, 3}));
  root->exchangeSubviewAtIndex(0, 9);  // out of range: nothing changes
  EXPECT_EQ(tags(), (std::vector<long>{2, 4, 1, 3}));
  // Two moves from 2, 4, 1, 3: a to the front gives 2, 4, 3, 1, then c to the back gives 3, 2, 4,
  // 1.
  root->bringSubviewToFront(a);
  root->sendSubviewToBack(c);
  EXPECT_EQ(tags(), (std::vector<long>{3, 2, 4, 1}));
  root->addSubview(b);  // adding a subview again moves it to the front
  EXPECT_EQ(tags(), (std::vector<long>{3, 4, 1, 2}));
  // Both views are subviews already, so this moves a to just behind c and does not add it a second
  // time.
  root->insertSubviewBelowSubview(a, c);
  EXPECT_EQ(tags(), (std::vector<long>{1, 3, 4, 2}));
  EXPECT_EQ(root->viewWithTag(4), d);
  EXPECT_EQ(root->viewWithTag(99), nullptr);

  // A view never takes itself or an ancestor.
  a->addSubview(root);
  a->addSubview(a);
  // Root holds a, so taking root as a subview would close a loop in the tree. Both calls are
  // ignored, and a keeps its place under root.
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(a->superview(), root);
}

TEST(ViewTreeTest, HooksRunInThePlatformOrder) {
  std::vector<std::string> log;
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
  auto parent = std::make_shared<LoggingView>("parent", Rect(), &log);
  auto child = std::make_shared<LoggingView>("child", Rect(), &log);
  // The parent is in no window yet, so the child hears only about its superview. The window hooks
  // come with the next call.
  parent->addSubview(child);
  window->addSubview(parent);
  // For the move into the window, the will hooks run before the did hooks, and the superview hook
  // before the window hook. The window hooks go down the subtree, parent first. The child gets no
  // second superview hook, as its superview stays the same.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "child.willMoveToSuperview", "child.didMoveToSuperview",
                     "parent.didAddSubview", "parent.willMoveToSuperview", "parent.willMoveToWindow",
                     "child.willMoveToWindow", "parent.didMoveToSuperview", "parent.didMoveToWindow",
                     "child.didMoveToWindow"}));
  log.clear();
  // The child stays attached to its parent when the parent leaves, so it hears only of losing the
  // window.
  parent->removeFromSuperview();
  EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToSuperview(nil)", "parent.willMoveToWindow(nil)",
                                           "child.willMoveToWindow(nil)", "parent.didMoveToSuperview",
                                           "parent.didMoveToWindow", "child.didMoveToWindow"}));
  EXPECT_EQ(parent->window(), nullptr);
  EXPECT_EQ(child->window(), nullptr);
}

TEST(ViewTreeTest, SubviewsForgetASuperviewThatIsGone) {
  // Held by the test as well as by the parent, so the child survives when the parent is destroyed
  // at the end of the block.
  auto child = std::make_shared<ui::View>();
  {
    auto parent = std::make_shared<ui::View>();
    parent->addSubview(child);
    EXPECT_EQ(child->superview(), parent);
  }
  // A subview does not keep its superview alive. Both the owning and the raw accessor must give
  // null after the parent is gone, or the raw one would dangle.
  EXPECT_EQ(child->superview(), nullptr);
  EXPECT_EQ(child->superviewPointer(), nullptr);
}

// A change stamps the view and every superview with one new version; a view
// let go on another thread (a block that ended on a worker) touches nothing
// the main thread's changes use meanwhile. The tsan preset sees the latter.
TEST(ViewContentVersionTest, AChangeStampsTheViewAndItsSuperviewsAndAViewEndingElsewhereSharesNothing) {
  auto parent = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  auto child = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
  auto sibling = std::make_shared<ui::View>(Rect(20, 0, 10, 10));
  parent->addSubview(child);
  parent->addSubview(sibling);
  EXPECT_EQ(ui::contentVersion(*std::make_shared<ui::View>()), 0u);  // never changed
  // Taken after both addSubview calls, which already stamped the parent. The child's next version
  // has to be greater than this one, so versions are comparable across views.
  const std::uint64_t before = ui::contentVersion(*parent);
  const std::uint64_t siblingBefore = ui::contentVersion(*sibling);
  child->setHidden(true);
  EXPECT_GT(ui::contentVersion(*child), before);
  EXPECT_EQ(ui::contentVersion(*parent), ui::contentVersion(*child));
  // The stamp travels upwards only; a sibling keeps its version and need not be treated as
  // changed.
  EXPECT_EQ(ui::contentVersion(*sibling), siblingBefore);

  // Each of these views has been changed, so it carries a version of its own when it ends on the
  // other thread.
  std::vector<std::shared_ptr<ui::View>> leaving;
  for (int i = 0; i < 100; ++i) {
    leaving.push_back(std::make_shared<ui::View>(Rect(0, 0, 5, 5)));
    leaving.back()->setAlpha(0.5);
  }
  // The vector is moved into the thread, which then drops the last references, so the destructors
  // run there. The lambda is mutable because clear() alters its captured vector.
  std::thread elsewhere([leaving = std::move(leaving)]() mutable { leaving.clear(); });
  for (int i = 0; i < 100; ++i) {
    auto made = std::make_shared<ui::View>(Rect(0, 0, 5, 5));
    made->setHidden(true);
    parent->addSubview(made);
  }
  // Joined before the test ends, since destroying a thread that is still joinable terminates the
  // program.
  elsewhere.join();
  // Adding the new views stamped the parent again, after the child was hidden.
  EXPECT_GT(ui::contentVersion(*parent), ui::contentVersion(*child));
}

// A view that builds its own subviews in its constructor.
class Composite : public ui::View {
 public:
  // The body runs before any shared_ptr owns the object, so addSubview cannot obtain an owning
  // pointer to this view here. The link to the superview must still resolve once make_shared has
  // returned.
  Composite() : View(Rect(0, 0, 50, 50)), inner(std::make_shared<ui::View>(Rect(5, 5, 10, 10))) { addSubview(inner); }
  std::shared_ptr<ui::View> inner;
};

TEST(ViewTreeTest, AViewCanBuildItsSubviewsInItsConstructor) {
  auto composite = std::make_shared<Composite>();
  EXPECT_EQ(composite->inner->superview(), composite);
  EXPECT_EQ(composite->inner->convertPointToView({0, 0}, composite.get()), (Point{5, 5}));
}

// One change to the front view and the point to touch. setUp is a plain function pointer, so the
// lambdas in the table cannot capture anything; they work on the view they are handed.
struct HitCase {
  const char* name;
  void (*setUp)(ui::View& front);
  Point point;
  bool hitsFront;
};

TEST(HitTestTest, SkipsWhatCannotBeTouched) {
  // The front view covers 10 to 20 on both axes. An alpha of 0.01 counts as invisible and 0.02
  // does not. Mirrored, the point x = 11 falls at 9 in the view's own coordinates, still inside.
  // At half scale the view covers only 12.5 to 17.5, so 11 misses.
  const HitCase cases[] = {
      {"visible", [](ui::View&) {}, {15, 15}, true},
      {"hidden", [](ui::View& v) { v.setHidden(true); }, {15, 15}, false},
      {"alpha 0.01", [](ui::View& v) { v.setAlpha(0.01); }, {15, 15}, false},
      {"alpha 0.02", [](ui::View& v) { v.setAlpha(0.02); }, {15, 15}, true},
      {"no interaction", [](ui::View& v) { v.setUserInteractionEnabled(false); }, {15, 15}, false},
      {"outside", [](ui::View&) {}, {35, 15}, false},
      // Mirrored about its centre, the front view still covers its frame.
      {"mirrored", [](ui::View& v) { v.setTransform(ui::AffineTransform::makeScale(-1, 1)); }, {11, 15}, true},
      // Scaled to half about its centre (15, 15): the corner is no longer covered.
      {"scaled", [](ui::View& v) { v.setTransform(ui::AffineTransform::makeScale(0.5, 0.5)); }, {11, 11}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The window and both views are new for each case, so no setting carries over to the next.
    auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
    auto back = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
    auto front = std::make_shared<ui::View>(Rect(10, 10, 10, 10));
    window->addSubview(back);
    window->addSubview(front);
    c.setUp(*front);
    // The back view fills the window, so a touch that passes the front view lands on the back view
    // and not on the window.
    EXPECT_EQ(window->hitTest(c.point, nullptr), c.hitsFront ? front : back);
  }
}

TEST(HitTestTest, SubviewsOutsideTheirParentAreNotHitAndTheFrontmostWins) {
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
  auto parent = std::make_shared<ui::View>(Rect(0, 0, 20, 20));
  // In window coordinates this reaches from 10 to 40, while its parent ends at 20. The point (15,
  // 15) is inside both, but (30, 30) is inside this view only.
  auto overhang = std::make_shared<ui::View>(Rect(10, 10, 30, 30));
  window->addSubview(parent);
  parent->addSubview(overhang);
  EXPECT_EQ(window->hitTest({15, 15}, nullptr), overhang);
  EXPECT_EQ(window->hitTest({30, 30}, nullptr), window);  // outside the parent's bounds

  auto cover = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  window->addSubview(cover);
  // Added last, the cover is in front of the parent, and so it wins over the whole subtree behind
  // it, however deep.
  EXPECT_EQ(window->hitTest({15, 15}, nullptr), cover);
}

struct ResizeCase {
  const char* name;
  std::uint32_t mask;
  Rect expected;
};

// The parent gains 100 in width and 50 in height, and each axis is shared out separately. Two
// equal side margins of 10 take 50 each, so x goes from 10 to 60. An axis with no flexible part
// keeps the child's origin and size.
TEST(AutoresizingTest, SharesTheChangeAmongFlexibleParts) {
  // Child at (10, 10, 80, 20) in a 100 × 100 parent that grows to 200 × 150.
  const ResizeCase cases[] = {
      {"none", ui::AutoresizingNone, Rect(10, 10, 80, 20)},
      {"width", ui::AutoresizingFlexibleWidth, Rect(10, 10, 180, 20)},
      {"left margin", ui::AutoresizingFlexibleLeftMargin, Rect(110, 10, 80, 20)},
      {"both margins", ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin,
       Rect(60, 10, 80, 20)},
      {"width and height", ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight, Rect(10, 10, 180, 70)},
      {"bottom margin", ui::AutoresizingFlexibleBottomMargin, Rect(10, 10, 80, 20)},
      {"top margin", ui::AutoresizingFlexibleTopMargin, Rect(10, 60, 80, 20)},
      // Proportional: margin 10 and width 80 share 100 as 10:80.
      {"left margin and width", ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth,
       Rect(10 + 100.0 * 10 / 90, 10, 80 + 100.0 * 80 / 90, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<ui::View>(Rect(10, 10, 80, 20));
    child->setAutoresizingMask(c.mask);
    // The child must be in the tree before the parent is resized, because it is the parent's
    // change of size that adjusts it.
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 150));
    // Compared with a tolerance, because sharing 100 as 10:80 gives ninths, which have no exact
    // binary form.
    EXPECT_NEAR(child->frame().origin.x, c.expected.origin.x, 1e-9);
    EXPECT_NEAR(child->frame().origin.y, c.expected.origin.y, 1e-9);
    EXPECT_NEAR(child->frame().size.width, c.expected.size.width, 1e-9);
    EXPECT_NEAR(child->frame().size.height, c.expected.size.height, 1e-9);
  }
}

// drawRect draws into a context of the view's bounds that records it; the
// drawing is kept for the renderer, and a drawRect that draws nothing
// leaves none.
class PaintingView : public ui::View {
 public:
  using View::View;
  bool paints = true;
  ui::Size contextSize;
  void drawRect(Rect rect) override {
    auto context = ui::graphicsGetCurrentContext();
    ASSERT_TRUE(context);
    // Noted before the early return, so the size is known even for a pass that paints nothing.
    contextSize = context->size();
    if (!paints) return;
    ui::Color::redColor().setFill();
    context->fillRect(rect);
    // A context begun and left open inside drawRect goes with it.
    ui::graphicsBeginImageContext({1, 1});
  }
};

TEST(LayoutPassTest, DrawRectRecordsIntoAContextOfItsBounds) {
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
  auto view = std::make_shared<PaintingView>(Rect(0, 0, 30, 20));
  window->addSubview(view);
  // Drawing waits for a turn of the main loop, so the test turns the loop until the draw is
  // counted.
  platform::dispatch::runMainUntil([&] { return view->drawCount() == 1; }, 10);
  EXPECT_EQ(view->contextSize, (ui::Size{30, 20}));
  ASSERT_TRUE(view->recordedDrawing());
  ASSERT_EQ(view->recordedDrawing()->operations.size(), 2u);
  EXPECT_EQ(view->recordedDrawing()->operations[1].name(), "fillRect");
  // The recorded fill carries the colour that was set at the time, so it can be replayed without
  // the context's state.
  EXPECT_EQ(view->recordedDrawing()->operations[1].color, ui::Color::redColor());
  EXPECT_FALSE(ui::graphicsGetCurrentContext()) << "no context outlives drawRect";

  view->paints = false;
  // Changing the flag does not cause a redraw; the view has to be marked. The empty pass still
  // counts as a draw, but its result replaces the earlier recording with none.
  view->setNeedsDisplay();
  platform::dispatch::runMainUntil([&] { return view->drawCount() == 2; }, 10);
  EXPECT_FALSE(view->recordedDrawing());
}

TEST(LayoutPassTest, RunsOnTheNextMainTurnOnceAndDrawsBeforeFirstShown) {
  std::vector<std::string> log;
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
  auto view = std::make_shared<LoggingView>("view", Rect(0, 0, 10, 10), &log);
  window->addSubview(view);
  // Drops the hooks logged by addSubview, so that only the layout pass is seen below.
  log.clear();
  view->setNeedsLayout();
  view->setNeedsLayout();
  EXPECT_TRUE(log.empty());  // nothing before the main loop turns
  platform::dispatch::runMainUntil([&] { return !log.empty(); }, 10);
  // Two marks lead to one layout. The draw follows it although only layout was asked for, because
  // the view has not been drawn yet.
  EXPECT_EQ(log, (std::vector<std::string>{"view.layoutSubviews", "view.drawRect"}));

  log.clear();
  view->setNeedsDisplay();
  platform::dispatch::runMainUntil([&] { return !log.empty(); }, 10);
  // A mark for display alone draws again without another layout.
  EXPECT_EQ(log, (std::vector<std::string>{"view.drawRect"}));
  EXPECT_EQ(view->drawCount(), 2);

  // layoutIfNeeded lays out at once, and only what is marked.
  log.clear();
  view->layoutIfNeeded();
  EXPECT_TRUE(log.empty());
  // The new size marks the view for layout. layoutIfNeeded then runs the layout without waiting
  // for the loop, and does not draw.
  view->setFrame(Rect(0, 0, 20, 20));
  view->layoutIfNeeded();
  EXPECT_EQ(log, (std::vector<std::string>{"view.layoutSubviews"}));
}

class FirstResponderView : public ui::View {
 public:
  bool canBecomeFirstResponder() const override { return true; }
};

TEST(ResponderTest, ChainAndFirstResponder) {
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 100, 100));
  auto container = std::make_shared<ui::View>();
  auto field = std::make_shared<FirstResponderView>();
  window->addSubview(container);
  container->addSubview(field);
  EXPECT_EQ(field->nextResponder(), container.get());

  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  // The refusal also leaves the field's status alone, so there is still something for endEditing
  // to end.
  EXPECT_FALSE(container->becomeFirstResponder());  // plain views decline
  EXPECT_TRUE(window->endEditing(false));
  EXPECT_FALSE(field->isFirstResponder());

  field->becomeFirstResponder();
  // The container is removed, not the field, so the status has to be given up by a view deeper in
  // the subtree. It is kept once for the whole process and would otherwise outlast this test.
  container->removeFromSuperview();  // leaving the window gives the status up
  EXPECT_EQ(ui::Responder::currentFirstResponder(), nullptr);
}

TEST(OutlineTest, PrintsClassFrameAndStateIndented) {
  auto window = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
  auto panel = std::make_shared<Composite>();
  panel->setAccessibilityIdentifier("panel");
  panel->inner->setHidden(true);
  panel->inner->setTag(7);
  window->addSubview(panel);
  // Each level is indented by two spaces. State is printed only where it differs from the default,
  // so the window shows neither a tag nor an alpha.
  EXPECT_EQ(window->outline(), "Window (0,0,320,480)\n"
                               "  Composite (0,0,50,50) id=panel\n"
                               "    View (5,5,10,10) hidden tag=7\n");
  // Passing true leaves hidden views out.
  EXPECT_EQ(window->outline(true), "Window (0,0,320,480)\n"
                                   "  Composite (0,0,50,50) id=panel\n");
  panel->setAlpha(0.5);
  panel->setFrame(Rect(0.25, 0, 50, 50));
  // The outline starts without indent at the view it is asked of. Alpha has two decimals, while
  // the frame shows a fraction only where there is one.
  EXPECT_EQ(panel->outline(true), "Composite (0.25,0,50,50) alpha=0.50 id=panel\n");
}

}  // namespace
