// MenuLayer: the two-level item drawer at the right edge (tabs, then a list of items dragged onto the scene).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/widgets/QDLayer.h"

namespace eng {
class ColorLayer;
}
class QDSprite;
class QDVScrollLayer;

// Implemented by the activity scene as a second base. isDealAsClickWhenList2ItemDragout has exactly the
// signature of the scene base's virtual, so one override answers both.
class MenuLayerDelegate {
public:
    virtual std::vector<std::string> getSpriteFilesInLevel1List() = 0;
    virtual std::vector<QDSprite*> getSpritesInLevel2List(int tabIndex);
    // x, y come in as the window centre; set them to the world point the copy should fly to.
    virtual bool isDealAsClickWhenList2ItemDragout(QDSprite* item, float* x, float* y);
    virtual ~MenuLayerDelegate() = default;
};

class MenuLayer : public QDLayer {
public:
    typedef std::function<void(eng::Node*, QDTouchEvent*)> ItemCallback;

    static constexpr float kPanelWidth = 140, kPanelHeight = 500, kTabHeight = 100;

    // Null without a delegate.
    static MenuLayer* createWithDelegate(MenuLayerDelegate* delegate, const ItemCallback& onItemChosen);
    virtual bool initWithDelegate(MenuLayerDelegate* delegate, const ItemCallback& onItemChosen);
    ~MenuLayer() override;

    void loadLevel1List();
    void showLevel1List(bool animated);
    void level1ListItemClicked(QDSprite* tab);
    void showLevel2List();
    void loadLevel2List(QDSprite* tab);

    bool list2ItemTouchAble(eng::Node* node, QDTouchEvent* event);
    bool list2ItemTouchWillMoveTo(eng::Node* node, QDTouchEvent* event);
    void list2ItemTouchEnded(eng::Node* node, QDTouchEvent* event);

    void onEnterTransitionDidFinish() override;
    void update(float dt) override;

    eng::ColorLayer* getPanel() const { return panel; }
    const std::vector<QDSprite*>& getTabs() const { return tabs; }
    QDVScrollLayer* getList() const { return list; }
    QDLayer* getListContent() const { return content; }
    QDSprite* getOpenTab() const { return openTab; }
    bool isReady() const { return ready; }
    // Drag copies on screen (following the finger or flying).
    int getCopyCount() const { return copies; }

protected:
    MenuLayer() = default;
    void closeLevel2List();
    void removeCopy(QDSprite* item, eng::Node* copy);

    MenuLayerDelegate* delegate = nullptr;
    eng::ColorLayer* panel = nullptr;
    std::vector<QDSprite*> tabs;
    float shadeDistance = 0;
    float clipTop = 0;
    float closeProgress = 0;
    ItemCallback onItemChosen;
    QDVScrollLayer* list = nullptr;
    QDSprite* openTab = nullptr;
    bool ready = true;
    QDLayer* content = nullptr;
    int copies = 0;
};
