// QDScrollLayer: building the strip, pages, touches, the settle and fling after a release, editing.
#include "framework/widgets/QDScrollLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "framework/widgets/QDSprite.h"
#include "framework/widgets/QDTrackBar.h"

using eng::Node;
using eng::Rect;
using eng::Vec2;

namespace {

// Tag of a layout layer's background colour layer and image in its protected node.
constexpr int kBackgroundTag = 32020;

// Starts fast and slows into the target. Used for page turns, flings and the return to a bound.
eng::ActionInterval* easeOutMove(float duration, const Vec2& to) {
    return eng::EaseSineOut::create(eng::MoveTo::create(duration, to));
}

}  // namespace

// Numbers the keys of the delayed steps in removeItem and insertItem, so that overlapping edits
// each keep their own pending callback.
int QDScrollLayer::s_scheduleNo = 0;

// ---------------------------------------------------------------- items

QDScrollItem* QDScrollItem::create(QDBase* content, float width, float height) {
    // The item is handed out autoreleased, so whoever stores it must retain it, as both builders
    // and insertItem do.
    auto* item = new QDScrollItem();
    item->content = content;
    item->width = width;
    item->height = height;
    item->autorelease();
    return item;
}

std::vector<QDScrollItem*> QDScrollItem::create(const std::vector<std::string>& files, float x, float y,
                                                float scale) {
    std::vector<QDScrollItem*> out;
    for (size_t i = 0; i < files.size(); ++i) {
        QDSprite* s = QDSprite::create(files[i].c_str(), true);
        // A file that gives no sprite is skipped, so the result may be shorter than the list. The
        // tag still holds the index in files until initWithItems replaces it with the item's
        // index.
        if (!s) continue;
        s->setTag(static_cast<int>(i));
        s->setPosition(x, y);
        s->setScale(scale);
        // The content size ignores the node's scale, so the item size is multiplied by it: a
        // sprite 200 wide at scale 0.5 takes 100 of the strip.
        const eng::Size size = s->getContentSize();
        out.push_back(create(s, size.width * scale, size.height * scale));
    }
    return out;
}

// ---------------------------------------------------------------- life

QDScrollLayer::QDScrollLayer() {
    setMoveAble(true);
    setRelativeMove(false);
    setClickAble(false);
    setMoveEffect(false);
    setTouchSwallowsTouches(true);
}

QDScrollLayer::~QDScrollLayer() {
    releaseItems();
}

void QDScrollLayer::releaseItems() {
    // Gives back the one retain that each entry of items carries. Whoever adds to items must have
    // retained the entry first.
    for (QDScrollItem* i : items) i->release();
    items.clear();
}

QDHScrollLayer::QDHScrollLayer() {
    // Leaves the drag one free axis. resumeScroll later turns back on just the axis of the strip.
    setVerticalMove(false);
}
QDVScrollLayer::QDVScrollLayer() {
    setHorizontalMove(false);
}

