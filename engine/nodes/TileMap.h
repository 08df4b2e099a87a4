// The tile map: orthogonal TMX maps with one-image tilesets and CSV or base64 (plain, zlib, gzip) layers.
#pragma once

#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Texture2D;

struct TileSet {
    int firstGid = 1;
    Size tileSize;
    int spacing = 0, margin = 0;
    int columns = 0, rows = 0;
    Texture2D* texture = nullptr;  // held by the map
    Size imageSize;
};

// One layer's tiles, drawn as quads from the map's tilesets.
class TileLayer : public Node {
public:
    const std::string& getLayerName() const { return _layerName; }
    const Size& getLayerSize() const { return _layerSize; }
    // Tile coordinates from the top-left; 0 for no tile or outside.
    unsigned getTileGIDAt(const Vec2& tile) const;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    friend class TileMap;
    TileLayer() = default;
    void build(const std::vector<TileSet>& sets, const Size& mapTile);
    void updateColor() override;

    std::string _layerName;
    Size _layerSize;
    std::vector<unsigned> _gids;
    struct Batch {
        Texture2D* texture = nullptr;
        std::vector<V3F_C4B_T2F_Quad> quads;
    };
    std::vector<Batch> _batches;
};

class TileMap : public Node {
public:
    // Null (and a log line) when the file is unreadable, not orthogonal, or a tileset image is missing.
    static TileMap* create(const std::string& tmxFile);
    ~TileMap() override;

    const Size& getMapSize() const { return _mapSize; }
    const Size& getTileSize() const { return _tileSize; }
    TileLayer* getLayer(const std::string& name) const;
    const std::vector<TileSet>& getTileSets() const { return _tilesets; }

protected:
    TileMap() = default;
    bool initWithFile(const std::string& tmxFile);

    Size _mapSize, _tileSize;
    std::vector<TileSet> _tilesets;
};

}  // namespace eng
