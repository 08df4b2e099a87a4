// YKSnapshotLayer: the photo layer (a picture just taken in a frame, a camera flash, a row of buttons and a
// close button); YKSnapshotLayerJson: a photo dialog built from a layout.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "framework/node/QDBase.h"
#include "framework/widgets/QDLayer.h"
#include "kit/widgets/YKModalDialog.h"

class QDButton;
class QDLayerJson;
class QDSprite;
namespace eng {
class Sprite;
class Texture2D;
}  // namespace eng

class YKSnapshotLayer : public QDLayer {
public:
    static constexpr int TAG_CLOSE = 3104;
    static constexpr int FLASH_Z = 10010;

    static YKSnapshotLayer* create(const QDTouchCallback& onButtonClick);

    QDButton* addButton(const char* file, int tag, float scale = 1, float x = 0, float y = 0,
                        const char* pressedSuffix = nullptr, const char* pressedFile = nullptr,
                        int touchPriority = 0);
    // The visible area when rect is zero-sized.
    void snapShow(eng::Node* node, const eng::Rect& rect, bool playEffect, bool devicePixels);
    void snapShow(eng::Node* node, bool playEffect, bool devicePixels);
    void snapShow(const char* file, bool playEffect);
    // False (a log line, the layer left as it was) for a null or empty texture.
    bool show(eng::Texture2D* texture, bool playEffect);
    void hide(bool notify);
    void onButtonClick(eng::Node* node, QDTouchEvent* event);
    void setControlVisibleEnabled(bool on);

    void setOnButtonClick(const QDTouchCallback& fn) { onClick = fn; }
    void setScaleToHeight(float s) { scaleToHeight = s; }
    void setScaleToWidth(float s) { scaleToWidth = s; }
    float getScaleToHeight() const { return scaleToHeight; }
    float getScaleToWidth() const { return scaleToWidth; }
    eng::Sprite* getSnapshotSprite() const { return picture; }
    eng::Sprite* getFrameSprite() const { return frame; }
    eng::Sprite* getFlashSprite() const { return flash; }
    QDButton* getCloseButton() const { return closeButton; }
    const std::vector<QDButton*>& getRowButtons() const { return rowButtons; }

    void onEnter() override;

protected:
    YKSnapshotLayer() = default;
    bool init(const QDTouchCallback& onButtonClick);
    void playFlash();

    QDTouchCallback onClick;
    eng::Sprite* frame = nullptr;
    eng::Sprite* picture = nullptr;
    eng::Sprite* flash = nullptr;
    QDButton* closeButton = nullptr;
    std::vector<QDButton*> rowButtons;  // children
    float scaleToWidth = 1, scaleToHeight = 1;
    bool firstEntry = true;
};

class YKSnapshotLayerJson : public YKModalDialog {
public:
    // Shown with type 2 in parent (the running scene when null) at z; null when the layout or the texture
    // cannot be used.
    static YKSnapshotLayerJson* snapShow(const char* layoutFile, eng::Texture2D* texture, eng::Node* parent,
                                         int z);
    static YKSnapshotLayerJson* snapShow(const char* layoutFile, const char* imageFile);

    virtual bool init(const char* layoutFile, eng::Texture2D* texture);

    void doShowAnimation(int type) override;
    void doShowMaskLayer() override {}
    void doHideMaskLayer() override;
    void doCloseHide() override {}
    void doCloseAnimation(int type) override;
    void doEventClosed() override;

    void setOnButtonClick(const QDTouchCallback& fn);
    void setButtonLabelString(const char* labelKey, const char* text);
    QDLayerJson* getLayerJson() const { return layout; }
    QDSprite* getPictureSprite() const { return pictureSprite; }

protected:
    YKSnapshotLayerJson() = default;
    using YKModalDialog::init;
    // fn after the named animation's duration, on the dialog's own clock.
    void afterAnimation(const char* name, const std::function<void()>& fn);

    QDLayerJson* layout = nullptr;
    QDSprite* pictureSprite = nullptr;
    QDTouchCallback onButtonClickFn;
};
