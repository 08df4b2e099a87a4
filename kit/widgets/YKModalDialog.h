// YKModalDialog: one content node over a dimming mask, with show and close animations and the back key.
#pragma once

#include <functional>

#include "framework/node/QDBase.h"
#include "framework/widgets/QDLayer.h"

namespace eng {
class ColorLayer;
}
class YKToolbar;

enum YKModalDialogAnimationType {
    YKModalDialogAnimationTypePop = 1,
    YKModalDialogAnimationTypeEaseBack = 2,
};

class YKModalDialog : public QDLayer {
public:
    typedef std::function<void(YKModalDialog*)> DialogCallback;
    static constexpr int CONTENT_Z = 100;

    // Null when init fails.
    static YKModalDialog* create(QDBase* content, bool removeOnClose);

    virtual void doEventClosed();
    // The back key, and the outside click when asked for: presses the content's 3103 (else 3104), or closes.
    virtual void invokeOrClose();
    virtual void doCloseHide();
    virtual void doShowAnimation(int type);
    virtual void doCloseAnimation(int type);
    virtual void onDialogShown();
    virtual void doShowMaskLayer();
    virtual void doHideMaskLayer();
    virtual bool init(QDBase* content, bool removeOnClose);
    bool touchBegan(eng::Touch* touch, eng::Event* event) override;
    virtual void show(YKModalDialogAnimationType type) { show(int(type)); }
    virtual void show(int type);
    // -1: the type of the last show.
    virtual void close(int type);

    void onEnterTransitionDidFinish() override;

    bool isShowing() const { return isVisible(); }
    bool isShown() const { return isVisible() && shown; }
    bool isClosing() const { return closing; }
    eng::Node* getContentNode() const;
    QDBase* getContent() const { return content; }
    eng::ColorLayer* getMaskLayer() const { return mask; }
    YKToolbar* getBackKeyToolbar() const { return backKeyToolbar; }
    int getShowType() const { return showType; }

    void setOnDialogShown(const DialogCallback& fn) { onShown = fn; }
    void setOnDialogClose(const DialogCallback& fn) { onClose = fn; }
    void setOnClickOutside(const QDTouchCallback& fn) { setOnClick(fn); }
    void setClickOutsideClose(bool on);
    void setKeyEscapeClose(bool on);
    void setMaskOpacity(unsigned char opacity) { maskOpacity = opacity; }
    unsigned char getMaskOpacity() const { return maskOpacity; }
    void setMaskDuration(float seconds) { maskDuration = seconds; }
    float getMaskDuration() const { return maskDuration; }
    bool isRemoveOnClose() const { return removeOnClose; }

protected:
    YKModalDialog() = default;
    // Hidden again after a close: a later show may run.
    void onClosedHidden();

    QDBase* content = nullptr;
    eng::ColorLayer* mask = nullptr;
    unsigned char maskOpacity = 150;
    float maskDuration = 0.5f;
    bool removeOnClose = false;
    int showType = 0;
    bool shown = false;
    // Set by close, cleared when the dialog is hidden; the content's enabled state is not the closing state
    // (a content disabled at creation stays disabled while shown).
    bool closing = false;
    YKToolbar* backKeyToolbar = nullptr;
    DialogCallback onClose, onShown;
};