QDHScrollLayer* QDHScrollLayer::create() {
    auto* l = new QDHScrollLayer();
    if (!l->init()) {
        // Nothing else holds the layer yet, so this release frees it when init fails, and the
        // caller gets null.
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

QDVScrollLayer* QDVScrollLayer::create() {
    auto* l = new QDVScrollLayer();
    if (!l->init()) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

// ---------------------------------------------------------------- axis helpers

float QDScrollLayer::itemLength(const QDScrollItem* item) const {
    // In the layer's own units, before its scale. Callers that compare it with the window multiply
    // by axisScale().
    return isHScrollbox() ? item->getWidth() : item->getHeight();
}

float QDScrollLayer::extent() const {
    return isHScrollbox() ? scrollRect.size.width : scrollRect.size.height;
}

float QDScrollLayer::axisScale() const {
    return isHScrollbox() ? getScaleX() : getScaleY();
}

float QDScrollLayer::axisPosition() const {
    // A horizontal strip advances as x falls and a vertical one as y grows. This is why the signs
    // differ between the two kinds in the page and bound calculations.
    return isHScrollbox() ? getPositionX() : getPositionY();
}

Vec2 QDScrollLayer::withAxis(float value) const {
    return isHScrollbox() ? Vec2(value, getPositionY()) : Vec2(getPositionX(), value);
}

void QDScrollLayer::setContentLength(float length) {
    if (isHScrollbox())
        contentWidth = length;
    else
        contentHeight = length;
}

void QDScrollLayer::countPages() {
    const float e = extent();
    // No window (or no content): no pages, so nothing is ever shown or loaded by page.
    if (e <= 0) {
        pageCount = 0;
        return;
    }
    // A remainder of up to a twentieth of a window gets no page of its own: with a window of 300,
    // a length of 912 (ratio 3.04) gives 3 pages, and 1000 (ratio 3.33) gives 4.
    const float ratio = contentLength() / e;
    const float n = std::floor(ratio);
    pageCount = ratio - n > 0.05f ? n + 1 : n;
}

// ---------------------------------------------------------------- building

bool QDScrollLayer::initWithItems(const std::vector<QDScrollItem*>& newItems, const Rect& rect,
                                  const Rect* touch, bool lazyLoad, uint8_t effectOpacity,
                                  const eng::Color3B& effectColor, bool clickAble, bool itemTouchRect,
                                  bool clip, float space, float startOffset) {
    // Rebuilds the strip from scratch: the old items and all children go, then the new nodes are
    // laid end to end from the window's leading edge. An empty list leaves a strip with no pages
    // and still returns true.
    builtFromSubNodes = false;
    scrollRect = rect;
    touchRect = touch ? *touch : rect;
    lazyLoading = lazyLoad;
    selectedItem = -1;
    preSelectedItem = -2;
    setCustomizeTouchRect(touchRect, false);
    spacing = std::max(0.0f, space);
    // Retained before releaseItems() below, so an item that is in both the old and the new list
    // survives the change.
    for (QDScrollItem* i : newItems) i->retain();
    // The nodes may be children already: held across the removal below.
    std::vector<Node*> nodes;
    for (QDScrollItem* i : newItems)
        if (Node* n = i->getContentNode()) {
            n->retain();
            nodes.push_back(n);
        }
    releaseItems();
    items = newItems;
    removeAllChildrenWithCleanup(true);
    // The background was a child too and went with the removal above, so the pointer must not be
    // kept.
    background = nullptr;
    contentWidth = contentHeight = 0;
    pageCount = 0;
    currentPage = previousPage = 0;
    firstPageShown = false;
    if (!items.empty()) {
        if (clip) setClipArea(scrollRect, true);
        const bool h = isHScrollbox();
        // An item may outlive the layer (removed from it and kept): its click reaches the layer weakly.
        auto self = std::make_shared<QDWeakNode>(this);
        // The leading edge of the next item. It runs right from the window's left edge, or down
        // from its top edge, since y grows upwards.
        float cursor = h ? scrollRect.origin.x + startOffset : scrollRect.getMaxY() - startOffset;
        for (size_t idx = 0; idx < items.size(); ++idx) {
            QDScrollItem* item = items[idx];
            QDBase* base = item->getContentBase();
            Node* node = item->getContentNode();
            // An item without a node takes no room here but keeps its place in items, so the tags
            // below still equal the indices.
            if (!node) continue;
            const Vec2 anchor = node->getAnchorPoint();
            float offset;
            if (h) {
                const float w = item->getWidth();
                // With spacing, the anchor moves to the leading edge and the node sits right on
                // the cursor. Without it the anchor is kept and the position shifted: width 100,
                // anchor 0.5 and cursor 40 give x = 90, which covers 40 to 140.
                if (spacing > 0) {
                    node->setAnchorPoint(Vec2(0, anchor.y));
                    offset = 0;
                } else {
                    offset = w * anchor.x;
                }
                node->setPositionX(cursor + offset);
                cursor += w + spacing;
                // Spacing is counted after the last item as well: three items of 100 with spacing
                // 10 give 330. refreshScrollContent() sums in the same way.
                contentWidth += w + spacing;
            } else {
                const float ht = item->getHeight();
                if (spacing > 0) {
                    node->setAnchorPoint(Vec2(anchor.x, 1));
                    offset = 0;
                } else {
                    // Measured down from the top edge: height 80, anchor 0.5 and cursor 400 give y
                    // = 360, so the item covers 320 to 400.
                    offset = ht * (1 - anchor.y);
                }
                node->setPositionY(cursor - offset);
                cursor -= ht + spacing;
                contentHeight += ht + spacing;
            }
            // The tag is the item's index in items. onItemClick and the removeItem overload that
            // takes a node read it back, so edits must keep it in step.
            node->setTag(static_cast<int>(idx));
            base->saveCurrentProperties();
            // The item leaves the touch for the layer as well, so a drag can begin on top of an
            // item.
            base->setTouchSwallowsTouches(false);
            // Items get a value one below the layer's, for example -6 under a layer at -5. With 0
            // on the layer, their own priority stays as it is.
            if (getTouchPriority() != 0) base->setTouchPriority(getTouchPriority() - 1);
            base->setClickAble(clickAble || selectOnClick);
            // Full opacity together with white would change nothing on a press, so this pair is
            // taken to mean no press effect.
            if (effectOpacity == 255 && effectColor == eng::Color3B::WHITE) {
                base->noClickMoveEffect();
            } else {
                base->setEffectOpacity(effectOpacity);
                base->setEffectColor(effectColor);
            }
            if (itemSelectedSuffix) base->setSelectedSpriteSuffix(itemSelectedSuffix, itemSelectedFile);
            if (itemTouchRect && dynamic_cast<QDSprite*>(node)) {
                const Vec2 p = node->getPosition();
                base->setCustomizeTouchRect(
                    h ? Rect(-offset, touchRect.origin.y - p.y, item->getWidth(), touchRect.size.height)
                      : Rect(touchRect.origin.x - p.x, -offset, touchRect.size.width, item->getHeight()),
                    true);
            }
            if (clickAble)
                base->setOnClick([self](Node* n, QDTouchEvent* e) {
                    if (auto* layer = dynamic_cast<QDScrollLayer*>(self->get())) layer->onItemClick(n, e);
                });
            addChild(node);
        }
        if (h)
            contentHeight = scrollRect.size.height;
        else
            contentWidth = scrollRect.size.width;
        // The sums above are in the layer's units while the window is not scaled, so they are
        // converted before countPages() divides one by the other: 600 at scale 0.5 counts as 300.
        contentWidth *= getScaleX();
        contentHeight *= getScaleY();
        countPages();
    }
    // Balances the retains taken before the removal. The nodes laid out above are now held as
    // children.
    for (Node* n : nodes) n->release();
    return true;
}

bool QDScrollLayer::initWithSubNodes(bool clip) {
    // Makes items out of the children already in the layer, leaving them where they stand. The
    // window is the layer's own bounding box, and each item's length is worked out from the gaps
    // to its neighbours.
    builtFromSubNodes = true;
    scrollRect = getBoundingBox();
    if (clip) setClipArea(scrollRect, true);
    touchRect = scrollRect;
    setCustomizeTouchRect(touchRect, false);
    selectedItem = -1;
    preSelectedItem = -2;
    releaseItems();

    const bool h = isHScrollbox();
    // A copy, so sorting by place does not disturb the order of the children themselves.
    std::vector<Node*> sorted = getChildren();
    if (h) {
        std::stable_sort(sorted.begin(), sorted.end(), compareNodeByPositionX);
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), compareNodeByPositionY);
        // The spans below start from size.height and go down, so the topmost child has to come
        // first.
        std::reverse(sorted.begin(), sorted.end());
    }
    const eng::Size size = getContentSize();
    bool hasPrev = false;
    Rect prev;
    float edge = 0;  // largest maxX (horizontal) or smallest minY (vertical) of the items
    for (size_t k = 0; k < sorted.size(); ++k) {
        QDBase* base = QDBase::convertToQDBase(sorted[k]);
        if (!base) continue;
        base->setTouchSwallowsTouches(false);
        if (getTouchPriority() != 0) base->setTouchPriority(getTouchPriority() - 1);
        const Rect b = sorted[k]->getBoundingBox();
        const bool hasNext = k + 1 < sorted.size();
        const Rect n = hasNext ? sorted[k + 1]->getBoundingBox() : Rect();
        float w, ht;
        if (h) {
            // Each gap is split halfway between its two neighbours, and the first item also takes
            // the space before it. Children at 0 to 100 and 120 to 220 give the spans 0 to 110 and
            // 110 to 220.
            const float start = hasPrev ? prev.getMaxX() + (b.getMinX() - prev.getMaxX()) / 2 : 0;
            const float end = hasNext ? b.getMaxX() + (n.getMinX() - b.getMaxX()) / 2 : b.getMaxX();
            w = end - start;
            ht = size.height;
            edge = items.empty() ? b.getMaxX() : std::max(edge, b.getMaxX());
        } else {
            // The same split from the top down: in a height of 400, a first child at 300 to 380
            // with the next at 200 to 280 spans 400 to 290, a length of 110.
            const float start = hasPrev ? prev.getMinY() - (prev.getMinY() - b.getMaxY()) / 2 : size.height;
            const float end = hasNext ? b.getMinY() - (b.getMinY() - n.getMaxY()) / 2 : b.getMinY();
            ht = start - end;
            w = size.width;
            // The first item sets the edge outright. Starting the minimum from 0 would hide that
            // all items lie above 0.
            edge = items.empty() ? b.getMinY() : std::min(edge, b.getMinY());
        }
        // Counts items and not children: a child that is no QDBase was skipped and must not leave
        // a hole in the tags.
        sorted[k]->setTag(static_cast<int>(items.size()));
        QDScrollItem* item = QDScrollItem::create(base, w, ht);
        item->retain();
        items.push_back(item);
        prev = b;
        hasPrev = true;
    }
    if (h) {
        contentWidth = edge * getScaleX();
        contentHeight = scrollRect.size.height;
    } else {
        contentWidth = scrollRect.size.width;
        // Children below the layer's origin make edge negative, which lengthens the content: a
        // window of 400 and an edge of -200 at scale 1 give 600.
        contentHeight = scrollRect.size.height - edge * getScaleY();
    }
    // The present position becomes the start of the strip. Pages and bounds are measured from it,
    // so the layer should be at rest in its first place when this runs.
    firstPosition = getPosition();
    countPages();
    currentPage = previousPage = 0;
    firstPageShown = false;
    return true;
}

// ---------------------------------------------------------------- pages

void QDScrollLayer::getPageItems(int page, int& first, int& last, float& position) {
    // Finds the items of a page by running two sums: a includes the spacing, b leaves out the
    // spacing altogether. With a window of 300 and six items of 100 without spacing, page 1 gives
    // first 3, last 5 and, from a start at 0, position 300.
    const float e = extent();
    const float scale = axisScale();
    // One unit short of the true end, so a rounding loss in the sum does not pull in an item of
    // the next page.
    const float pageEnd = e * (page + 1) - 1;
    first = -1;
    last = -1;
    float a = 0, b = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const float len = itemLength(items[i]);
        a += (len + spacing) * scale;
        b += len * scale;
        // The first item with more than half its length past the start of the page. If there is
        // none, position is left untouched, so callers must give it a value beforehand.
        if (first < 0 && b - e * page > len * scale / 2) {
            first = static_cast<int>(i);
            const float before = a - (len + spacing) * scale;
            position = isHScrollbox() ? before - firstPosition.x : before + firstPosition.y;
        }
        if (a >= pageEnd) {
            last = static_cast<int>(i);
            break;
        }
    }
    // The content ended before the page did, so the page runs to the last item. An empty list
    // gives -1.
    if (last < 0) last = getItemCount() - 1;
}

