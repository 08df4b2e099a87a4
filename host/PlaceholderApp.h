// The built-in delegate used until the game's own delegate comes through the app-init hook: an empty scene.
#pragma once

#include "engine/director/Application.h"

namespace host {

class PlaceholderApp : public eng::Application {
public:
    // Sets the projection and the design size (1363 x 768, no border) and runs an empty scene.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

}  // namespace host
