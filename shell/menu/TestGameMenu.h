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
    // The modal dialog around the menu, filled by the dialog kit: present wraps the menu in a dialog, adds it
    // to the running scene and shows it (animation type 2); close closes the dialog holding the menu (-1).
    typedef bool (*PresentDialog)(TestGameMenu* menu);
    typedef void (*CloseDialog)(TestGameMenu* menu);
    static void setDialogHooks(PresentDialog present, CloseDialog close);

    // The menu in its dialog on the running scene; null (with a log line) when it cannot be shown.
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