void QDScrollLayer::showPage(float page, bool loadAsync, bool animated) {
    // No pages (no items, or a window of no extent): nothing to show.
    if (pageCount <= 0 || extent() <= 0) return;
    // Out of range, a strip that scrolls by touch stops at the nearer end, while one that does not
    // wraps round: with 4 pages, page 4 becomes 3 or 0, and page -1 becomes 0 or 3.
    if (page < 0)
        page = touchScrolling ? 0 : pageCount - 1;
    else if (page >= pageCount)
        page = touchScrolling ? pageCount - 1 : 0;
    currentPage = page;
    int first = -1, last = -1;
    // The current place, in the sign that target below undoes, so the layer stays where it is if
    // getPageItems finds no first item.
    float position = isHScrollbox() ? -axisPosition() : axisPosition();
    getPageItems(static_cast<int>(page), first, last, position);
    if (lazyLoading) lazyLoadPage(page, loadAsync);
    const Vec2 target = withAxis(isHScrollbox() ? -position : position);
    // An animated turn reports the stop when the move is over, after onPageChange below. A jump
    // reports it at once, before onPageChange.
    if (touchScrolling && animated) {
        runScroll(eng::Sequence::createWithTwoActions(easeOutMove(0.3f, target), stoppedCall()));
    } else {
        setPosition(target);
        doEventScrollStoped(this);
    }
    // Showing the same page again tells neither the track bar nor the listener. The same holds for
    // page 0 right after a build, since both page numbers start at 0.
    if (page != previousPage) {
        if (trackBar) trackBar->setSelectIndex(static_cast<int>(page));
        if (onPageChange) onPageChange(this, static_cast<int>(page), static_cast<int>(previousPage));
        previousPage = page;
    }
    // A page shown by hand before the layer enters the stage also counts, and onEnter then leaves
    // it alone.
    firstPageShown = true;
}

