// QDScrollLayer: a strip of items the finger scrolls along one axis inside a fixed window, with flick
// inertia and rubber-band edges or paging, lazy loading by page, selection, pause and resume.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "framework/widgets/QDLayer.h"

namespace eng {
class Action;
class FiniteTimeAction;
}  // namespace eng
class QDTrackBar;

// Tag of every scroll animation of the layer.
constexpr int QD_SCROLL_ACTION_TAG = 3101;

// One item of the strip: its node (not retained; a child of the layer) and its length along each axis.
class QDScrollItem : public eng::Ref {
public:
    static QDScrollItem* create(QDBase* content, float width, float height);
    // A sprite per file (premultiplied alpha, tag = index, at (x, y), scaled), sized by its scaled content.
    static std::vector<QDScrollItem*> create(const std::vector<std::string>& files, float x, float y,
                                             float scale);

    QDBase* getContentBase() const { return content; }
    eng::Node* getContentNode() const { return content ? content->nodeInstance() : nullptr; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    void setWidth(float w) { width = w; }
    void setHeight(float h) { height = h; }

private:
    QDBase* content = nullptr;
    float width = 0, height = 0;
};

class QDScrollLayer : public QDLayer {
public:
    typedef std::function<void(eng::Node*, int newPage, int oldPage)> PageChangeCallback;
    typedef std::function<void(QDScrollLayer*)> ScrollStoppedCallback;

    // The running number of the insert and remove one-shot keys.
    static int s_scheduleNo;

    ~QDScrollLayer() override;

    // ---- building ----
    // touchRect may be null (the scroll rectangle then). Children are replaced by the items' nodes.
    virtual bool initWithItems(const std::vector<QDScrollItem*>& items, const eng::Rect& scrollRect,
                               const eng::Rect* touchRect, bool lazyLoad, uint8_t effectOpacity,
                               const eng::Color3B& effectColor, bool clickAble, bool itemTouchRect, bool clip,
                               float spacing, float startOffset);
    // The items are the layer's existing framework children (layouts), which stay where they are.
    virtual bool initWithSubNodes(bool clip);

    // ---- pages ----
    virtual void showPage(float page, bool loadAsync, bool animated);
    void showCurrPage(bool animated) { showPage(currentPage, true, animated); }
    void showNextPage() { showPage(currentPage + 1, true, true); }
    void showPrevPage() { showPage(currentPage - 1, true, true); }
    void loadFirstPageOnce(bool loadAsync, bool animated);
    void showLast(bool loadAsync, bool animated);
    void showPageAndHideOther(float page);
    void lazyLoadPage(float page, bool async);
    float getPageCount() const { return pageCount; }
    float getCurrentPage();
    int getCurrentPageFirstItem();
    float getPageFromPosition(float position);
    // first stays -1 for a page beyond the content.
    virtual void getPageItems(int page, int& first, int& last, float& position);

    // ---- items ----
    const std::vector<QDScrollItem*>& getItems() const { return items; }
    // Not range-checked.
    QDScrollItem* getItem(int index) const { return items[static_cast<size_t>(index)]; }
    QDScrollItem* getItem(eng::Node* node) const { return getItem(getItemIndex(node)); }
    int getItemIndex(eng::Node* node) const { return node->getTag(); }
    int getItemCount() const { return static_cast<int>(items.size()); }
    void setSelectedItem(int index);
    int getSelectedItem() const { return selectedItem; }
    int getPreSelectedItem() const { return preSelectedItem; }

    // ---- bounds ----
    float getMinPosition() const;
    float getMaxPosition() const;
    eng::Vec2 getFirstPagePosition() const { return firstPosition; }
    eng::Vec2 getLastPagePosition() const;
    virtual float getItemScrollPosition(int index) = 0;
    virtual bool isHScrollbox() const = 0;

    // ---- window and content ----
    const eng::Rect& getScrollRect() const { return scrollRect; }
    void setScrollRect(const eng::Rect& rect);
    void resetScrollRectWithBoundingBox();
    const eng::Rect& getTouchRect() const { return touchRect; }
    void setScrollFirstLastSpace(float first, float last);
    void setScrollContentLength(float length);
    void refreshScrollContent();
    float getContentWidth() const { return contentWidth; }
    float getContentHeight() const { return contentHeight; }

    // ---- control ----
    void pauseScroll();
    void resumeScroll();
    bool isScrollPaused() const { return paused; }
    void setLimitScroll(bool limited, float afterMax, float beforeMin);
    // The settle or fling after a release; (0, 0) only settles.
    void updateScrollPosition(float distance, int64_t elapsedMs);
    void setIsPageScrollAni(bool on);
    bool getIsPageScrollAni() const { return touchScrolling; }
    void setFirstPageLoaded(bool on) { firstPageShown = on; }
    void setPagingEnabled(bool on) { paging = on; }
    bool isPagingEnabled() const { return paging; }
    void setSelectOnClick(bool on) { selectOnClick = on; }
    bool isBuiltFromSubNodes() const { return builtFromSubNodes; }

