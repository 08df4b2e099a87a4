// A developer's list of every scene, each entry changing to it through the loading scene, and "Back".
#pragma once

#include "framework/widgets/QDLayer.h"
#include "shell/common/GameNumber.h"

namespace eng {
class Menu;
class Ref;
}  // namespace eng

class TestGameMenu : public QDLayer {
public:
    // The menu in a modal dialog on the running scene, shown with animation type 2; null without a scene.
    static TestGameMenu* show();
    static TestGameMenu* create();
    bool init() override;

    void onMenuItemClick(eng::Ref* sender, GameNumber n);
    void onMenuItemBackClick(eng::Ref* sender);

    eng::Menu* getMenu() const { return _menu; }

    static constexpr float kTitleFontSize = 28;

protected:
    TestGameMenu() = default;

private:
    eng::Menu* _menu = nullptr;  // child
};