void QDScrollLayer::loadFirstPageOnce(bool loadAsync, bool animated) {
    if (!firstPageShown) showPage(currentPage, loadAsync, animated);
}

void QDScrollLayer::showLast(bool loadAsync, bool animated) {
    if (paging) {
        showPage(pageCount - 1, loadAsync, animated);
        return;
    }
    // Without paging this is a jump to the far bound, and both arguments go unused. The settle
    // call after it loads lazy items around the new place and reports the stop if touch scrolling
    // is on.
    setPosition(withAxis(isHScrollbox() ? getMinPosition() : getMaxPosition()));
    updateScrollPosition(0, 0);
}

void QDScrollLayer::showPageAndHideOther(float page) {
    showPage(page, lazyLoading, false);
    if (pageCount <= 0 || extent() <= 0) return;
    int first = -1, last = -1;
    float position = 0;
    // Uses currentPage and not the argument, because showPage may have clamped or wrapped it.
    // Neighbours that lazy loading has just made visible are hidden again below.
    getPageItems(static_cast<int>(currentPage), first, last, position);
    for (int i = 0; i < getItemCount(); ++i)
        if (i < first || i > last)
            if (Node* n = items[static_cast<size_t>(i)]->getContentNode()) n->setVisible(false);
}

void QDScrollLayer::lazyLoadPage(float page, bool async) {
    if (pageCount <= 0 || extent() <= 0) return;
    const int p = static_cast<int>(page);
    int first = -1, last = -1, f2 = -1, l2 = -1;
    float position = 0;
    // The range runs from the first item of the previous page to the last item of the next one; f2
    // and l2 are discarded. With three items to a page, page 2 covers items 3 to 11, so a drag
    // finds its neighbours ready.
    getPageItems(p > 0 ? p - 1 : p, first, f2, position);
    getPageItems(p < pageCount - 1 ? p + 1 : p, l2, last, position);
    for (int i = 0; i < getItemCount(); ++i) {
        QDBase* base = items[static_cast<size_t>(i)]->getContentBase();
        if (!base) continue;
        if (first >= 0 && i >= first && i <= last) {
            base->loadSpriteTexture(async);
            base->nodeInstance()->setVisible(true);
        } else {
            // Items out of range are hidden here, but their textures are not dropped.
            base->nodeInstance()->setVisible(false);
        }
    }
}

