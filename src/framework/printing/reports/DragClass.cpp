/*
 * Moves and resizes registered controls from mouse calls, working only on rectangles and points. A
 * press on a control makes it current and starts a drag, and later moves shift it by the pointer's
 * travel. A press on a handle marks it active; each move then limits the travel, realigns the
 * other handles around the moved one and derives the control's rectangle from the corners. The
 * handle positions are therefore the working state of a resize, and they must fit the current
 * control before one begins. Changes are announced through onChanged.
 */
#include "framework/printing/reports/DragClass.h"

namespace printing {

namespace {
// The truncation shows on negative coordinates: mid(-3, 0) is -1, not -2.
int mid(int a, int b)
{
    return (a + b) / 2;   // C++ division truncates toward zero
}
bool onlyLeftButton(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The comparison is exact, so a second pressed button stops the movement just as Shift, Ctrl
    // or Alt does.
    return buttons == Qt::LeftButton
           && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}
} // namespace

// For a control at (10, 20) sized 100 x 50, R is 110 and B is 70: TopLeft lands at (5, 15),
// BottomRight at (110, 70), LeftMiddle at (5, 42) and TopMiddle at (57, 15).
HandlePoints PlaceHandles(const QRect& c)
{
    // R and B are one past the last pixel. QRect::right() and bottom() would give one less, and
    // ResizeToHandles would then no longer return the same rectangle.
    const int L = c.x(), T = c.y(), R = c.x() + c.width(), B = c.y() + c.height();
    HandlePoints h;
    h[TopLeft] = { L - 5, T - 5 };
    h[BottomLeft] = { L - 5, B };
    h[TopRight] = { R, T - 5 };
    h[BottomRight] = { R, B };
    h[LeftMiddle] = { L - 5, mid(T, B) - 3 };
    h[TopMiddle] = { mid(L, R) - 3, T - 5 };
    h[RightMiddle] = { R, mid(T, B) - 3 };
    h[BottomMiddle] = { mid(L, R) - 3, B };
    return h;
}

// Expects h[moved] at its new place already. The corners are corrected first because the middles
// are computed from them. The middles here are means of handle positions, so they can differ by a
// pixel from PlaceHandles: for T 21 and B 70 it gives y 42, while this gives 43.
void RealignHandles(HandlePoints& h, int moved)
{
    QPoint &TL = h[TopLeft], &BL = h[BottomLeft], &TR = h[TopRight], &BR = h[BottomRight];
    QPoint &LM = h[LeftMiddle], &TM = h[TopMiddle], &RM = h[RightMiddle], &BM = h[BottomMiddle];
    auto leftMiddle = [&] {
        LM.setX(TL.x());
        LM.setY(mid(BL.y(), TL.y()));
    };
    auto topMiddle = [&] {
        TM.setY(TL.y());
        TM.setX(mid(TR.x(), TL.x()));
    };
    auto rightMiddle = [&] {
        RM.setX(TR.x());
        RM.setY(mid(TR.y(), BR.y()));
    };
    auto bottomMiddle = [&] {
        BM.setY(BL.y());
        BM.setX(mid(BL.x(), BR.x()));
    };
    switch (moved) {
    case TopLeft:
        BL.setX(TL.x());
        TR.setY(TL.y());
        leftMiddle();
        topMiddle();
        // The right column keeps its x here, so only the height of its middle handle changes; the
        // bottom row likewise needs only a new x.
        RM.setY(mid(TR.y(), BR.y()));
        BM.setX(mid(BL.x(), BR.x()));
        break;
    case BottomLeft:
        TL.setX(BL.x());
        BR.setY(BL.y());
        leftMiddle();
        topMiddle();
        RM.setY(mid(TR.y(), BR.y()));
        bottomMiddle();
        break;
    case TopRight:
        TL.setY(TR.y());
        BR.setX(TR.x());
        leftMiddle();
        topMiddle();
        rightMiddle();
        bottomMiddle();
        break;
    case BottomRight:
        BL.setY(BR.y());
        TR.setX(BR.x());
        leftMiddle();
        topMiddle();
        rightMiddle();
        bottomMiddle();
        break;
    // An edge handle carries its two corners along on one axis. The middles of the two adjoining
    // edges follow, and the opposite edge stays as it is.
    case LeftMiddle:
        TL.setX(LM.x());
        BL.setX(LM.x());
        topMiddle();
        bottomMiddle();
        break;
    case TopMiddle:
        TL.setY(TM.y());
        TR.setY(TM.y());
        leftMiddle();
        rightMiddle();
        break;
    case RightMiddle:
        TR.setX(RM.x());
        BR.setX(RM.x());
        topMiddle();
        bottomMiddle();
        break;
    case BottomMiddle:
        BL.setY(BM.y());
        BR.setY(BM.y());
        leftMiddle();
        rightMiddle();
        break;
    default:
        break;
    }
}

// The inverse of PlaceHandles. Only three corners are read, so the handles must have been
// realigned first: TopLeft (5, 15), TopRight (110, 15) and BottomLeft (5, 70) give back (10, 20)
// sized 100 x 50.
QRect ResizeToHandles(const HandlePoints& h)
{
    const int left = h[TopLeft].x() + 5;
    const int top = h[TopLeft].y() + 5;
    return QRect(left, top, h[TopRight].x() - left, h[BottomLeft].y() - top);
}

Qt::CursorShape HandleCursor(int handle)
{
    switch (handle) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case BottomLeft:
    case TopRight:
        return Qt::SizeBDiagCursor;
    case LeftMiddle:
    case RightMiddle:
        return Qt::SizeHorCursor;
    default:
        return Qt::SizeVerCursor;
    }
}

