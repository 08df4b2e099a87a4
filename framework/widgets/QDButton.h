// QDButton: the framework's push button: an image view with a title, a click sound and click, idle and jump
// animations, and the press style that squashes under the finger.
#pragma once

#include <string>

#include "engine/base/Types.h"
#include "framework/widgets/QDSpriteImageView.h"

namespace eng {
class Label;
}  // namespace eng

class QDButton : public QDSpriteImageView {
public:
    enum ClickAniType {
        ClickAniTypeNone = 0,
        ClickAniTypeScale = 1,
        ClickAniTypePress = 2,
    };
    enum NormalAniType {
        NormalAniTypeNone = 0,
        NormalAniTypeBounce = 1,
        NormalAniTypeBreath = 2,
        NormalAniTypeSquash = 3,
    };

    // Tags of the button's animations.
    static constexpr int TAG_CLICK_BOUNCE = 6387;
    static constexpr int TAG_NORMAL = 6388;
    static constexpr int TAG_JUMP = 6389;
    static constexpr int TAG_PRESS = 6390;
    static constexpr int TAG_RELEASE = 6391;

    // Defaults for buttons made afterwards.
    static std::string s_defaultClickSoundName;
    static ClickAniType s_defaultClickAniType;
    static NormalAniType s_defaultNormalAniType;
    static void setDefaultClickSoundName(const char* name);
    static void setDefaultClickAniType(ClickAniType type);
    static void setDefaultNormalAniType(NormalAniType type);

    // Premultiplied picture; null when the file cannot be loaded.
    static QDButton* create(const char* file);
    // Empty (the layout readers fill it).
    static QDButton* create();

    // ---- title ----
    // Makes a plain label when there is none; shown only for a non-empty text.
    void setTitle(const char* text);
    // Only when there is no label yet.
    void setTitle(const char* text, const char* fontFile, float size, const eng::Color3B& color);
    void setTitleSystemFont(const char* text, const char* fontName, float size, const eng::Color3B& color);
    void setTitleFont(const char* fontFile);
    void setTitleColor(const eng::Color3B& color);
    void setTitleFontSize(float size);
    eng::Label* getTitleControl() const { return titleControl; }

    // ---- sound and animations ----
    void setClickSoundName(const std::string& name) { clickSoundName = name; }
    const std::string& getClickSoundName() const { return clickSoundName; }
    void setClickAniType(ClickAniType type);
    virtual ClickAniType getClickAniType() const { return clickAniType; }
    void setNormalAniType(NormalAniType type);
    NormalAniType getNormalAniType() const { return normalAniType; }
    bool isPressing() const { return pressing; }

    void playNormalAni();
    // False, doing nothing, while a click bounce runs.
    bool playClickAniScale();
    void playJumpAni();

    // ---- touch ----
    void doEventClick(eng::Node* node, QDTouchEvent* event) override;
    bool doEventTouchAble(eng::Node* node, QDTouchEvent* event) override;
    bool doEventWillMoveTo(eng::Node* node, QDTouchEvent* event) override;
    void doEventTouchEnded(eng::Node* node, QDTouchEvent* event) override;

    // ---- stage ----
    void onEnterTransitionDidFinish() override;
    void onExit() override;

protected:
    QDButton();
    bool init() override;
    // The title label: a plain one when there is none.
    eng::Label* ensureTitle();
    void addTitle(eng::Label* label);
    void runPress();
    void runReleaseBounce(bool fromTouchEnd);
    // Stops the button's animations and puts back the saved scale.
    void stopButtonAnimations();

    std::string clickSoundName;
    eng::Label* titleControl = nullptr;  // child of the protected node
    ClickAniType clickAniType = ClickAniTypeNone;
    NormalAniType normalAniType = NormalAniTypeNone;
    bool pressing = false;
    bool titleFromFontFile = false;
    // The scale was saved at the end of an entry, so leaving mid-animation can put it back.
    bool scaleSavedOnStage = false;
};