float QDScrollLayer::getPageFromPosition(float p) {
    const float e = isHScrollbox() ? scrollRect.size.width : scrollRect.size.height;
    if (e <= 0 || pageCount <= 0) return 0;
    // The result may be a fraction: from a start at 0 with a window of 300, x = -450 gives 1.5.
    // Callers that need a whole page cut it down.
    float page = isHScrollbox() ? (firstPosition.x - p) / e : (p - firstPosition.y) / e;
    // Past either end (the rubber band): the nearest page.
    if (page >= pageCount) page = pageCount - 1;
    if (page < 0) page = 0;
    return page;
}

float QDScrollLayer::getCurrentPage() {
    // With paging this is the page last shown, even while the move to it still runs. Without it
    // the page follows the layer's position.
    return paging ? currentPage : getPageFromPosition(axisPosition());
}

int QDScrollLayer::getCurrentPageFirstItem() {
    int first = -1, last = -1;
    float position = 0;
    getPageItems(static_cast<int>(getCurrentPage()), first, last, position);
    return first;
}

void QDScrollLayer::setSelectedItem(int index) {
    const int count = getItemCount();
    // The old index is checked against the count because items may have been removed since.
    // Clearing it before the new one is set lets the same index be chosen again, and -1 just
    // clears the selection.
    if (selectedItem >= 0 && selectedItem < count)
        if (QDBase* b = items[static_cast<size_t>(selectedItem)]->getContentBase()) b->setIsSelected(false);
    preSelectedItem = selectedItem;
    selectedItem = index;
    if (index >= 0 && index < count)
        if (QDBase* b = items[static_cast<size_t>(index)]->getContentBase()) b->setIsSelected(true);
}

// ---------------------------------------------------------------- bounds and window

float QDScrollLayer::getMinPosition() const {
    // Start 0, content 900 and window 300 give -600. Content shorter than the window would give a
    // value above the start, and the min() then keeps the strip at its start.
    if (isHScrollbox())
        return std::min(firstPosition.x, firstPosition.x - (contentWidth - scrollRect.size.width)) -
               lastSpace;
    // A vertical strip starts at its lowest position, so the space before the first item widens
    // this bound, and the space after the last one widens the maximum.
    return firstPosition.y - firstSpace;
}

float QDScrollLayer::getMaxPosition() const {
    if (isHScrollbox()) return firstPosition.x + firstSpace;
    return std::max(firstPosition.y, firstPosition.y + (contentHeight - scrollRect.size.height)) + lastSpace;
}

Vec2 QDScrollLayer::getLastPagePosition() const {
    return isHScrollbox() ? Vec2(getMinPosition(), getPositionY()) : Vec2(getPositionX(), getMaxPosition());
}

float QDHScrollLayer::getItemScrollPosition(int index) {
    float sum = 0;
    for (int i = 0; i <= index && i < getItemCount(); ++i)
        sum += (items[static_cast<size_t>(i)]->getWidth() + spacing) * getScaleX();
    return -std::max(getMinPosition(), sum);
}

float QDVScrollLayer::getItemScrollPosition(int index) {
    float sum = 0;
    for (int i = 0; i <= index && i < getItemCount(); ++i)
        sum += (items[static_cast<size_t>(i)]->getHeight() + spacing) * getScaleY();
    return std::min(getMaxPosition(), sum);
}

void QDScrollLayer::setScrollRect(const Rect& rect) {
    // Sets one rectangle for both uses, which replaces a separate touch rectangle given to
    // initWithItems.
    scrollRect = touchRect = rect;
    setClipArea(rect, isClipAreaEnabled());
    setCustomizeTouchRect(touchRect, false);
    updateScrollPosition(0, 0);
}

void QDScrollLayer::resetScrollRectWithBoundingBox() {
    // Must come first: setScrollRect settles the layer at once, against bounds measured from
    // firstPosition.
    firstPosition = getPosition();
    setScrollRect(getBoundingBox());
}

void QDScrollLayer::setScrollFirstLastSpace(float first, float last) {
    firstSpace = first;
    lastSpace = last;
    updateScrollPosition(0, 0);
}

void QDScrollLayer::setScrollContentLength(float length) {
    // The given length must already include the layer's scale. The bounds follow at once because
    // they are computed on each call. The next rebuild or refreshScrollContent() replaces the
    // value.
    setContentLength(length);
}

void QDScrollLayer::refreshScrollContent() {
    float sum = 0;
    for (QDScrollItem* i : items) sum += (itemLength(i) + spacing) * axisScale();
    setContentLength(sum);
    // A paused strip gets its new length but is not moved.
    if (!paused) updateScrollPosition(0, 0);
}

// ---------------------------------------------------------------- control