    // ---- callbacks, indicator, backgrounds ----
    void setOnItemClick(const QDTouchCallback& fn) { onItemClickCallback = fn; }
    void setOnPageChange(const PageChangeCallback& fn) { onPageChange = fn; }
    void setOnScrollStoped(const ScrollStoppedCallback& fn) { onScrollStopped = fn; }
    void setPageChangedTrackbar(QDTrackBar* trackBar);
    QDTrackBar* getPageChangedTrackbar() const { return trackBar; }
    void setBackground(QDBase* base, float x, float y);
    // Kept, not copied.
    void setSpriteItemSelectedSuffix(const char* suffix, const char* file) {
        itemSelectedSuffix = suffix;
        itemSelectedFile = file;
    }
    // Keeps the layout background (protected children tagged 32020) still behind the moving items.
    void lockLayerJsonBackground();
    void onItemClick(eng::Node* node, QDTouchEvent* event);

    // ---- animated editing ----
    // Returns the place of the inserted item along the axis.
    float insertItem(int index, QDScrollItem* item, float duration,
                     const std::function<void(QDScrollLayer*)>& done, float delay);
    float addItem(QDScrollItem* item, float duration, const std::function<void(QDScrollLayer*)>& done,
                  float delay) {
        return insertItem(getItemCount(), item, duration, done, delay);
    }
    void removeItem(int index, float duration, bool removeNode,
                    const std::function<void(QDScrollLayer*)>& done);
    void removeItem(QDScrollItem* item, float duration, bool removeNode,
                    const std::function<void(QDScrollLayer*)>& done);
    void removeItem(eng::Node* node, float duration, bool removeNode,
                    const std::function<void(QDScrollLayer*)>& done);

    static bool compareNodeByPositionX(eng::Node* a, eng::Node* b) {
        return b->getPositionX() > a->getPositionX();
    }
    static bool compareNodeByPositionY(eng::Node* a, eng::Node* b) {
        return b->getPositionY() > a->getPositionY();
    }

    // ---- the touch model and the stage ----
    bool doEventTouchAble(eng::Node* node, QDTouchEvent* event) override;
    bool doEventWillMoveTo(eng::Node* node, QDTouchEvent* event) override;
    void doEventMoveEnded(eng::Node* node, QDTouchEvent* event) override;
    bool containsTouchLocation(eng::Touch* touch) override;
    virtual void doEventScrollStoped(eng::Node* node);
    void onEnter() override;
    void update(float dt) override;

protected:
    QDScrollLayer();

    // Axis helpers: the length of an item, the extent of the window, the layer's scale and position.
    float itemLength(const QDScrollItem* item) const;
    float extent() const;
    float axisScale() const;
    float axisPosition() const;
    eng::Vec2 withAxis(float value) const;
    float contentLength() const { return isHScrollbox() ? contentWidth : contentHeight; }
    void setContentLength(float length);
    void countPages();
    // The scroll-stopped call that ends each scroll animation.
    eng::FiniteTimeAction* stoppedCall();
    // Stops the running scroll animation and runs this one, tagged 3101.
    void runScroll(eng::Action* action);
    void releaseItems();

    bool lazyLoading = false;
    std::vector<QDScrollItem*> items;  // retained
    bool builtFromSubNodes = false;
    float contentWidth = 0, contentHeight = 0;
    float pageCount = 0;
    float currentPage = 0, previousPage = 0;
    eng::Rect scrollRect, touchRect;
    int selectedItem = -1, preSelectedItem = -1;
    float spacing = 0;
    QDTrackBar* trackBar = nullptr;  // not retained
    eng::Node* background = nullptr;
    QDTouchCallback onItemClickCallback;
    PageChangeCallback onPageChange;
    ScrollStoppedCallback onScrollStopped;
    bool touchScrolling = true;
    bool firstPageShown = false;
    const char* itemSelectedSuffix = nullptr;
    const char* itemSelectedFile = nullptr;
    bool paused = false;
    bool limited = false;
    eng::Vec2 firstPosition;
    eng::Vec2 lastTouchPoint;
    float firstSpace = 0, lastSpace = 0;
    bool paging = false;
    bool selectOnClick = false;
    bool backgroundLocked = false;
    bool hasLastTransform = false;
    eng::Mat4 lastTransform;
};

class QDHScrollLayer : public QDScrollLayer {
public:
    static QDHScrollLayer* create();
    bool isHScrollbox() const override { return true; }
    float getItemScrollPosition(int index) override;

protected:
    QDHScrollLayer();
};

class QDVScrollLayer : public QDScrollLayer {
public:
    static QDVScrollLayer* create();
    bool isHScrollbox() const override { return false; }
    float getItemScrollPosition(int index) override;

protected:
    QDVScrollLayer();
};
