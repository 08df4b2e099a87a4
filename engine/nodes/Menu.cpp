// Menu touch handling and text items.
#include "engine/nodes/Menu.h"

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Log.h"

namespace eng {

// Turns touches into item presses and callbacks. The listener made in Menu::initWithArray keeps
// the pressed item in _selected from touch-down to release: a press picks it through itemAt, a
// move switches it, a release fires its callback and a cancel drops it. Text items take their size
// from a label child, which is what the hit test measures, and grow while pressed.
void MenuItem::activate() {
    if (_enabled && _callback) _callback(this);
}
void MenuItem::selected() {
    _selected = true;
}
void MenuItem::unselected() {
    _selected = false;
}

// ---- text item ----

static std::string s_fontName = Label::DEFAULT_SYSTEM_FONT;
// Read once per item in create, so a change reaches only items made afterwards.
static float s_fontSize = 32;

void MenuItemText::setFontName(const std::string& name) {
    s_fontName = name;
}
const std::string& MenuItemText::getFontName() {
    return s_fontName;
}
void MenuItemText::setFontSize(float size) {
    s_fontSize = size;
}
float MenuItemText::getFontSize() {
    return s_fontSize;
}

MenuItemText* MenuItemText::create(const std::string& text, const Callback& cb) {
    auto* item = new MenuItemText();
    item->init();
    item->setAnchorPoint(Vec2(0.5f, 0.5f));
    item->_callback = cb;
    item->_label = Label::createWithSystemFont(text, s_fontName, s_fontSize);
    // With its anchor at the corner, the label covers exactly the item's content box, the area
    // itemAt tests.
    item->_label->setAnchorPoint(Vec2(0, 0));
    item->addChild(item->_label);
    item->setContentSize(item->_label->getContentSize());
    item->setCascadeColorEnabled(true);
    item->setCascadeOpacityEnabled(true);
    item->autorelease();
    return item;
}

void MenuItemText::setString(const std::string& text) {
    _label->setString(text);
    // The hit area must follow the new text.
    setContentSize(_label->getContentSize());
}

void MenuItemText::selected() {
    // A second call while pressed would store the enlarged scale: 1 becomes 1.2, then 1.44, and
    // unselected would return to 1.2.
    if (!_enabled || _selected) return;
    MenuItem::selected();
    _originalScale = getScale();
    setScale(_originalScale * 1.2f);
}

void MenuItemText::unselected() {
    if (!_selected) return;
    MenuItem::unselected();
    setScale(_originalScale);
}

// ---- menu ----

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new Menu();
    if (!m->initWithArray(items)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    Size win = Director::getInstance()->getWinSize();
    // The layer ignores its anchor, so this puts the menu's local origin at the window centre, and
    // an item at (0, 0) appears there.
    setPosition(win.width / 2, win.height / 2);
    for (MenuItem* i : items)
        if (i) addChild(i, 0, i->getTag());
    auto* l = TouchListener::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this](Touch* t, Event*) {
        // While an item is held, a second finger is refused.
        if (!_enabled || !isVisible() || _selected) return false;
        // isVisible tells only a node's own flag, so hidden ancestors are looked for here.
        for (Node* p = getParent(); p; p = p->getParent())
            if (!p->isVisible()) return false;
        _selected = itemAt(t->getLocation());
        if (!_selected) return false;
        _selected->selected();
        return true;
    };
    l->onTouchMoved = [this](Touch* t, Event*) {
        // Null once the finger leaves the items; sliding onto another item presses that one.
        MenuItem* now = itemAt(t->getLocation());
        if (now == _selected) return;
        if (_selected) _selected->unselected();
        _selected = now;
        if (_selected) _selected->selected();
    };
    l->onTouchEnded = [this](Touch*, Event*) {
        MenuItem* item = _selected;
        // Cleared before the callback runs, so the menu can take a new press from then on.
        _selected = nullptr;
        if (!item) return;
        item->retain();  // the callback may remove the menu
        item->unselected();
        item->activate();
        item->release();
    };
    l->onTouchCancelled = [this](Touch*, Event*) {
        if (_selected) _selected->unselected();
        _selected = nullptr;
    };
    getEventDispatcher()->addListenerWithSceneGraphPriority(l, this);
    return true;
}

void Menu::addChild(Node* child, int z, int tag) {
    if (!dynamic_cast<MenuItem*>(child)) {
        ENG_LOG("Menu: only menu items can be added");
        return;
    }
    Layer::addChild(child, z, tag);
}

MenuItem* Menu::itemAt(const Vec2& world) const {
    Vec2 local = convertToNodeSpace(world);
    // Backwards, so of overlapping items the one later in draw order wins.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

void Menu::alignItemsVertically(float padding) {
    // Starts one padding short because n items have n - 1 gaps. Two items 40 high with padding 5
    // give h = 85, with centres at 22.5 and -22.5.
    float h = -padding;
    for (Node* c : _children) h += c->getContentSize().height * c->getScaleY() + padding;
    float y = h / 2;
    for (Node* c : _children) {
        float ch = c->getContentSize().height * c->getScaleY();
        c->setPosition(0, y - ch / 2);
        y -= ch + padding;
    }
}

}  // namespace eng
