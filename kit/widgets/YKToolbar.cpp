// YKToolbar: buttons, the music button, and the back and menu keys shared by every toolbar.
#include "kit/widgets/YKToolbar.h"

#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/platform/Clock.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"

namespace {
constexpr int kMenuKeyAction = 16;
const char* const kMusicOnDefault = "button/music_def_on.png";
const char* const kMusicOffDefault = "button/music_def_off.png";

// A key is accepted when it is the first, or more than the debounce after the last accepted one. The
// monotonic clock (as canClick): a wall clock set back cannot block the keys.
bool acceptKey(bool& seen, int64_t& last) {
    int64_t now = eng::Clock::nowMillis();
    if (seen && now - last <= YKToolbar::KEY_DEBOUNCE_MS) return false;
    seen = true;
    last = now;
    return true;
}
}  // namespace

bool YKToolbar::s_backKeyEnabled = true;
bool YKToolbar::s_backKeySeen = false;
bool YKToolbar::s_menuKeySeen = false;
int64_t YKToolbar::s_lastBackKeyTime = 0;
int64_t YKToolbar::s_lastMenuKeyTime = 0;

void YKToolbar::resetKeyTimes() {
    s_backKeySeen = s_menuKeySeen = false;
    s_lastBackKeyTime = s_lastMenuKeyTime = 0;
}

YKToolbar* YKToolbar::create(const QDTouchCallback& onClick) {
    auto* t = new YKToolbar();
    if (!t->init(onClick)) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}

YKToolbar* YKToolbar::createBackKey(const std::function<void()>& onBack) {
    YKToolbar* t = create(QDTouchCallback());
    if (t) t->setOnBackKey(onBack);
    return t;
}

bool YKToolbar::init(const QDTouchCallback& onClick) {
    if (!QDLayer::init()) return false;
    keyListener = eng::KeyListener::create();
    keyListener->onKeyReleased = [this](eng::KeyCode code, eng::Event* event) { onKeyReleased(code, event); };
    getEventDispatcher()->addListenerWithSceneGraphPriority(keyListener, this);
    onButtonClick = onClick;
    return true;
}

QDButton* YKToolbar::addButton(const char* file, float x, float y, int tag, float scale,
                               const char* pressedSuffix, const char* pressedFile, int zOrder,
                               int touchPriority) {
    QDButton* b = QDButton::create(file);
    if (!b) return nullptr;
    b->setPosition(x, y);
    b->setScale(scale);
    b->setTag(tag);
    b->setSelectedSpriteSuffix(pressedSuffix, pressedFile);
    b->setTouchSwallowsTouches(true);
    b->setTouchPriority(touchPriority);
    b->setOnClick([this](eng::Node* n, QDTouchEvent* e) { onMenuButtonClick(n, e); });
    addChild(b, zOrder);
    return b;
}

QDButton* YKToolbar::getButtonByTag(int tag) {
    return dynamic_cast<QDButton*>(getChildByTag(tag));
}

void YKToolbar::onMenuButtonClick(eng::Node* node, QDTouchEvent* event) {
    if (node && node->getTag() == TAG_MUSIC) {
        bool mute = !QDUtils::getIsBGMusicMute();
        QDUtils::setIsBGMusicMute(mute);
        // Effects follow the music whatever they were.
        QDUtils::setIsEffectMute(mute);
        musicButtonStatus();
    }
    if (onButtonClick) onButtonClick(node, event);
}

void YKToolbar::musicButtonStatus() {
    QDButton* b = getButtonByTag(TAG_MUSIC);
    if (!b) return;
    const std::string& on = musicOnFile.empty() ? std::string(kMusicOnDefault) : musicOnFile;
    const std::string& off = musicOffFile.empty() ? std::string(kMusicOffDefault) : musicOffFile;
    // A button made from the placeholder would keep the placeholder's size for ever (buttons keep their
    // first content size): its first real picture gives it its size.
    const bool placeholder = std::string(b->getSpriteFileName()) == QDSprite::PLACEHOLDER_FILE;
    const bool keep = b->isKeepContentSize();
    if (placeholder) b->keepContentSize(false);
    b->loadSpriteTexture((QDUtils::getIsBGMusicMute() ? off : on).c_str(), false, true);
    b->keepContentSize(keep);
}

void YKToolbar::setMusicButtonFile(const char* playingImage, const char* mutedImage) {
    musicOnFile = playingImage ? playingImage : "";
    musicOffFile = mutedImage ? mutedImage : "";
}

void YKToolbar::onEnter() {
    QDLayer::onEnter();
    musicButtonStatus();
}

QDButton* YKToolbar::backKeyButton() {
    for (int tag : {TAG_BACK_FIRST, TAG_BACK_SECOND, TAG_BACK_THIRD})
        if (QDButton* b = getButtonByTag(tag)) return b;
    return nullptr;
}

void YKToolbar::onKeyReleased(eng::KeyCode code, eng::Event*) {
    if (!QDUtils::isVisibleInParent(this)) return;
    if (code == eng::KeyCode::KEY_BACK) {
        QDButton* button = backKeyButton();
        if (!s_backKeyEnabled || (!button && !onBackKey)) return;
        if (!acceptKey(s_backKeySeen, s_lastBackKeyTime)) return;
        // Kept alive: the click or the callback may remove this toolbar.
        retain();
        if (button && button->isEnabled() && (invisibleBackKey || QDUtils::isVisibleInParent(button)))
            onMenuButtonClick(button, nullptr);
        if (onBackKey) {
            std::function<void()> fn = onBackKey;
            fn();
        }
        release();
    } else if (code == eng::KeyCode::KEY_MENU) {
        if (acceptKey(s_menuKeySeen, s_lastMenuKeyTime)) QDUtils::callaction_void(kMenuKeyAction, "");
    }
}
