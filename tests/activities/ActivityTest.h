// The activity scenes' tests: each starts as a launch does (a fresh day's progress, no sound an earlier test
// left, the app started) and puts its scene on the stage as the loader makes it.
#pragma once

#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "framework/platform/QDUtils.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "tests/kit/widgets/KitFixture.h"

namespace activitytest {

template <class Scene>
class ActivityTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DataManager::sharedInstance()->resetForTests();
        // As a scene change does: the records of an earlier test's sounds hold ids of a reset engine.
        Common::sound.stopAll();
        Common::sound.clearRecords();
        QDUtils::start();  // as the app does: the ads refuse to work before it
    }
    // A new scene on a fresh stage, or on the running one when keepStage and there is one.
    Scene* showScene(bool keepStage = false) {
        if (!keepStage || !scene) startScene();
        auto* s = static_cast<Scene*>(Scene::createSceneNode(nullptr));
        EXPECT_NE(s, nullptr);
        if (s) scene->addChild(s);
        return s;
    }
};

// A scene's fixture on a 2:1 frame: the layout is scaled and centred, and the scenes' height scale follows
// the visible height as a launch sets it.
template <class Base>
class WideFrameTest : public Base {
protected:
    WideFrameTest() { this->frameSize = eng::Size(2160, 1080); }
    void SetUp() override {
        Base::SetUp();
        TO_SCALE_HEIGHT = eng::Director::getInstance()->getVisibleSize().height / 768;
    }
    void TearDown() override {
        TO_SCALE_HEIGHT = 1;
        Base::TearDown();
    }
};

}  // namespace activitytest
