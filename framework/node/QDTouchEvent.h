// QDTouchEvent: the record handed to every touch callback, with the drag-out tests.
#pragma once

#include <cstdint>

namespace eng {
class Touch;
}  // namespace eng

class QDBase;

// Made for one event and destroyed once its callbacks have run: callbacks must not keep it.
class QDTouchEvent {
public:
    // The point in the node's parent's space; in a drag step the proposed new position of the node.
    float x = 0, y = 0;
    // Point minus the touch's start point, parent space.
    float offsetX = 0, offsetY = 0;
    // World point minus the world start point.
    float worldOffsetX = 0, worldOffsetY = 0;
    // Largest absolute world offset so far in this touch, per axis.
    float maxWorldOffsetX = 0, maxWorldOffsetY = 0;
    // World point minus the previous event's world point.
    float deltaX = 0, deltaY = 0;
    // World point minus the point where the finger last changed direction.
    float directionOffsetX = 0, directionOffsetY = 0;
    // Milliseconds since the touch began.
    int64_t elapsed = 0;
    eng::Touch* touch = nullptr;
    QDBase* target = nullptr;

    // The target's "still a click" state.
    bool isClick() const;
    void setIsClick(bool click);

    // a, b, c: ratio numerator, largest cross-axis travel, least travel along the axis. The ratio divisions
    // are floating point: a zero divisor gives an infinite ratio, which passes.
    bool isDragOutLeft(float a, float b, float c) const;
    bool isDragOutRight(float a, float b, float c) const;
    bool isDragOutLeftRight(float a, float b, float c) const;
    bool isDragOutUp(float a, float b, float c) const;
    bool isDragOutDown(float a, float b, float c) const;
    bool isDragOutUpDown(float a, float b, float c) const;
    bool isDragOut(float a, float b, float c) const;
};
