// YKPopupMenu: a toolbar whose main button flies a row and a column of further buttons out and back.
#pragma once

#include <vector>

#include "engine/base/Types.h"
#include "kit/widgets/YKToolbar.h"

// Holds the state of a fly-out menu on top of YKToolbar: the tags of the row and the column, which
// of them stay out when closed, and whether the menu is open. Set the main button before opening,
// as sizes and directions are taken from it, then add the others. A click on the main button
// arrives in onMenuButtonClick and leads through toggleMenu to openMenu or closeMenu.
class YKPopupMenu : public YKToolbar {
public:
    // Marks the fly-out and fly-back moves.
    static constexpr int TAG_MOVE_ACTION = 9681;

    static YKPopupMenu* create(const QDTouchCallback& onClick);
    bool init(const QDTouchCallback& onClick) override;
    void onMenuButtonClick(eng::Node* node, QDTouchEvent* event) override;
    void onEnter() override;

    QDButton* setMainButton(const char* file, float x, float y, int tag = TAG_MAIN, float scale = 1,
                            const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                            int zOrder = 0, int touchPriority = 0);
    void setMainButtonTag(int tag);
    int getMainButtonTag() const { return mainTag; }
    QDButton* addHorizontalButton(const char* file, int tag, float scale = 1,
                                  const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                                  int touchPriority = 0);
    QDButton* addVerticalButton(const char* file, int tag, float scale = 1,
                                const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                                int touchPriority = 0);
    QDButton* addFixedHorizontalButton(const char* file, int tag, float scale = 1,
                                       const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                                       int touchPriority = 0);
    QDButton* addFixedVerticalButton(const char* file, int tag, float scale = 1,
                                     const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                                     int touchPriority = 0);
    QDButton* setVerticalMoreGameButton(const char* file, int tag, float scale, const char* pressedSuffix,
                                        const char* pressedFile, int ignored, int touchPriority);
    // Takes tags, not buttons, and creates nothing; a tag without a button is skipped when the row
    // moves.
    void setHorizontalButtonTags(const std::vector<int>& tags);
    void setVerticalButtonTags(const std::vector<int>& tags);
    // Counts tags in the list, fixed buttons included, whether or not a button exists for each.
    int getHorizontalButtonCount() const { return int(horizontalTags.size()); }
    int getVerticalButtonCount() const { return int(verticalTags.size()); }
    bool isOpened() const { return opened; }
    int getButtonSpace() const { return buttonSpace; }
    // Moves nothing by itself; the new gap counts from the next opening or closing.
    void setButtonSpace(int space) { buttonSpace = space; }
    // When on, a touch in the menu's window-wide area closes an open menu with animation and
    // notifies.
    void setAutoCloseMenu(bool on) { autoClose = on; }
    bool isAutoCloseMenu() const { return autoClose; }

    void openMenu(bool notify);
    // immediate skips the animation; notify calls the click callback with the main button.
    void closeMenu(bool notify, bool immediate);
    void toggleMenu(bool notify);
    void removeItem(int tag);

protected:
    YKPopupMenu() { invisibleBackKey = true; }
    // Looked up afresh on each call, so it is null before the button is added and after its
    // removal; check it before use.
    QDButton* mainButton() { return getButtonByTag(mainTag); }
    eng::Vec2 horizontalStep();
    eng::Vec2 verticalStep();
    void openList(const std::vector<int>& tags, const eng::Vec2& step);
    void closeList(const std::vector<int>& tags, const std::vector<int>& fixed, const eng::Vec2& step,
                   bool immediate);
    void closeAllNow();
    void notifyMain();

    // The tag that decides which button the others gather round and which click toggles the menu.
    int mainTag = TAG_MAIN;
    // Scaled size of the main button. It is zero until setMainButton succeeds, and a step is then
    // just the gap.
    eng::Size mainSize;
    // Gap between neighbouring slots, added to the main button's width or height.
    int buttonSpace = 10;
    bool autoClose = false;
    // Flips when a move starts, not when it ends, so it is already true while the buttons are
    // still flying out.
    bool opened = false;
    // List order is slot order, counted outwards from the main button. A fixed button's tag
    // belongs in both the ordinary and the fixed list of its direction, because the fixed list
    // alone moves nothing.
    std::vector<int> horizontalTags, verticalTags, fixedHorizontalTags, fixedVerticalTags;
};