void QDScrollLayer::pauseScroll() {
    // A resume still pending would undo this pause.
    unschedule("resumeScroll");
    paused = true;
    setHorizontalMove(false);
    setVerticalMove(false);
    setEnabled(false, false);
}

void QDScrollLayer::resumeScroll() {
    // The layer stays paused for another tenth of a second. The key lets a pauseScroll() in that
    // time cancel the resume.
    scheduleOnce(
        [this](float) {
            paused = false;
            if (isHScrollbox())
                setHorizontalMove(true);
            else
                setVerticalMove(true);
            setEnabled(true, false);
        },
        0.1f, "resumeScroll");
}

void QDScrollLayer::setLimitScroll(bool on, float afterMax, float beforeMin) {
    limited = on;
    if (!on) {
        setMoveAbleRect(Rect());
        return;
    }
    // With bounds of -600 and 0 and 20 spare at both ends, x may run from -620 to 20. The
    // rectangle is worked out once, so call this again after the content or the window changes.
    const float lo = getMinPosition() - beforeMin, hi = getMaxPosition() + afterMax;
    setMoveAbleRect(isHScrollbox() ? Rect(lo, -10000, hi - lo, 20000) : Rect(-10000, lo, 20000, hi - lo));
}

void QDScrollLayer::setIsPageScrollAni(bool on) {
    // When off, showPage still works but jumps, and updateScrollPosition does nothing.
    touchScrolling = on;
    setMoveAble(on);
}

eng::FiniteTimeAction* QDScrollLayer::stoppedCall() {
    return eng::CallFunc::create([this]() { doEventScrollStoped(this); });
}

void QDScrollLayer::runScroll(eng::Action* action) {
    // The tag keeps a single scroll running and lets a touch stop it without disturbing the
    // layer's other actions. A scroll stopped in this way does not reach its stoppedCall().
    stopActionByTag(QD_SCROLL_ACTION_TAG);
    action->setTag(QD_SCROLL_ACTION_TAG);
    runAction(action);
}

// Decides where the strip comes to rest after a release. Called with 0 and 0 it just settles: the
// current page is shown again, or a strip out of bounds is brought back.
void QDScrollLayer::updateScrollPosition(float distance, int64_t elapsedMs) {
    if (!touchScrolling) return;
    const bool h = isHScrollbox();
    if (paging) {
        // A drag of more than 100 turns the page. Moving left on a horizontal strip, or up on a
        // vertical one, leads to the next page; anything shorter slides back to the current one.
        if (distance < -100)
            h ? showNextPage() : showPrevPage();
        else if (distance > 100)
            h ? showPrevPage() : showNextPage();
        else
            showCurrPage(true);
        return;
    }
    const float lo = getMinPosition(), hi = getMaxPosition();
    const float p = axisPosition();
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const float w = h ? win.width : win.height;
    float target = p;
    eng::Action* move = nullptr;
    // A fling is a drag of more than 30 that took under 300 ms. The lower limit of 1 also keeps
    // the division below from meeting zero.
    if (elapsedMs >= 1 && elapsedMs <= 299 && std::fabs(distance) > 30) {
        // Whole division makes quick drags carry further: 50 ms gives 4, so a drag of -80 adds
        // -320, while 120 ms gives 1. From 201 ms on it is 0 and adds nothing.
        const int factor = static_cast<int>(200 / elapsedMs);
        target = std::min(std::max(p + factor * distance, lo - w), hi + w);
        if (target >= lo && target <= hi) {
            move = eng::Sequence::createWithTwoActions(easeOutMove(0.3f, withAxis(target)), stoppedCall());
        } else {
            // A fling past the end runs 50 beyond the bound and eases back. With a limit set it
            // goes straight to the bound.
            const bool below = target < lo;
            const float bound = below ? lo : hi;
            std::vector<eng::FiniteTimeAction*> steps;
            if (!limited)
                steps.push_back(
                    eng::EaseSineIn::create(eng::MoveTo::create(0.1f, withAxis(below ? lo - 50 : hi + 50))));
            steps.push_back(easeOutMove(0.3f, withAxis(bound)));
            steps.push_back(stoppedCall());
            move = eng::Sequence::create(steps);
            // The strip will rest at the bound, and the lazy loading below goes by the resting
            // place.
            target = bound;
        }
    } else if (p < lo || p > hi) {
        // Let go beyond a bound without a fling: a plain return. Within the bounds there is
        // nothing to move, so the stop is reported at once.
        target = p < lo ? lo : hi;
        move = eng::Sequence::createWithTwoActions(easeOutMove(0.2f, withAxis(target)), stoppedCall());
    } else {
        doEventScrollStoped(this);
    }
    if (lazyLoading) lazyLoadPage(getPageFromPosition(target), true);
    if (move) runScroll(move);
}

void QDScrollLayer::doEventScrollStoped(Node*) {
    if (onScrollStopped) onScrollStopped(this);
}

// ---------------------------------------------------------------- touches

