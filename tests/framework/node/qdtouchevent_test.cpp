// The drag-out tests of the touch record.
#include <gtest/gtest.h>

#include "framework/node/QDTouchEvent.h"

namespace {

// Sets just the four offsets that the tables vary; every other field keeps what the default
// constructor gives it. The maxima are passed as positive sizes even when the current offset is
// negative, as in offsets(-30, 5, 30, 5).
QDTouchEvent offsets(float x, float y, float maxX, float maxY) {
    QDTouchEvent e;
    e.worldOffsetX = x;
    e.worldOffsetY = y;
    e.maxWorldOffsetX = maxX;
    e.maxWorldOffsetY = maxY;
    return e;
}

TEST(QDTouchEventTest, DragOutLeftAsTheDrawerAsksIt) {
    struct Case {
        float x, y, maxY;
        bool expected;
    } cases[] = {
        {-11, 0, 0, true},     // zero divisor: infinite ratio
        {-11, 30, 30, false},  // 0.37 is not above 0.4
        {-13, 30, 30, true},   // 0.43
        {-10, 0, 0, false},    // not more than 10
        {-200, 0, 50, false},  // an earlier vertical excursion of 50
        {-200, 0, 49.9f, true},
        {11, 0, 0, false},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " max " << c.maxY);
        // The x maximum stays 0 even for x = -200, so these rows expect the result to follow from
        // x, y and maxY. With limits 50 and 10, maxY 49.9 passes and 50 fails, while x = -11
        // passes and -10 fails.
        EXPECT_EQ(offsets(c.x, c.y, 0, c.maxY).isDragOutLeft(20, 50, 10), c.expected);
    }
}

TEST(QDTouchEventTest, DragOutDirections) {
    struct Case {
        QDTouchEvent e;
        // Negative x is left and positive y is up. In each row leftRight is left or right, upDown
        // is up or down, and any is either pair; keep that when adding rows.
        bool left, right, leftRight, up, down, upDown, any;
    } cases[] = {
        {offsets(-30, 5, 30, 5), true, false, true, false, false, false, true},
        {offsets(30, 5, 30, 5), false, true, true, false, false, false, true},
        {offsets(5, 30, 5, 30), false, false, false, true, false, true, true},
        {offsets(5, -30, 5, 30), false, false, false, false, true, true, true},
        // Diagonal: ratio 1 is above 0.4 and the cross travel of 30 below 50, so both axes count.
        {offsets(30, 30, 30, 30), false, true, true, true, false, true, true},
        {offsets(0, 0, 0, 0), false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e.worldOffsetX << "," << c.e.worldOffsetY);
        EXPECT_EQ(c.e.isDragOutLeft(20, 50, 10), c.left);
        EXPECT_EQ(c.e.isDragOutRight(20, 50, 10), c.right);
        EXPECT_EQ(c.e.isDragOutLeftRight(20, 50, 10), c.leftRight);
        EXPECT_EQ(c.e.isDragOutUp(20, 50, 10), c.up);
        EXPECT_EQ(c.e.isDragOutDown(20, 50, 10), c.down);
        EXPECT_EQ(c.e.isDragOutUpDown(20, 50, 10), c.upDown);
        EXPECT_EQ(c.e.isDragOut(20, 50, 10), c.any);
    }
}

}  // namespace
