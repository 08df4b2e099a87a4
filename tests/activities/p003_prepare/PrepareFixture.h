// Fixture of the prepare scene's tests: the scene shown, the drive-in, the room left, real drags.
#pragma once

#include <gtest/gtest.h>

#include "activities/p003_prepare/P003.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Random.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace preparetest {

class PrepareTest : public activitytest::ActivityTest<P003> {
public:
    static QDSprite* node(P003* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }

protected:
    void SetUp() override {
        ActivityTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        eng::seedEverySource(7);
    }
    P003* show() { return showScene(); }
    // After the talk and the drive-in: the drawer's tabs are in.
    P003* dressing() {
        P003* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil(
            [s] { return s->getCarLayer()->getPosition().distance(s->getCarLayer()->getSavedPosition()) < 0.5f; }, 40));
        kittest::pump(2);
        return s;
    }
    // In the carry scene with the good list closed once: goods may be packed.
    P003* packing() {
        P003* s = dressing();
        if (!s) return nullptr;
        s->firstSceneNextButtonOnClickEvent();
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getGoodListDialog() && s->getGoodListDialog()->isShown(); }, 10));
        closeGoodList(s);
        kittest::pump(2);
        return s;
    }
    static void closeGoodList(P003* s) {
        QDSprite* close = node(s, "close");
        if (!close) return;
        kittest::input::tap(close->getPositionWorld());
        kittest::pumpFrames(1);
        kittest::pump(1);
    }
    static eng::Node* any(P003* s, const char* name) { return s->getSceneJson()->getSubNode(name); }
    static QDSkeletonAnimation* skel(P003* s, const char* name) { return s->getSceneJson()->getSubSkeleton(name); }
    static eng::Vec2 world(eng::Node* n) {
        return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
    }
    static eng::Vec2 centre(eng::Node* n) {
        const eng::Size sz = n->getContentSize();
        return n->convertToWorldSpace(eng::Vec2(sz.width / 2, sz.height / 2));
    }
    // A real drag: down at from, steps moves to to; up at to unless held.
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, double dt = 0.05, bool release = true) {
        kittest::input::touchBegin(0, from);
        kittest::pump(0.2);
        for (int i = 1; i <= steps; ++i) {
            kittest::input::touchMove(0, from + (to - from) * (float(i) / steps));
            kittest::pump(dt);
        }
        if (!release) return;
        kittest::input::touchEnd(0, to);
        kittest::pumpFrames(1);
    }
    // A good into the bag's middle, past the 1 s lock.
    void pack(P003* s, QDSprite* g) {
        drag(world(g), centre(any(s, "baginsidelayer")));
        kittest::pump(1.1);
    }
    static std::string setting(const char* key) {
        return eng::Settings::getInstance()->getStringForKey(key, "");
    }
};

}  // namespace preparetest