bool QDScrollLayer::containsTouchLocation(eng::Touch* touch) {
    if (!touch) return false;
    if (hasCustomizeTouchRect()) {
        // The window stays put in the parent's space while the layer moves.
        const Vec2 world = touch->getLocation();
        const Vec2 p = getParent() ? getParent()->convertToNodeSpace(world) : world;
        return getCustomizeTouchRect().containsPoint(p);
    }
    return getContentRectInNode().containsPoint(convertTouchToNodeSpace(touch));
}

bool QDScrollLayer::doEventTouchAble(Node* node, QDTouchEvent* event) {
    // A finger put down catches a strip that is still gliding, before the drag takes over.
    stopActionByTag(QD_SCROLL_ACTION_TAG);
    lastTouchPoint = Vec2(event->x, event->y);
    return QDBase::doEventTouchAble(node, event);
}

bool QDScrollLayer::doEventWillMoveTo(Node* node, QDTouchEvent* event) {
    if (!limited) {
        const Vec2 world = event->touch ? event->touch->getLocation() : Vec2();
        const Vec2 point = getParent() ? getParent()->convertToNodeSpace(world) : world;
        const bool h = isHScrollbox();
        const float step = h ? point.x - lastTouchPoint.x : point.y - lastTouchPoint.y;
        // Updated on moves within the bounds too, so the first step past a bound is measured from
        // the previous move and not from the start of the drag.
        lastTouchPoint = point;
        const float p = axisPosition(), lo = getMinPosition(), hi = getMaxPosition();
        if (p < lo || p > hi) {
            const float bound = p < lo ? lo : hi;
            // The pull weakens with the distance past the bound: a step of 10 moves the strip by 5
            // when it is 50 beyond, and by 2.5 at 150. The event is changed before the base class
            // gets it.
            const float moved = p + step * 50 / (std::fabs(p - bound) + 50);
            (h ? event->x : event->y) = moved;
        }
    }
    return QDBase::doEventWillMoveTo(node, event);
}

void QDScrollLayer::doEventMoveEnded(Node* node, QDTouchEvent* event) {
    QDBase::doEventMoveEnded(node, event);
    // A release that arrives while the layer is paused or disabled must not start a settle or a
    // fling.
    if (isEnabled() && !paused)
        updateScrollPosition(isHScrollbox() ? event->worldOffsetX : event->worldOffsetY, event->elapsed);
}

void QDScrollLayer::onItemClick(Node* node, QDTouchEvent* event) {
    const Vec2 world = event && event->touch ? event->touch->getLocation() : Vec2();
    const Vec2 p = getParent() ? getParent()->convertToNodeSpace(world) : world;
    // Items run on past the window, so a click on a part outside the touch rectangle is dropped.
    if (!touchRect.containsPoint(p)) return;
    // Done before the callback, which therefore already sees the new selection.
    if (selectOnClick) setSelectedItem(node->getTag());
    if (onItemClickCallback) onItemClickCallback(node, event);
}

// ---------------------------------------------------------------- stage, indicator, backgrounds

void QDScrollLayer::onEnter() {
    QDLayer::onEnter();
    // Runs on each entry, but the first page is shown once per build, so coming back keeps the
    // scroll position.
    loadFirstPageOnce(true, false);
}

void QDScrollLayer::lockLayerJsonBackground() {
    if (!hasProtectedNode()) return;
    backgroundLocked = true;
    // Makes the next update() place the background even if the layer has not moved.
    hasLastTransform = false;
    scheduleUpdate();
}

void QDScrollLayer::update(float dt) {
    QDLayer::update(dt);
    if (!backgroundLocked || !hasProtectedNode()) return;
    const eng::Mat4& t = getNodeToParentTransform();
    if (hasLastTransform && t == lastTransform) return;
    lastTransform = t;
    hasLastTransform = true;
    // The window's centre is fixed in the parent's space, so it is converted to the layer's moving
    // space: with the layer at x = -100 and scale 1, a centre at 150 becomes 250. The background
    // thus stands still while the items slide.
    const Vec2 centre =
        getParentToNodeTransform().transformPoint(Vec2(scrollRect.getMidX(), scrollRect.getMidY()));
    for (Node* c : _qdProtectedNode->getChildren())
        if (c->getTag() == kBackgroundTag) c->setPosition(centre);
}

void QDScrollLayer::setPageChangedTrackbar(QDTrackBar* bar) {
    // Kept as a plain pointer without a retain: the bar must outlive its use here, or be cleared
    // by passing null.
    trackBar = bar;
    if (!bar) return;
    // The count is handed over at this moment, so attach the bar after the strip is built. With a
    // single page or none the bar is hidden.
    bar->setCount(static_cast<int>(pageCount));
    bar->setSelectIndex(static_cast<int>(getCurrentPage()));
    bar->setVisible(pageCount > 1);
}

void QDScrollLayer::setBackground(QDBase* base, float x, float y) {
    if (background) {
        background->removeFromParentAndCleanup(true);
        background = nullptr;
    }
    Node* node = base ? base->nodeInstance() : nullptr;
    if (!node) return;
    node->setPosition(x, y);
    // The low order draws it behind the items, which are added without an order of their own.
    addChild(node, -1000);
    background = node;
}

