// YKToolbar: a layer of buttons with one click callback, the music button and the back and menu keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/node/QDBase.h"
#include "framework/widgets/QDLayer.h"

class QDButton;
namespace eng {
class KeyListener;
enum class KeyCode : int;
}  // namespace eng

class YKToolbar : public QDLayer {
public:
    // Tags with a fixed meaning.
    static constexpr int TAG_MAIN = 3101;
    static constexpr int TAG_MUSIC = 3102;
    static constexpr int TAG_BACK_FIRST = 3103;
    static constexpr int TAG_BACK_SECOND = 3105;
    static constexpr int TAG_BACK_THIRD = 3104;
    // Keys within this many ms of the last accepted one (of any toolbar) are ignored.
    static constexpr int64_t KEY_DEBOUNCE_MS = 800;

    // Shared by every toolbar; the loading scene turns the back key off during a scene change.
    static bool s_backKeyEnabled;

    static YKToolbar* create(const QDTouchCallback& onClick);
    // No buttons, an empty click callback; the back key calls onBack. The caller adds it to a layer.
    static YKToolbar* createBackKey(const std::function<void()>& onBack);
    static void setBackKeyEnabled(bool enabled) { s_backKeyEnabled = enabled; }
    // Test hook: the shared key times forgotten (the next key is accepted).
    static void resetKeyTimes();

    virtual void onMenuButtonClick(eng::Node* node, QDTouchEvent* event);
    virtual bool init(const QDTouchCallback& onClick);

    QDButton* addButton(const char* file, float x, float y, int tag, float scale = 1,
                        const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                        int zOrder = 0, int touchPriority = 0);
    // The direct child with the tag when it is a button.
    QDButton* getButtonByTag(int tag);

    void musicButtonStatus();
    void resetMusicButtonStatus() { musicButtonStatus(); }
    void setMusicButtonFile(const char* playingImage, const char* mutedImage);
    void setOnBackKey(const std::function<void()>& fn) { onBackKey = fn; }
    void setInvisibleBackKey(bool on) { invisibleBackKey = on; }
    bool isInvisibleBackKey() const { return invisibleBackKey; }
    void setOnClick(const QDTouchCallback& fn) { onButtonClick = fn; }

    void onEnter() override;
    virtual void onKeyReleased(eng::KeyCode code, eng::Event* event);

protected:
    YKToolbar() = default;
    // The back key's button: 3103, else 3105, else 3104.
    QDButton* backKeyButton();

    QDTouchCallback onButtonClick;
    std::function<void()> onBackKey;
    std::string musicOnFile, musicOffFile;
    bool invisibleBackKey = false;
    eng::KeyListener* keyListener = nullptr;

    static bool s_backKeySeen, s_menuKeySeen;
    static int64_t s_lastBackKeyTime, s_lastMenuKeyTime;
};
