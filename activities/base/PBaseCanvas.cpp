// PBase: the clean measure of a canvas laid over a dirt node and wiped with an eraser pen.
#include <cstdint>
#include "activities/base/PBase.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/render/Image.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/paint/QDCanvas.h"
#include "framework/paint/QDPen.h"
#include "framework/paint/pixels/QDGraphics.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"

namespace {
constexpr const char* ERASER_PEN = "pen/solid_brush.png";

// A read-back pixel as one little-endian word: dirt while its alpha is above 29.
bool isDirt(const eng::Color4B& c) {
    // Alpha is the top byte, so the colour bytes cannot tip the result: 0x1dffffff is the largest
    // word with alpha 29, and any pixel with alpha 30 exceeds it.
    const uint32_t word = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                          static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.a) << 24;
    return word > 0x1dffffffu;
}

// The node drawn into the canvas, opaque and shown, centred unless it ignores its anchor point; then put back.
void drawNodeToCanvas(eng::Node* node, QDCanvas* canvas) {
    const eng::Vec2 position = node->getPosition();
    const uint8_t opacity = node->getOpacity();
    const bool visible = node->isVisible();
    const eng::Size size = canvas->getCanvasSize();
    node->setPosition(node->isIgnoreAnchorPointForPosition() ? eng::Vec2(0, 0)
                                                              : eng::Vec2(size.width / 2, size.height / 2));
    // A faded or hidden node would leave little or no alpha in the canvas, and its cells would
    // then measure as clean.
    node->setOpacity(255);
    node->setVisible(true);
    canvas->beginRenderVisit();
    node->visit();
    canvas->endRenderVisit();
    // The node is only borrowed for the drawing, so its own position, opacity and visibility
    // return once the render has ended.
    node->setPosition(position);
    node->setOpacity(opacity);
    node->setVisible(visible);
}
}  // namespace

// Setting null gives back the references the record holds.
CanvasCleanInfo::~CanvasCleanInfo() {
    setCanvas(nullptr);
    setCanvasImage(nullptr);
}

// The new canvas is retained before the old one is released, so setting the same canvas again
// cannot destroy it in between.
void CanvasCleanInfo::setCanvas(QDCanvas* c) {
    if (c) c->retain();
    if (canvas) canvas->release();
    canvas = c;
}

void CanvasCleanInfo::setCanvasImage(eng::Image* image) {
    if (image) image->retain();
    if (canvasImage) canvasImage->release();
    canvasImage = image;
}

// The first request for a canvas makes its record, so the result is never null; the scene owns it.
// As the record retains the canvas, its address cannot pass to another canvas and match a stale
// record.
CanvasCleanInfo* PBase::getCanvasInfo(QDCanvas* canvas) {
    for (CanvasCleanInfo* info : canvasCleanInfos)
        if (info->getCanvas() == canvas) return info;
    auto* info = new CanvasCleanInfo();
    info->setCanvas(canvas);
    canvasCleanInfos.push_back(info);
    return info;
}

