// QDLayerTile.
#include "framework/widgets/QDLayerTile.h"

#include <algorithm>

#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatch.h"
#include "framework/platform/QDLog.h"

// Covers a layer with a grid of copies of one picture, drawn through a single sprite batch. create
// runs init and then initTiles, which loads the batch, measures the first tile and places the rest
// by that size. initContentRectInWorldEdge later uses the same size and counts to report the grid
// to QDLayer::getContentRectInWorld.
QDLayerTile* QDLayerTile::create(const char* file, float scale, int columns, int rows) {
    QDLayerTile* l = new QDLayerTile();
    if (!l->init() || !l->initTiles(file, scale, columns, rows)) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool QDLayerTile::initTiles(const char* file, float scale, int columns, int rows) {
    if (!file) return false;
    _file = file;
    _scale = scale;
    // Negative counts become 0, which gives a layer without tiles, not a failure.
    _columns = std::max(0, columns);
    _rows = std::max(0, rows);
    _batch = eng::SpriteBatch::create(file, 29);
    if (!_batch) {
        QD_LOG("%s: %s %s", "QDLayerTile", "cannot load", file);
        return false;
    }
    addChild(_batch);
    for (int r = 0; r < _rows; ++r) {
        for (int c = 0; c < _columns; ++c) {
            eng::Sprite* s = eng::Sprite::createWithTexture(_batch->getTexture());
            if (!s) return false;
            s->setAnchorPoint(eng::Vec2(0, 0));
            s->setScale(scale);
            // The first tile is measured after scaling and sets the step for all: a picture 64
            // wide at scale 0.5 gives 32, so column 3 starts at x 96.
            if (r == 0 && c == 0) {
                eng::Rect box = s->getBoundingBox();
                _tileWidth = box.size.width;
                _tileHeight = box.size.height;
            }
            s->setPosition(eng::Vec2(c * _tileWidth, r * _tileHeight));
            _batch->addChild(s);
        }
    }
    return true;
}

void QDLayerTile::initContentRectInWorldEdge(float* minX, float* minY, float* maxX, float* maxY) {
    // The edges are only ever widened, so values already there survive. Four columns and two rows
    // of 32 by 32 tiles give 128 by 64 before the world transform.
    eng::Rect r = eng::rectApply(eng::Rect(0, 0, _columns * _tileWidth, _rows * _tileHeight), getNodeToWorldTransform());
    *minX = std::min(*minX, r.getMinX());
    *minY = std::min(*minY, r.getMinY());
    *maxX = std::max(*maxX, r.getMaxX());
    *maxY = std::max(*maxY, r.getMaxY());
}