// A null control is refused as well. CurrentIndex is set before the handles are placed, since
// their placement reads the current control.
bool TDragClass::AddControl(DragTarget* control)
{
    if (!control || !control->hasDragParent() || Controls.contains(control))
        return false;
    Controls.append(control);
    CurrentIndex = int(Controls.size()) - 1;
    PlaceHandlesAroundCurrent();
    ShowHandles(true);
    return true;
}

void TDragClass::RemoveControl(int index)
{
    if (index < 0 || index >= Controls.size())
        return;
    Controls.removeAt(index);
    if (CurrentIndex == index) {
        CurrentIndex = -1;
        ShowHandles(false);
    } else if (CurrentIndex > index) {
        // The entries behind the removed one moved down by one: with entry 3 current, removing
        // entry 1 makes it entry 2, still the same control.
        --CurrentIndex;
    }
    changed();
}

void TDragClass::ShowHandles(bool visible)
{
    HandlesVisible = visible;
    changed();
}

// Without a current control the handles keep their old positions, but onChanged still runs.
void TDragClass::PlaceHandlesAroundCurrent()
{
    if (DragTarget* c = current()) {
        const HandlePoints h = PlaceHandles(c->dragGeometry());
        for (int i = 0; i < DragHandleCount; ++i)
            Handles[size_t(i)].pos = h[size_t(i)];
    }
    changed();
}

// Any button selects the control, but only the left one starts a drag. Controls that were not
// registered are ignored.
void TDragClass::ControlMouseDown(DragTarget* control, const QPoint& screenPos, Qt::MouseButton button)
{
    const int index = int(Controls.indexOf(control));
    if (index < 0)
        return;
    if (button == Qt::LeftButton) {
        Dragging = true;
        m_lastPos = screenPos;
    }
    CurrentIndex = index;
    PlaceHandlesAroundCurrent();
    ShowHandles(true);
}

// Uses screen positions because coordinates relative to the control would shift along with it. A
// move rejected for its buttons or modifiers leaves m_lastPos alone, so the control catches up
// with the pointer on the next accepted move.
void TDragClass::ControlMouseMove(DragTarget* control, const QPoint& screenPos, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers)
{
    if (!Dragging || !onlyLeftButton(buttons, modifiers) || !Controls.contains(control))
        return;
    const QPoint delta = screenPos - m_lastPos;
    control->setDragGeometry(control->dragGeometry().translated(delta));
    m_lastPos = screenPos;
    PlaceHandlesAroundCurrent();
}

// The release of any button over any control ends the drag; the selection and its handles stay.
void TDragClass::ControlMouseUp(DragTarget*)
{
    Dragging = false;
}

void TDragClass::HandleMouseDown(int handle, const QPoint& screenPos, Qt::MouseButton button)
{
    if (handle < 0 || handle >= DragHandleCount || button != Qt::LeftButton)
        return;
    Handles[size_t(handle)].Active = true;
    Handles[size_t(handle)].LastPos = screenPos;
}

// The handle argument is ignored: the first active entry in enum order is the one that moves.
void TDragClass::HandleMouseMove(int, const QPoint& screenPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (!onlyLeftButton(buttons, modifiers))
        return;
    int moved = -1;
    for (int i = 0; i < DragHandleCount; ++i)
        if (Handles[size_t(i)].Active) {
            moved = i;
            break;
        }
    if (moved < 0)
        return;
    TDragPoint& p = Handles[size_t(moved)];
    p.NewPos = screenPos;
    int dx = screenPos.x() - p.LastPos.x();
    int dy = screenPos.y() - p.LastPos.y();
    if (moved == TopMiddle || moved == BottomMiddle)
        dx = 0;
    if (moved == LeftMiddle || moved == RightMiddle)
        dy = 0;
    // A handle dragged past the opposite side stops where the control would
    // fall below the minimum size (control left = TL + 5, right = TR).
    HandlePoints h;
    for (int i = 0; i < DragHandleCount; ++i)
        h[size_t(i)] = Handles[size_t(i)].pos;
    // The control's width is TR - (TL + 5), so a width of at least 5 needs the two handle columns
    // at least 10 apart.
    const int span = DragMinimumSize + DragHandleSize;
    // With TL at 5 and TR at 110, dx is held to 95 at most: TL stops at 100, the control's left at
    // 105 and its width at 5. The other three limits mirror this.
    if (moved == TopLeft || moved == BottomLeft || moved == LeftMiddle)
        dx = qMin(dx, h[TopRight].x() - span - h[TopLeft].x());
    if (moved == TopRight || moved == BottomRight || moved == RightMiddle)
        dx = qMax(dx, h[TopLeft].x() + span - h[TopRight].x());
    if (moved == TopLeft || moved == TopRight || moved == TopMiddle)
        dy = qMin(dy, h[BottomLeft].y() - span - h[TopLeft].y());
    if (moved == BottomLeft || moved == BottomRight || moved == BottomMiddle)
        dy = qMax(dy, h[TopLeft].y() + span - h[BottomLeft].y());
    h[size_t(moved)] += QPoint(dx, dy);
    // Advances by the travel applied, not to the pointer. After a stop at the minimum size the
    // handle stays put until the pointer has come back to it.
    p.LastPos += QPoint(dx, dy);
    // Must run before the positions are stored and the rectangle is taken, as both need all
    // corners to agree.
    RealignHandles(h, moved);
    for (int i = 0; i < DragHandleCount; ++i)
        Handles[size_t(i)].pos = h[size_t(i)];
    if (DragTarget* c = current())
        c->setDragGeometry(ResizeToHandles(h));
    changed();
}

void TDragClass::HandleMouseUp(int handle, Qt::MouseButton button)
{
    if (handle >= 0 && handle < DragHandleCount && button == Qt::LeftButton)
        Handles[size_t(handle)].Active = false;
}

} // namespace printing