// ---------------------------------------------------------------- animated editing

void QDScrollLayer::removeItem(int index, float duration, bool removeNode,
                               const std::function<void(QDScrollLayer*)>& done) {
    // A bad index changes nothing, and done is not called.
    if (index < 0 || index >= getItemCount()) return;
    QDScrollItem* removed = items[static_cast<size_t>(index)];
    const bool h = isHScrollbox();
    // Later items close the gap, moving left or up by the removed length and its spacing. No scale
    // is applied, as children move in the layer's own units.
    const Vec2 by = h ? Vec2(-(removed->getWidth() + spacing), 0) : Vec2(0, removed->getHeight() + spacing);
    for (size_t i = static_cast<size_t>(index) + 1; i < items.size(); ++i) {
        QDBase* base = items[i]->getContentBase();
        Node* n = items[i]->getContentNode();
        if (!n) continue;
        // Tags change at once and not after the slide, so they match items again as soon as this
        // call returns.
        n->setTag(n->getTag() - 1);
        n->runAction(eng::Sequence::createWithTwoActions(
            eng::MoveBy::create(duration, by),
            eng::CallFunc::create([base]() { base->saveCurrentPosition(); })));
    }
    // Without removeNode the node stays a child of the layer, though it is no longer an item.
    if (removeNode)
        if (Node* n = removed->getContentNode()) n->removeFromParentAndCleanup(true);
    items.erase(items.begin() + index);
    removed->release();
    // The length, and with it the bounds, is refreshed when the slide is over.
    scheduleOnce(
        [this, done](float) {
            refreshScrollContent();
            if (done) done(this);
        },
        duration, "scrollRemoveItemKey" + std::to_string(++s_scheduleNo));
}

void QDScrollLayer::removeItem(QDScrollItem* item, float duration, bool removeNode,
                               const std::function<void(QDScrollLayer*)>& done) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) removeItem(static_cast<int>(it - items.begin()), duration, removeNode, done);
}

void QDScrollLayer::removeItem(Node* node, float duration, bool removeNode,
                               const std::function<void(QDScrollLayer*)>& done) {
    // Takes the tag as the index, so the node must be one that belongs to an item of this strip.
    if (node) removeItem(node->getTag(), duration, removeNode, done);
}

float QDScrollLayer::insertItem(int index, QDScrollItem* item, float duration,
                                const std::function<void(QDScrollLayer*)>& done, float delay) {
    Node* node = item ? item->getContentNode() : nullptr;
    if (!node) return 0;
    // Out of range values are pulled in: -1 inserts at the front, and anything past the count
    // appends.
    index = std::min(std::max(index, 0), getItemCount());
    const bool h = isHScrollbox();
    float place =
        builtFromSubNodes ? (h ? 0 : contentHeight) : (h ? scrollRect.origin.x : scrollRect.getMaxY());
    for (int i = 0; i < index; ++i)
        place += h ? items[static_cast<size_t>(i)]->getWidth() : -items[static_cast<size_t>(i)]->getHeight();
    const float len = itemLength(item);
    // place is the middle of the new slot, which suits a node with a centred anchor: after one
    // item of 100 from origin 0, a new item of 60 goes to 130.
    place += h ? len / 2 : -len / 2;
    // The first retain belongs to the list. The second keeps the node alive until the delayed step
    // below has made it a child.
    item->retain();
    node->retain();
    items.insert(items.begin() + index, item);
    node->setTag(index);
    const Vec2 by = h ? Vec2(len, 0) : Vec2(0, -len);
    for (size_t i = static_cast<size_t>(index) + 1; i < items.size(); ++i) {
        QDBase* base = items[i]->getContentBase();
        Node* n = items[i]->getContentNode();
        if (!n) continue;
        // As in removeItem, the tags change before the slide starts.
        n->setTag(n->getTag() + 1);
        n->runAction(
            eng::Sequence::create({eng::DelayTime::create(delay), eng::MoveBy::create(duration, by),
                                   eng::CallFunc::create([base]() { base->saveCurrentPosition(); })}));
    }
    scheduleOnce(
        [this, node, place, h, done](float) {
            // The node joins once the gap is open. Leaving another parent without cleanup keeps
            // its running actions.
            if (node->getParent() != this) {
                if (node->getParent()) node->removeFromParentAndCleanup(false);
                addChild(node);
            }
            h ? node->setPositionX(place) : node->setPositionY(place);
            // The layer holds the node as a child by now, so the extra retain can go.
            node->release();
            if (QDBase* b = QDBase::convertToQDBase(node)) b->saveCurrentPosition();
            refreshScrollContent();
            if (done) done(this);
        },
        delay + duration, "scrollInsertItemKey" + std::to_string(++s_scheduleNo));
    // Returned at once, before the node has reached this place.
    return place;
}