QDCanvas* PBase::createCanvas(eng::Node* dirt, float penScale, const eng::Vec2& cellSize) {
    if (!dirt || !dirt->getParent() || cellSize.x <= 0 || cellSize.y <= 0) {
        QD_LOG("PBase: no canvas without a dirt node on stage and a cell size");
        return nullptr;
    }
    const eng::Size size = dirt->getContentSize();
    QDCanvas* canvas = QDCanvas::create(size.width, size.height);
    QDPen* pen = QDPen::create(ERASER_PEN);
    if (!canvas || !pen) {
        QD_LOG("PBase: cannot make the canvas or its pen %s", ERASER_PEN);
        return nullptr;
    }
    eng::Vec2 place = dirt->getPosition();
    // A node that ignores its anchor is placed by its lower left corner, but the canvas by its
    // centre: 200 x 100 at (10, 20) gives (110, 70).
    if (dirt->isIgnoreAnchorPointForPosition()) place += eng::Vec2(size.width / 2, size.height / 2);
    canvas->setIgnoreAnchorPointForPosition(false);
    canvas->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    canvas->setPosition(place);
    canvas->setTouchDrawEnabled(false);
    canvas->setTouchDrawOutside(true);
    canvas->setTouchSwallowsTouches(false);
    // The canvas must be on stage before the first measure, which converts cell centres through
    // its parent.
    dirt->getParent()->addChild(canvas, dirt->getLocalZOrder());
    pen->setPenEraserMode(true);
    pen->setScale(penScale);
    canvas->setPen(pen);
    drawNodeToCanvas(dirt, canvas);

    CanvasCleanInfo* info = getCanvasInfo(canvas);
    eng::Image* image = canvas->getCanvasImageNew();
    info->setCanvasImage(image);
    // The image arrives with a reference of our own; the record has retained it, so giving ours up
    // leaves the record as its holder.
    if (image) image->release();
    const eng::Rect box = dirt->getBoundingBox();
    // The cells tile the dirt's bounding box in the parent's coordinates, and the last row and
    // column may reach past it: a 100 x 50 box with 40 x 40 cells gives 3 columns and 2 rows.
    for (float y = box.getMinY(); y < box.getMaxY(); y += cellSize.y)
        for (float x = box.getMinX(); x < box.getMaxX(); x += cellSize.x)
            info->getCells().emplace_back(x, y, cellSize.x, cellSize.y);
    // This first measure only drops the cells whose centre holds no dirt, so its result is
    // ignored. What remains becomes the baseline count, and so the count must be set after it.
    isCanvasCleanedAll(canvas, 0.95f);
    info->setInitialCellCount(static_cast<int>(info->getCells().size()));
    return canvas;
}

bool PBase::isCanvasCleanedAll(QDCanvas* canvas, float ratio) {
    if (!canvas) return false;
    CanvasCleanInfo* info = getCanvasInfo(canvas);
    const float allowance = (1 - ratio) * static_cast<float>(info->getInitialCellCount());
    std::vector<eng::Rect>& cells = info->getCells();
    if (static_cast<float>(cells.size()) <= allowance) return true;
    // Reading the canvas back is limited by an interval, except for a canvas not yet measured.
    // False here means no new measure was made, not that dirt was found.
    if (!QDUtils::canClick("canvas_clean", 1000) && info->isMeasured()) return false;
    eng::Image* image = info->getCanvasImage();
    if (!image || !canvas->readCanvasImage(image) || !canvas->getParent()) return false;
    int dirt = 0;
    std::vector<eng::Rect> left;
    for (size_t i = 0; i < cells.size(); ++i) {
        const eng::Rect& cell = cells[i];
        const eng::Vec2 centre = canvas->convertToNodeSpace(
            canvas->getParent()->convertToWorldSpace(eng::Vec2(cell.getMidX(), cell.getMidY())));
        // The image is upright: its first row is the canvas's top. A centre off the image is clean.
        const int px = static_cast<int>(centre.x);
        // Turns a height above the canvas's bottom into an image row: in an image 100 high, y = 0
        // is row 99.
        const int py = image->getHeight() - 1 - static_cast<int>(centre.y);
        // The sign is tested on the float because a cast would turn -0.5 into pixel 0.
        if (centre.x < 0 || centre.y < 0 || px >= image->getWidth() || py < 0) continue;
        if (!isDirt(QDGraphics::getImagePointColor(image, px, py))) continue;
        left.push_back(cell);
        // With an allowance of 50 the 51st dirty cell settles the answer. The first measure never
        // stops early, since it has to sort out every cell.
        if (++dirt > allowance && info->isMeasured()) {
            // Enough dirt: the cells not looked at stay for the next measure.
            left.insert(left.end(), cells.begin() + static_cast<long>(i) + 1, cells.end());
            cells = left;
            return false;
        }
    }
    cells = left;
    info->setMeasured(true);
    return allowance >= static_cast<float>(dirt);
}

// Leaves every pixel transparent, so the next measure that reads the canvas finds all cells clean;
// the record itself is not changed.
void PBase::clearCanvas(QDCanvas* canvas) {
    if (canvas) canvas->clear(0, 0, 0, 0);
}

void PBase::showScrollMenuLayer(float delay) {
    QDLayer* menu = sceneJson ? sceneJson->getSubLayer("scroll_menu_layer") : nullptr;
    if (!menu) return;
    menu->runAction(eng::Sequence::create(
        eng::DelayTime::create(delay),
        eng::EaseSineInOut::create(eng::MoveTo::create(0.3f, menu->getSavedPosition())), nullptr));
}
