// The developer's list of all scenes.
#include "shell/menu/TestGameMenu.h"

#include <vector>

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scene.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"

// Lays out a grid of scene entries with a Back entry below it, and wraps that layer in a modal
// dialog on the running scene. Choosing an entry changes the scene through Loading, while Back
// climbs the parent chain to the dialog and closes it. Back therefore has an effect only when the
// layer sits under such a dialog, as show() arranges.
TestGameMenu* TestGameMenu::show() {
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!running) return nullptr;
    TestGameMenu* menu = TestGameMenu::create();
    if (!menu) return nullptr;
    YKModalDialog* dialog = YKModalDialog::create(menu, true);
    if (!dialog) return nullptr;
    running->addChild(dialog);
    dialog->show(2);
    return menu;
}

TestGameMenu* TestGameMenu::create() {
    TestGameMenu* menu = new TestGameMenu();
    if (menu->init()) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

bool TestGameMenu::init() {
    if (!QDLayer::init()) return false;
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // Four columns of 250 make a block 1000 wide, centred in the window; the 125 moves the first
    // item to the middle of its column. With a width of 1280 the columns stand at 265, 515, 765
    // and 1015.
    const float left = (win.width - 1000) / 2 + 125;
    const float top = win.height - (win.height - 180) / 2;

    eng::Label* title =
        eng::Label::createWithSystemFont("Test Menu", eng::MenuItemText::getFontName(), kTitleFontSize);
    if (title) {
        title->setPosition(eng::Vec2(win.width / 2, top + 100));
        addChild(title);
    }

    std::vector<eng::MenuItem*> items;
    float lastY = top;
    for (int i = 0; i <= 9; ++i) {
        const GameNumber n = GameNumber(i);
        eng::MenuItemText* item = eng::MenuItemText::create(
            Common::getGameName(n), [this, n](eng::Ref* sender) { onMenuItemClick(sender, n); });
        // Integer division gives the row and the remainder the column: entry 9 lands in row 2,
        // column 1, at top - 120. The last value also places Back 100 below the bottom row.
        lastY = top - float(i / 4) * 60;
        item->setPosition(eng::Vec2(left + float(i % 4) * 250, lastY));
        item->setName(Common::getGameName(n));
        items.push_back(item);
    }
    eng::MenuItemText* back =
        eng::MenuItemText::create("Back", [this](eng::Ref* sender) { onMenuItemBackClick(sender); });
    back->setPosition(eng::Vec2(win.width / 2, lastY - 100));
    back->setName("Back");
    items.push_back(back);

    _menu = eng::Menu::createWithArray(items);
    _menu->setPosition(eng::Vec2(0, 0));
    addChild(_menu);
    return true;
}

void TestGameMenu::onMenuItemClick(eng::Ref*, GameNumber n) {
    // A number without a loader is ignored and the menu stays open.
    if (PLoader::getLoader(n)) Loading::gotoScene(n, nullptr, false);
}

void TestGameMenu::onMenuItemBackClick(eng::Ref*) {
    for (eng::Node* n = getParent(); n; n = n->getParent())
        if (auto* dialog = dynamic_cast<YKModalDialog*>(n)) {
            dialog->close(-1);
            return;
        }
}
