// A finger on the screen: id, locations in design points and in window pixels.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

// Copyable: a copy keeps the id and every location (the framework ends a touch later through a copy).
class Touch : public Ref {
public:
    Touch() = default;
    Touch(const Touch& other) = default;
    Touch& operator=(const Touch& other) = default;

    int getID() const { return _id; }
    // Design points, y up.
    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _prevPoint; }
    Vec2 getStartLocation() const { return _startPoint; }
    Vec2 getDelta() const { return _point - _prevPoint; }
    // Window pixels, top-left origin.
    Vec2 getLocationInView() const { return _viewPoint; }
    Vec2 getPreviousLocationInView() const { return _prevViewPoint; }
    Vec2 getStartLocationInView() const { return _startViewPoint; }

    // The first call sets the start too; later ones keep the previous location.
    void setTouchInfo(int id, const Vec2& point, const Vec2& viewPoint);

private:
    int _id = 0;
    bool _started = false;
    Vec2 _point, _prevPoint, _startPoint;
    Vec2 _viewPoint, _prevViewPoint, _startViewPoint;
};

}  // namespace eng
