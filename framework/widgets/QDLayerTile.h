// QDLayerTile: a layer covered with columns x rows copies of one image, drawn as one sprite batch.
#pragma once

#include <string>

#include "framework/widgets/QDLayer.h"

namespace eng {
class SpriteBatch;
}

class QDLayerTile : public QDLayer {
public:
    static QDLayerTile* create(const char* file, float scale, int columns, int rows);

    float getOneTileWidth() const { return _tileWidth; }
    float getOneTileHeight() const { return _tileHeight; }
    float getTileWidth() const { return _columns * _tileWidth; }
    float getTileHeight() const { return _rows * _tileHeight; }
    const std::string& getTileSpriteFileName() const { return _file; }
    eng::SpriteBatch* getBatchNode() const { return _batch; }

    // Seeds the content rectangle with the tiled area.
    void initContentRectInWorldEdge(float* minX, float* minY, float* maxX, float* maxY) override;

protected:
    QDLayerTile() = default;
    bool initTiles(const char* file, float scale, int columns, int rows);

    std::string _file;
    float _scale = 1;
    int _columns = 0, _rows = 0;
    eng::SpriteBatch* _batch = nullptr;  // child
    float _tileWidth = 0, _tileHeight = 0;
};
