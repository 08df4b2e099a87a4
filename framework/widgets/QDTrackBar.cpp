// QDTrackBar: building the dots and moving the selected one.
#include "framework/widgets/QDTrackBar.h"

#include "framework/widgets/QDSprite.h"

// Shows a row of dots with one marked as selected. setSpriteFile and setCount both lead to
// rebuild, which recreates all the dots and drops the selection; setSelectIndex then moves the one
// selected sprite onto a dot and hides that dot. Nothing is built until both a count and a normal
// file are set, in either order.
QDTrackBar* QDTrackBar::create() {
    auto* t = new QDTrackBar();
    if (!t->init()) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool QDTrackBar::init() {
    if (!QDLayer::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    return true;
}

void QDTrackBar::setSpriteFile(const char* normal, const char* selected, float scale, float space) {
    normalFile = normal;
    selectedFile = selected;
    dotScale = scale;
    dotSpace = space;
    rebuild();
}

void QDTrackBar::rebuild() {
    removeAllChildrenWithCleanup(true);
    // The selected sprite was one of the removed children, so the pointer must not outlive them.
    selectedSprite = nullptr;
    // The new dots show no selection yet.
    selectedIndex = -1;
    if (count <= 0 || !normalFile) return;
    QDSprite* sel = QDSprite::create(selectedFile ? selectedFile : normalFile, true);
    if (!sel) return;
    sel->setScale(dotScale);
    sel->setAnchorPoint(eng::Vec2());
    sel->setVisible(false);
    addChild(sel, 1, -1);
    selectedSprite = sel;
    const eng::Rect box = sel->getBoundingBox();
    const float w = box.size.width;
    // Five dots 20 wide with a space of 10 give 5 * 20 + 4 * 10 = 140; the dots start at 0, 30,
    // 60, 90 and 120.
    setContentSize(eng::Size(w * count + (count - 1) * dotSpace, box.size.height));
    for (int i = 0; i < count; ++i) {
        QDSprite* dot = QDSprite::create(normalFile, true);
        if (!dot) continue;
        dot->setScale(dotScale);
        dot->setAnchorPoint(eng::Vec2());
        dot->setPosition(i * (w + dotSpace), 0);
        addChild(dot, 0, i);
    }
}

void QDTrackBar::setCount(int n) {
    if (n <= 0) return;
    count = n;
    rebuild();
    setSelectIndex(1);
}

void QDTrackBar::setSelectIndex(int index) {
    if (index < 0 || index >= count) return;
    // The dot hidden by the last selection comes back first, so choosing the same index again also
    // works.
    if (selectedIndex >= 0)
        if (eng::Node* old = getChildByTag(selectedIndex)) old->setVisible(true);
    eng::Node* dot = getChildByTag(index);
    if (selectedSprite && dot) {
        selectedSprite->setPosition(dot->getPosition());
        selectedSprite->setVisible(true);
        dot->setVisible(false);
    }
    selectedIndex = index;
}

QDBase* QDTrackBar::clone(bool, bool) {
    QDTrackBar* c = QDTrackBar::create();
    if (!c) return nullptr;
    // The dots are rebuilt from the files, so the touch settings always come along.
    QDBase::copyProperties(this, c, true);
    c->normalFile = normalFile;
    c->selectedFile = selectedFile;
    c->dotScale = dotScale;
    c->dotSpace = dotSpace;
    c->count = count;
    c->rebuild();
    // A source without a selection passes -1, which is ignored, so the clone has none either.
    c->setSelectIndex(selectedIndex);
    return c;
}
