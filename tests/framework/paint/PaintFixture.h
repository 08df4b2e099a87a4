// Fixture for the canvas and pen tests: a square white stamp, the picture read back at canvas points.
#pragma once

#include <string>

#include "engine/events/Touch.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/render/Image.h"
#include "framework/paint/QDCanvas.h"
#include "framework/paint/QDPen.h"
#include "tests/framework/widgets/WidgetsFixture.h"

namespace painttest {

class PaintTest : public wtest::WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        stamp = asset("stamp.png", 3, 3, eng::Color4B(255, 255, 255, 255));
    }
    void TearDown() override {
        QDCanvas::setUseRenderQueueMode(true);
        WidgetsTest::TearDown();
    }

    QDCanvas* canvas(int w, int h, float step = 1) {
        QDCanvas* c = QDCanvas::create(static_cast<float>(w), static_cast<float>(h));
        QDPen* p = QDPen::create(stamp.c_str());
        p->setDrawStep(static_cast<int>(step));
        c->setPen(p);
        return c;
    }

    // The picture at canvas point (x, y), y up.
    static eng::Color4B at(QDCanvas* c, int x, int y) {
        eng::Image* img = c->getCanvasImageNew();
        if (!img) return eng::Color4B(1, 2, 3, 4);
        eng::Color4B px = testgl::imagePixel(img, x, img->getHeight() - 1 - y);
        img->release();
        return px;
    }
    static bool painted(QDCanvas* c, int x, int y) { return at(c, x, y).a > 200; }
    // Within r pixels: a walk ends up to one step short of its end point.
    static bool paintedNear(QDCanvas* c, int x, int y, int r = 2) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (painted(c, x + dx, y + dy)) return true;
        return false;
    }

    // One drawing pass around the pen's work, as the canvas's own strokes do.
    template <class F>
    static void pass(QDCanvas* c, F&& draw) {
        c->beginDraw();
        draw();
        c->endDraw();
    }
    static void line(QDCanvas* c, const eng::Vec2& a, const eng::Vec2& b) {
        pass(c, [&] { c->drawLine(a, b); });
    }

    static eng::Touch* touchAt(eng::Touch& t, const eng::Vec2& p, int id = 1) {
        t.setTouchInfo(id, p, eng::Vec2(p.x, wtest::H - p.y));
        return &t;
    }

    std::string stamp;
};

}  // namespace painttest
