// A finger on the screen: id, locations in design points and in window pixels.
#include "engine/events/Touch.h"

namespace eng {

void Touch::setTouchInfo(int id, const Vec2& point, const Vec2& viewPoint) {
    _id = id;
    if (!_started) {
        _started = true;
        _startPoint = _prevPoint = point;
        _startViewPoint = _prevViewPoint = viewPoint;
    } else {
        _prevPoint = _point;
        _prevViewPoint = _viewPoint;
    }
    _point = point;
    _viewPoint = viewPoint;
}

}  // namespace eng
