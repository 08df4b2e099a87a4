// Stand-in scenes for the scene-change tests: a layer with a named sprite and a touchable node, counted.
#pragma once

#include <string>

#include "framework/widgets/QDLayer.h"
#include "shell/common/GameNumber.h"

namespace scenetest {

class StandInLayer : public QDLayer {
public:
    static StandInLayer* create(GameNumber n);
    ~StandInLayer() override { --s_live; }
    GameNumber number() const { return _number; }
    int clicks = 0;

    static int s_live;  // built and not yet destroyed

private:
    StandInLayer() { ++s_live; }
    GameNumber _number = P000Main;
};

// The stand-in of the running scene (the incoming one during a fade), or null.
StandInLayer* runningStandIn();

}  // namespace scenetest
