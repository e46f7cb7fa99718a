#pragma once
// TDragClass and TDragPoint: moving and resizing run-time controls with the
// mouse, as a form designer does. Everything here is geometry: the controls
// are DragTargets (a rectangle in their parent's coordinates), the eight grab
// handles are 5 x 5 rectangles in the same coordinates, and the mouse
// arrives as calls with the pointer's screen position, the buttons and the
// modifiers. The Qt layer feeds the calls from real widgets through an event
// filter and draws the handles; onChanged tells it to follow.
//
// One TDragClass serves one area; its handles surround the current control.

#include <QList>
#include <QPoint>
#include <QRect>
#include <Qt>
#include <array>
#include <functional>

namespace printing {

// The handles in the order the resize looks for the active one.
enum DragHandle { TopLeft, BottomLeft, TopRight, BottomRight, LeftMiddle, TopMiddle, RightMiddle, BottomMiddle };
inline constexpr int DragHandleCount = 8;
inline constexpr int DragHandleSize = 5;
// A resize never makes a control smaller than this in either direction.
inline constexpr int DragMinimumSize = 5;

using HandlePoints = std::array<QPoint, DragHandleCount>;   // top-left corners of the handles

// The handles around a control (halves truncated toward zero).
HandlePoints PlaceHandles(const QRect& control);
// After handle `moved` was moved, the others follow it.
void RealignHandles(HandlePoints& h, int moved);
// The control's rectangle as the handles now give it.
QRect ResizeToHandles(const HandlePoints& h);
// The pointer shape of a handle.
Qt::CursorShape HandleCursor(int handle);

// A control the drag component moves and resizes.
class DragTarget {
public:
    virtual ~DragTarget() = default;
    virtual QRect dragGeometry() const = 0;          // in the parent's coordinates
    virtual void setDragGeometry(const QRect& r) = 0;
    virtual bool hasDragParent() const { return true; }
};

struct TDragPoint {
    QPoint pos;            // top-left in the parent's coordinates
    bool Active = false;   // being dragged
    QPoint LastPos;        // screen positions of the pointer
    QPoint NewPos;
    QRect rect() const { return QRect(pos, QSize(DragHandleSize, DragHandleSize)); }
};

class TDragClass {
public:
    TDragClass() = default;
    TDragClass(const TDragClass&) = delete;
    TDragClass& operator=(const TDragClass&) = delete;

    QList<DragTarget*> Controls;     // registered, in order (not owned)
    int CurrentIndex = -1;
    bool Dragging = false;
    std::array<TDragPoint, DragHandleCount> Handles;
    bool HandlesVisible = false;
    // Geometry of a control or the handles changed.
    std::function<void()> onChanged;

    DragTarget* current() const { return CurrentIndex >= 0 && CurrentIndex < Controls.size() ? Controls[CurrentIndex] : nullptr; }

    // False when the control has no parent or is registered already; else it
    // is appended, becomes current and gets the handles.
    bool AddControl(DragTarget* control);
    // Forgets the entry (the caller releases the control).
    void RemoveControl(int index);
    void ShowHandles(bool visible);
    // Handles around the current control.
    void PlaceHandlesAroundCurrent();

    void ControlMouseDown(DragTarget* control, const QPoint& screenPos, Qt::MouseButton button);
    void ControlMouseMove(DragTarget* control, const QPoint& screenPos, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers);
    void ControlMouseUp(DragTarget* control);

    void HandleMouseDown(int handle, const QPoint& screenPos, Qt::MouseButton button);
    void HandleMouseMove(int handle, const QPoint& screenPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void HandleMouseUp(int handle, Qt::MouseButton button);

private:
    void changed() const
    {
        if (onChanged)
            onChanged();
    }
    QPoint m_lastPos;
};

} // namespace printing
