// TMX reading (libxml2) and tile layers as textured quads.
#include "engine/nodes/TileMap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/Codec.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

namespace {

std::string attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}
int iattr(xmlNode* n, const char* name, int def = 0) {
    std::string s = attr(n, name);
    return s.empty() ? def : std::atoi(s.c_str());
}
bool is(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}
std::string text(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    if (!c) return std::string();
    std::string s(reinterpret_cast<const char*>(c));
    xmlFree(c);
    return s;
}
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Tile ids of a layer's <data>; false when the encoding cannot be read.
bool readData(xmlNode* data, size_t count, std::vector<unsigned>& gids) {
    std::string enc = attr(data, "encoding"), comp = attr(data, "compression");
    gids.clear();
    if (enc == "csv") {
        std::string t = text(data);
        const char* p = t.c_str();
        while (*p) {
            while (*p && (*p < '0' || *p > '9')) ++p;
            if (!*p) break;
            char* end = nullptr;
            gids.push_back(unsigned(std::strtoul(p, &end, 10)));
            p = end;
        }
    } else if (enc == "base64") {
        std::vector<unsigned char> bytes = base64Decode(text(data));
        if (comp == "zlib" || comp == "gzip") {
            std::vector<unsigned char> raw;
            if (!inflateAll(bytes, raw)) return false;
            bytes.swap(raw);
        } else if (!comp.empty()) {
            return false;
        }
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            gids.push_back(unsigned(bytes[i]) | unsigned(bytes[i + 1]) << 8 | unsigned(bytes[i + 2]) << 16 |
                           unsigned(bytes[i + 3]) << 24);
    } else if (enc.empty()) {
        for (xmlNode* t = data->children; t; t = t->next)
            if (is(t, "tile")) gids.push_back(unsigned(std::strtoul(attr(t, "gid").c_str(), nullptr, 10)));
    } else {
        return false;
    }
    if (gids.size() < count) gids.resize(count, 0);
    return true;
}

const unsigned kGidMask = 0x1FFFFFFF;  // the flip flags live in the top bits

}  // namespace

// ---- layer ----

unsigned TileLayer::getTileGIDAt(const Vec2& tile) const {
    int x = int(tile.x), y = int(tile.y), w = int(_layerSize.width), h = int(_layerSize.height);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return _gids[size_t(y) * w + x] & kGidMask;
}

void TileLayer::build(const std::vector<TileSet>& sets, const Size& mapTile) {
    _batches.assign(sets.size(), Batch());
    int w = int(_layerSize.width), h = int(_layerSize.height);
    for (size_t i = 0; i < sets.size(); ++i) _batches[i].texture = sets[i].texture;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned gid = _gids[size_t(y) * w + x] & kGidMask;
            if (!gid) continue;
            int si = -1;
            for (size_t i = 0; i < sets.size(); ++i)
                if (int(gid) >= sets[i].firstGid) si = int(i);
            if (si < 0) continue;
            const TileSet& ts = sets[size_t(si)];
            int id = int(gid) - ts.firstGid;
            if (ts.columns <= 0) continue;
            float tw = ts.tileSize.width, th = ts.tileSize.height;
            float rx = float(ts.margin + (id % ts.columns) * (int(tw) + ts.spacing));
            float ry = float(ts.margin + (id / ts.columns) * (int(th) + ts.spacing));
            float pw = ts.imageSize.width, ph = ts.imageSize.height;
            float x0 = x * mapTile.width, y0 = (h - 1 - y) * mapTile.height;  // rows from the top
            V3F_C4B_T2F_Quad q;
            q.bl.vertices = Vec3(x0, y0, 0);
            q.br.vertices = Vec3(x0 + tw, y0, 0);
            q.tl.vertices = Vec3(x0, y0 + th, 0);
            q.tr.vertices = Vec3(x0 + tw, y0 + th, 0);
            q.tl.texCoords = Tex2F(rx / pw, ry / ph);
            q.tr.texCoords = Tex2F((rx + tw) / pw, ry / ph);
            q.bl.texCoords = Tex2F(rx / pw, (ry + th) / ph);
            q.br.texCoords = Tex2F((rx + tw) / pw, (ry + th) / ph);
            _batches[size_t(si)].quads.push_back(q);
        }
    updateColor();
}

void TileLayer::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    c.r = uint8_t(unsigned(c.r) * c.a / 255);
    c.g = uint8_t(unsigned(c.g) * c.a / 255);
    c.b = uint8_t(unsigned(c.b) * c.a / 255);
    for (Batch& b : _batches)
        for (V3F_C4B_T2F_Quad& q : b.quads) q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = c;
}

void TileLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    if (!_programState) return;
    for (const Batch& b : _batches) {
        if (b.quads.empty() || !b.texture) continue;
        QuadCommand cmd;
        BlendFunc bf = b.texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                          : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        cmd.initQuads(_globalZOrder, b.texture, _programState, bf, b.quads.data(), int(b.quads.size()),
                      transform, this);
        renderer->addCommand(cmd);
    }
}

// ---- map ----

