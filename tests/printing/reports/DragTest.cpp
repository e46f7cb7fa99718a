// Moving and resizing run-time controls with the eight handles.

#include "framework/printing/reports/DragClass.h"

#include <gtest/gtest.h>

using namespace printing;

namespace {
// Keeps its geometry in r, so a test reads back what the drag wrote through setDragGeometry. With
// parent cleared, AddControl refuses the box.
struct Box : DragTarget {
    QRect r;
    bool parent = true;
    explicit Box(const QRect& rect) : r(rect) {}
    QRect dragGeometry() const override { return r; }
    void setDragGeometry(const QRect& g) override { r = g; }
    bool hasDragParent() const override { return parent; }
};
} // namespace

TEST(Drag, HandlesSurroundTheControl)
{
    // L 20, T 10, R 140, B 33: halves truncated.
    const HandlePoints h = PlaceHandles(QRect(20, 10, 120, 23));
    // The right and bottom edges are x + width = 140 and y + height = 33, one more than
    // QRect::right() and bottom() give. Left and top handles sit 5 outside the box. The middle
    // ones sit 3 before the centre: 80 - 3 = 77 across, and 21.5 cut to 21, less 3, is 18 down.
    const HandlePoints expected = { QPoint(15, 5), QPoint(15, 33), QPoint(140, 5), QPoint(140, 33),
                                    QPoint(15, 18), QPoint(77, 5), QPoint(140, 18), QPoint(77, 33) };
    EXPECT_EQ(h, expected);
    EXPECT_EQ(ResizeToHandles(h), QRect(20, 10, 120, 23));
}

TEST(Drag, EachHandleResizesItsSidesOnly)
{
    // The right edge is at 200 and the bottom at 150. Dragging TopLeft by (-10, -20) puts the left
    // edge at 90 and the top at 80 while those two stay, hence 110 x 70. Dragged 300 too far, it
    // stops 5 short of them, at (195, 145).
    const QRect start(100, 100, 100, 50);
    const struct {
        int handle;
        QPoint by;
        QRect expected;
    } cases[] = {
        { TopLeft, { -10, -20 }, QRect(90, 80, 110, 70) },
        { BottomLeft, { 10, 20 }, QRect(110, 100, 90, 70) },
        { TopRight, { 10, -20 }, QRect(100, 80, 110, 70) },
        { BottomRight, { 10, 20 }, QRect(100, 100, 110, 70) },
        { LeftMiddle, { -10, 40 }, QRect(90, 100, 110, 50) },
        { TopMiddle, { 40, -10 }, QRect(100, 90, 100, 60) },
        { RightMiddle, { 30, 40 }, QRect(100, 100, 130, 50) },
        { BottomMiddle, { 40, 10 }, QRect(100, 100, 100, 60) },
        // Past the opposite side: stops at 5 x 5.
        { RightMiddle, { -300, 0 }, QRect(100, 100, 5, 50) },
        { TopLeft, { 300, 300 }, QRect(195, 145, 5, 5) },
        { BottomMiddle, { 0, -300 }, QRect(100, 100, 100, 5) },
    };
    for (const auto& c : cases) {
        Box box(start);
        TDragClass drag;
        ASSERT_TRUE(drag.AddControl(&box));
        // The press point is far from every handle, so the result must come from the distance
        // moved since the press.
        const QPoint from(500, 500);
        drag.HandleMouseDown(c.handle, from, Qt::LeftButton);
        drag.HandleMouseMove(c.handle, from + c.by, Qt::LeftButton, Qt::NoModifier);
        drag.HandleMouseUp(c.handle, Qt::LeftButton);
        EXPECT_EQ(box.r, c.expected) << c.handle;
        // The corners sit around the new box.
        const HandlePoints around = PlaceHandles(box.r);
        for (int corner : { TopLeft, BottomLeft, TopRight, BottomRight })
            EXPECT_EQ(drag.Handles[size_t(corner)].pos, around[size_t(corner)]) << c.handle;
        EXPECT_FALSE(drag.Handles[size_t(c.handle)].Active);
    }
}

TEST(Drag, OnlyAPlainLeftDragMovesAControl)
{
    Box a(QRect(20, 10, 120, 22)), b(QRect(20, 42, 120, 22)), orphan(QRect(0, 0, 5, 5));
    orphan.parent = false;
    TDragClass drag;
    EXPECT_TRUE(drag.AddControl(&a));
    EXPECT_TRUE(drag.AddControl(&b));
    EXPECT_FALSE(drag.AddControl(&a));
    EXPECT_FALSE(drag.AddControl(&orphan));
    EXPECT_EQ(drag.Controls.size(), 2);
    // The repeated a and the parentless orphan were not added, so the current control is the last
    // one accepted, b.
    EXPECT_EQ(drag.CurrentIndex, 1);

    // A right-button drag or one with Shift makes a current but leaves it in place.
    drag.ControlMouseDown(&a, QPoint(30, 20), Qt::RightButton);
    drag.ControlMouseMove(&a, QPoint(60, 40), Qt::RightButton, Qt::NoModifier);
    drag.ControlMouseUp(&a);
    EXPECT_EQ(drag.CurrentIndex, 0);
    EXPECT_EQ(a.r, QRect(20, 10, 120, 22));
    EXPECT_EQ(drag.Handles[TopLeft].pos, QPoint(15, 5));
    drag.ControlMouseDown(&a, QPoint(30, 20), Qt::LeftButton);
    drag.ControlMouseMove(&a, QPoint(60, 40), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(a.r.topLeft(), QPoint(20, 10));
    // The press at (30, 20) is still in force after the ignored Shift move, so a now moves by the
    // full (30, 20), from (20, 10) to (50, 30).
    drag.ControlMouseMove(&a, QPoint(60, 40), Qt::LeftButton, Qt::NoModifier);
    drag.ControlMouseUp(&a);
    EXPECT_EQ(a.r, QRect(50, 30, 120, 22));
    EXPECT_EQ(drag.Handles[TopLeft].pos, QPoint(45, 25));
    // Moving the mouse after the button is up moves nothing.
    drag.ControlMouseMove(&a, QPoint(90, 90), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(a.r.topLeft(), QPoint(50, 30));

    drag.RemoveControl(0);
    // b is still in the list but does not become current by itself, and without a current control
    // the handles are hidden.
    EXPECT_EQ(drag.CurrentIndex, -1);
    EXPECT_FALSE(drag.HandlesVisible);
}