TileMap* TileMap::create(const std::string& tmxFile) {
    auto* m = new TileMap();
    if (!m->initWithFile(tmxFile)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

TileMap::~TileMap() {
    for (TileSet& t : _tilesets) safeRelease(t.texture);
}

bool TileMap::initWithFile(const std::string& tmxFile) {
    if (!Node::init()) return false;
    FileUtils* fu = FileUtils::getInstance();
    Data d = fu->fullPathForFilename(tmxFile).empty() ? Data() : fu->getDataFromFile(tmxFile);
    if (d.isNull() || d.getSize() == 0) {
        ENG_LOG("TileMap: \"%s\" cannot be read", tmxFile.c_str());
        return false;
    }
    xmlDoc* doc =
        xmlReadMemory(reinterpret_cast<const char*>(d.getBytes()), int(d.getSize()), tmxFile.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || !is(root, "map")) {
        ENG_LOG("TileMap: \"%s\" is not a TMX map", tmxFile.c_str());
        if (doc) xmlFreeDoc(doc);
        return false;
    }
    bool ok = true;
    std::string orientation = attr(root, "orientation");
    if (!orientation.empty() && orientation != "orthogonal") {
        ENG_LOG("TileMap: \"%s\": %s maps are not supported", tmxFile.c_str(), orientation.c_str());
        ok = false;
    }
    _mapSize = Size(float(iattr(root, "width")), float(iattr(root, "height")));
    _tileSize = Size(float(iattr(root, "tilewidth")), float(iattr(root, "tileheight")));
    if (_mapSize.width <= 0 || _mapSize.height <= 0 || _tileSize.width <= 0 || _tileSize.height <= 0) {
        ENG_LOG("TileMap: \"%s\" has no size", tmxFile.c_str());
        ok = false;
    }
    std::string folder = folderOf(tmxFile);
    std::vector<xmlDoc*> extra;
    for (xmlNode* n = root->children; ok && n; n = n->next) {
        if (!is(n, "tileset")) continue;
        TileSet ts;
        ts.firstGid = iattr(n, "firstgid", 1);
        xmlNode* set = n;
        std::string setFolder = folder;
        std::string source = attr(n, "source");
        if (!source.empty()) {  // an external .tsx
            std::string path = folder + source;
            Data td = fu->getDataFromFile(path);
            xmlDoc* tdoc =
                td.isNull() ? nullptr
                            : xmlReadMemory(reinterpret_cast<const char*>(td.getBytes()), int(td.getSize()),
                                            path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
            if (!tdoc || !xmlDocGetRootElement(tdoc)) {
                ENG_LOG("TileMap: tileset \"%s\" cannot be read", path.c_str());
                if (tdoc) xmlFreeDoc(tdoc);
                ok = false;
                break;
            }
            extra.push_back(tdoc);
            set = xmlDocGetRootElement(tdoc);
            setFolder = folderOf(path);
        }
        ts.tileSize = Size(float(iattr(set, "tilewidth", int(_tileSize.width))),
                           float(iattr(set, "tileheight", int(_tileSize.height))));
        ts.spacing = iattr(set, "spacing");
        ts.margin = iattr(set, "margin");
        xmlNode* image = nullptr;
        for (xmlNode* c = set->children; c; c = c->next)
            if (is(c, "image")) image = c;
        std::string src = image ? attr(image, "source") : std::string();
        Texture2D* tex = src.empty() ? nullptr : TextureCache::getInstance()->addImage(setFolder + src);
        if (!tex) {
            ENG_LOG("TileMap: tileset image \"%s\" of \"%s\" cannot be loaded", (setFolder + src).c_str(),
                    tmxFile.c_str());
            ok = false;
            break;
        }
        tex->retain();
        ts.texture = tex;
        ts.imageSize = tex->getContentSize();
        int usable = int(ts.imageSize.width) - 2 * ts.margin + ts.spacing;
        ts.columns = std::max(1, usable / (int(ts.tileSize.width) + ts.spacing));
        _tilesets.push_back(ts);
    }
    int z = 0;
    for (xmlNode* n = root->children; ok && n; n = n->next) {
        if (!is(n, "layer")) continue;
        auto* layer = new TileLayer();
        layer->autorelease();
        layer->_layerName = attr(n, "name");
        layer->_layerSize = Size(float(iattr(n, "width", int(_mapSize.width))),
                                 float(iattr(n, "height", int(_mapSize.height))));
        size_t count = size_t(layer->_layerSize.width * layer->_layerSize.height);
        xmlNode* data = nullptr;
        for (xmlNode* c = n->children; c; c = c->next)
            if (is(c, "data")) data = c;
        if (!data || !readData(data, count, layer->_gids)) {
            ENG_LOG("TileMap: layer \"%s\" of \"%s\" cannot be decoded", layer->_layerName.c_str(),
                    tmxFile.c_str());
            ok = false;
            break;
        }
        layer->_layerSize = Size(layer->_layerSize.width, layer->_layerSize.height);
        layer->setContentSize(Size(_mapSize.width * _tileSize.width, _mapSize.height * _tileSize.height));
        std::string visible = attr(n, "visible"), opacity = attr(n, "opacity");
        if (visible == "0") layer->setVisible(false);
        if (!opacity.empty())
            layer->setOpacity(uint8_t(std::strtof(opacity.c_str(), nullptr) * 255.f + 0.5f));
        layer->build(_tilesets, _tileSize);
        addChild(layer, z++, layer->_layerName);
    }
    for (xmlDoc* e : extra) xmlFreeDoc(e);
    xmlFreeDoc(doc);
    if (!ok) return false;
    setContentSize(Size(_mapSize.width * _tileSize.width, _mapSize.height * _tileSize.height));
    return true;
}

TileLayer* TileMap::getLayer(const std::string& name) const {
    for (Node* c : _children)
        if (auto* l = dynamic_cast<TileLayer*>(c))
            if (l->getLayerName() == name) return l;
    return nullptr;
}

}  // namespace eng
