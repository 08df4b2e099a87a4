// TMX reading (libxml2) and tile layers as textured quads.
#include "engine/nodes/TileMap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/Codec.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/XmlErrors.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

namespace {

// Loads an orthogonal TMX map into a TileMap node with one TileLayer child per layer, and draws
// each layer as batches of textured quads. The XML helpers feed initWithFile, which reads the
// tilesets first, since a layer's build needs them to turn tile ids into texture rectangles.
// readData decodes a layer's ids with their flag bits still in place, and later reads mask those
// off. The map retains the tileset textures while the layers' batches borrow the pointers, so a
// layer must not be drawn after its map is gone.
std::string attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}
// A whole decimal integer within lo..hi; an absent attribute gives def. False for anything else.
bool iattr(xmlNode* n, const char* name, long lo, long hi, long def, int& out) {
    std::string s = attr(n, name);
    // The default skips the range check, so initWithFile can pass 0 for the map's own sizes and
    // then treat a 0 as a missing attribute.
    if (s.empty()) {
        out = int(def);
        return true;
    }
    char* end = nullptr;
    // strtol reports overflow through errno and leaves it alone on success, so a stale ERANGE
    // would reject a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // Trailing blanks were skipped above, so "32 " passes and "32px" fails. The range is tested on
    // the long, before the narrowing to int.
    if (!end || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = int(v);
    return true;
}
// The type test keeps out the text and comment nodes that libxml2 also links among an element's
// children.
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
// Keeps the trailing slash so that a relative name can be appended directly: "maps/town.tmx" gives
// "maps/", and a bare "town.tmx" gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Sizes beyond these are refused before anything is allocated: a layer's tiles and their quads stay in the
// tens of megabytes, and every sum of pixel offsets fits an int.
const long kMaxSide = 65536;       // tiles per side of a map or layer
// Needed besides the side limit: 1024 x 1024 tiles just fit, while two sides of 65536 would each
// pass on their own.
const size_t kMaxTiles = 1 << 20;  // tiles per layer
// With the side limit this bounds a map's extent to 65536 * 4096 = 268435456 pixels, well inside
// an int.
const long kMaxTilePixels = 4096;  // tile width and height, margin and spacing
const long kMaxGid = 0x1FFFFFFF;   // the flip flags live in the top bits

// Tile ids of a layer's <data>; false (with why) when the encoding cannot be read.
bool readData(xmlNode* data, size_t count, std::vector<unsigned>& gids, std::string& why) {
    std::string enc = attr(data, "encoding"), comp = attr(data, "compression");
    gids.clear();
    if (enc == "csv") {
        std::string t = text(data);
        const char* p = t.c_str();
        // Whatever is not a digit counts as a separator, so commas, line breaks and blanks need no
        // separate handling.
        while (*p) {
            while (*p && (*p < '0' || *p > '9')) ++p;
            if (!*p) break;
            char* end = nullptr;
            gids.push_back(unsigned(std::strtoul(p, &end, 10)));
            p = end;
            // Checked after each push, so a list that is too long stops one entry past the limit
            // instead of growing with the text.
            if (gids.size() > count) {
                why = "more tiles than the layer holds";
                return false;
            }
        }
    } else if (enc == "base64") {
        std::vector<unsigned char> bytes = base64Decode(text(data));
        if (comp == "zlib" || comp == "gzip") {
            // Four bytes a tile: anything beyond is not this layer's data (and may be a bomb).
            std::vector<unsigned char> raw;
            InflateResult r = inflateAll(bytes, raw, count * 4);
            if (r != InflateResult::OK) {
                why = r == InflateResult::TOO_LARGE ? "its data inflates beyond the layer's size"
                                                    : "its " + comp + " data is broken";
                return false;
            }
            bytes.swap(raw);
        } else if (!comp.empty()) {
            why = "compression \"" + comp + "\" is not supported";
            return false;
        }
        // This matters for uncompressed data; inflated data was already capped at the same size.
        if (bytes.size() > count * 4) {
            why = "more tiles than the layer holds";
            return false;
        }
        // Ids are 32-bit little-endian: the bytes 05 00 00 80 give 0x80000005. The casts to
        // unsigned keep the shift by 24 out of the sign bit of an int. One to three leftover bytes
        // are ignored.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            gids.push_back(unsigned(bytes[i]) | unsigned(bytes[i + 1]) << 8 | unsigned(bytes[i + 2]) << 16 |
                           unsigned(bytes[i + 3]) << 24);
    } else if (enc.empty()) {
        // The form without an encoding has one tile element per cell. A missing gid parses as 0,
        // which is an empty cell.
        for (xmlNode* t = data->children; t; t = t->next) {
            if (!is(t, "tile")) continue;
            if (gids.size() >= count) {
                why = "more tiles than the layer holds";
                return false;
            }
            gids.push_back(unsigned(std::strtoul(attr(t, "gid").c_str(), nullptr, 10)));
        }
    } else {
        why = "encoding \"" + enc + "\" is not supported";
        return false;
    }
    // Short data is padded with empty cells. On success gids therefore holds exactly count
    // entries, which getTileGIDAt and build rely on when they index it.
    if (gids.size() < count) gids.resize(count, 0);
    return true;
}

// Clears the top three bits, so 0x80000005 becomes tile 5. The flags are dropped, not applied: a
// flagged tile is drawn in its plain orientation.
const unsigned kGidMask = unsigned(kMaxGid);

}  // namespace

// ---- layer ----

unsigned TileLayer::getTileGIDAt(const Vec2& tile) const {
    int x = int(tile.x), y = int(tile.y), w = int(_layerSize.width), h = int(_layerSize.height);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    // Rows are stored one after another from the top: tile (3, 2) in a layer 10 wide is entry 23.
    return _gids[size_t(y) * w + x] & kGidMask;
}

// Sorts the tiles into one batch per tileset, at the same index as in sets, so that each batch
// draws with a single texture. Empty cells and ids that no tileset covers produce no quad.
void TileLayer::build(const std::vector<TileSet>& sets, const Size& mapTile) {
    _batches.assign(sets.size(), Batch());
    int w = int(_layerSize.width), h = int(_layerSize.height);
    for (size_t i = 0; i < sets.size(); ++i) _batches[i].texture = sets[i].texture;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned gid = _gids[size_t(y) * w + x] & kGidMask;
            if (!gid) continue;
            int si = -1;
            // The last set whose firstGid does not exceed the gid wins, so the sets must be in
            // ascending firstGid order. With sets starting at 1 and 101, gid 105 matches both and
            // takes the second, as its local id 4.
            for (size_t i = 0; i < sets.size(); ++i)
                if (int(gid) >= sets[i].firstGid) si = int(i);
            if (si < 0) continue;
            const TileSet& ts = sets[size_t(si)];
            int id = int(gid) - ts.firstGid;
            if (ts.columns <= 0 || id >= ts.columns * ts.rows) continue;  // beyond the tileset's picture
            float tw = ts.tileSize.width, th = ts.tileSize.height;
            // Steps over the margin and the gaps between tiles. With 4 columns, 32-pixel tiles,
            // margin 1 and spacing 2, id 5 is column 1, row 1, and both rx and ry are 1 + 1 * 34 =
            // 35.
            float rx = float(ts.margin + (id % ts.columns) * (int(tw) + ts.spacing));
            float ry = float(ts.margin + (id / ts.columns) * (int(th) + ts.spacing));
            float pw = ts.imageSize.width, ph = ts.imageSize.height;
            // Node y grows upwards while rows count down from the top: in a layer 10 rows high
            // with 32-point tiles, row 0 sits at y 288 and row 9 at 0. Cells step by the map's
            // tile size but quads take the tileset's, so larger tiles extend up and to the right
            // of their cell.
            float x0 = x * mapTile.width, y0 = (h - 1 - y) * mapTile.height;  // rows from the top
            V3F_C4B_T2F_Quad q;
            q.bl.vertices = Vec3(x0, y0, 0);
            q.br.vertices = Vec3(x0 + tw, y0, 0);
            q.tl.vertices = Vec3(x0, y0 + th, 0);
            q.tr.vertices = Vec3(x0 + tw, y0 + th, 0);
            // Texture v runs down from the picture's top, so the quad's top corners take ry and
            // its bottom corners ry + th.
            q.tl.texCoords = Tex2F(rx / pw, ry / ph);
            q.tr.texCoords = Tex2F((rx + tw) / pw, ry / ph);
            q.bl.texCoords = Tex2F(rx / pw, (ry + th) / ph);
            q.br.texCoords = Tex2F((rx + tw) / pw, (ry + th) / ph);
            _batches[size_t(si)].quads.push_back(q);
        }
    // The loop leaves the vertex colours unset, so they are filled in once all quads exist.
    updateColor();
}

// The tint and opacity live in the vertices, since draw passes no colour of its own; a change has
// to rewrite all the layer's quads.
void TileLayer::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    c.r = uint8_t(unsigned(c.r) * c.a / 255);
    c.g = uint8_t(unsigned(c.g) * c.a / 255);
    c.b = uint8_t(unsigned(c.b) * c.a / 255);
    for (Batch& b : _batches)
        for (V3F_C4B_T2F_Quad& q : b.quads) q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = c;
}

void TileLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    // The program state is picked on first draw, and one set earlier is kept.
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
    // A failed map was not autoreleased yet, so it is deleted directly; its destructor releases
    // the textures of the tilesets read before the failure.
    if (!m->initWithFile(tmxFile)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

// Balances the retain made for each tileset in initWithFile.
TileMap::~TileMap() {
    for (TileSet& t : _tilesets) safeRelease(t.texture);
}

// Runs in two passes over the root's children, tilesets and then layers. A failure with a reason
// sets why, which ends both loops and reaches the shared cleanup and log at the end. Failures
// already logged elsewhere return at once and must free the documents themselves.
bool TileMap::initWithFile(const std::string& tmxFile) {
    if (!Node::init()) return false;
    FileUtils* fu = FileUtils::getInstance();
    Data d = fu->getAssetData(tmxFile, "TileMap");
    if (d.isNull()) return false;  // logged by the read
    // Every failure below is logged once, here, with what was wrong.
    std::string why;
    XmlErrorScope xmlErrors;
    xmlDoc* doc =
        xmlReadMemory(reinterpret_cast<const char*>(d.getBytes()), int(d.getSize()), tmxFile.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || !is(root, "map")) {
        ENG_LOG("TileMap: \"%s\" is not a TMX map%s%s", tmxFile.c_str(), xmlErrors.firstError().empty() ? "" : ": ",
                xmlErrors.firstError().c_str());
        if (doc) xmlFreeDoc(doc);
        return false;
    }
    // A map without an orientation is taken as orthogonal.
    std::string orientation = attr(root, "orientation");
    int mapW = 0, mapH = 0, tileW = 0, tileH = 0;
    if (!orientation.empty() && orientation != "orthogonal")
        why = orientation + " maps are not supported";
    else if (!iattr(root, "width", 1, kMaxSide, 0, mapW) || !iattr(root, "height", 1, kMaxSide, 0, mapH) ||
             !iattr(root, "tilewidth", 1, kMaxTilePixels, 0, tileW) ||
             !iattr(root, "tileheight", 1, kMaxTilePixels, 0, tileH) || !mapW || !mapH || !tileW || !tileH)
        why = "its size or tile size is missing or out of range";
    _mapSize = Size(float(mapW), float(mapH));
    _tileSize = Size(float(tileW), float(tileH));
    std::string folder = folderOf(tmxFile);
    // External tileset documents stay open until the end, as set points into them; a return before
    // the shared cleanup has to free these as well as doc.
    std::vector<xmlDoc*> extra;
    for (xmlNode* n = root->children; why.empty() && n; n = n->next) {
        if (!is(n, "tileset")) continue;
        TileSet ts;
        if (!iattr(n, "firstgid", 1, kMaxGid, 1, ts.firstGid)) {
            why = "a tileset's firstgid is out of range";
            break;
        }
        // For an external tileset, firstgid comes from the map's element and everything else from
        // the .tsx root, so set and n differ from here on.
        xmlNode* set = n;
        std::string setFolder = folder;
        std::string source = attr(n, "source");
        if (!source.empty()) {  // an external .tsx
            std::string path = folder + source;
            Data td = fu->getAssetData(path, "TileMap");
            if (td.isNull()) {  // logged by the read
                for (xmlDoc* e : extra) xmlFreeDoc(e);
                xmlFreeDoc(doc);
                return false;
            }
            xmlDoc* tdoc = xmlReadMemory(reinterpret_cast<const char*>(td.getBytes()), int(td.getSize()), path.c_str(),
                                         nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            if (!tdoc || !xmlDocGetRootElement(tdoc)) {
                why = "its tileset \"" + path + "\" is not XML";
                if (tdoc) xmlFreeDoc(tdoc);
                break;
            }
            extra.push_back(tdoc);
            set = xmlDocGetRootElement(tdoc);
            // Image paths are relative to the file that names them: "maps/town.tmx" with source
            // "sets/ground.tsx" and image "ground.png" loads "maps/sets/ground.png".
            setFolder = folderOf(path);
        }
        int tw = 0, th = 0;
        // A tileset without its own tile size inherits the map's.
        if (!iattr(set, "tilewidth", 1, kMaxTilePixels, tileW, tw) ||
            !iattr(set, "tileheight", 1, kMaxTilePixels, tileH, th) ||
            !iattr(set, "spacing", 0, kMaxTilePixels, 0, ts.spacing) ||
            !iattr(set, "margin", 0, kMaxTilePixels, 0, ts.margin)) {
            why = "a tileset's tile size, spacing or margin is out of range";
            break;
        }
        ts.tileSize = Size(float(tw), float(th));
        xmlNode* image = nullptr;
        for (xmlNode* c = set->children; c; c = c->next)
            if (is(c, "image")) image = c;
        std::string src = image ? attr(image, "source") : std::string();
        if (src.empty()) {
            why = "a tileset has no image";
            break;
        }
        Texture2D* tex = TextureCache::getInstance()->addImage(setFolder + src);
        if (!tex) {  // logged by the texture cache
            for (xmlDoc* e : extra) xmlFreeDoc(e);
            xmlFreeDoc(doc);
            return false;
        }
        // No exit lies between this retain and the push_back below, so the destructor finds and
        // releases the texture whatever fails later.
        tex->retain();
        ts.texture = tex;
        ts.imageSize = tex->getContentSize();
        // n tiles have n - 1 gaps, so adding one spacing makes the width divide evenly. For 136
        // pixels, margin 1, spacing 2 and 32-pixel tiles: 136 - 2 + 2 = 136, and 136 / 34 = 4
        // columns.
        int usableW = int(ts.imageSize.width) - 2 * ts.margin + ts.spacing;
        int usableH = int(ts.imageSize.height) - 2 * ts.margin + ts.spacing;
        ts.columns = std::max(1, usableW / (tw + ts.spacing));
        ts.rows = std::max(1, usableH / (th + ts.spacing));
        _tilesets.push_back(ts);
    }
    // Layers get rising z values in file order, so later ones lie above earlier ones.
    int z = 0;
    for (xmlNode* n = root->children; why.empty() && n; n = n->next) {
        if (!is(n, "layer")) continue;
        auto* layer = new TileLayer();
        // Autoreleased at once, so the breaks below need no cleanup; addChild comes last, when the
        // layer is complete.
        layer->autorelease();
        layer->_layerName = attr(n, "name");
        int lw = 0, lh = 0;
        // A layer without a size takes the map's. The tile cap is applied before readData sizes
        // anything by count.
        if (!iattr(n, "width", 1, kMaxSide, mapW, lw) || !iattr(n, "height", 1, kMaxSide, mapH, lh) ||
            size_t(lw) * size_t(lh) > kMaxTiles) {
            why = "layer \"" + layer->_layerName + "\" has a size out of range";
            break;
        }
        layer->_layerSize = Size(float(lw), float(lh));
        size_t count = size_t(lw) * size_t(lh);
        xmlNode* data = nullptr;
        for (xmlNode* c = n->children; c; c = c->next)
            if (is(c, "data")) data = c;
        std::string dataWhy;
        if (!data || !readData(data, count, layer->_gids, dataWhy)) {
            why = "layer \"" + layer->_layerName + "\" cannot be decoded" + (dataWhy.empty() ? "" : ": " + dataWhy);
            break;
        }
        std::string visible = attr(n, "visible"), opacity = attr(n, "opacity");
        float alpha = 1.f;
        if (!opacity.empty()) {
            char* end = nullptr;
            alpha = std::strtof(opacity.c_str(), &end);
            // Written as a negated range so that NaN, which strtof accepts as text, is refused
            // too.
            if (!end || *end || !(alpha >= 0.f && alpha <= 1.f)) {
                why = "layer \"" + layer->_layerName + "\" has an opacity outside 0 to 1";
                break;
            }
        }
        layer->setContentSize(Size(_mapSize.width * _tileSize.width, _mapSize.height * _tileSize.height));
        if (visible == "0") layer->setVisible(false);
        // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
        if (!opacity.empty()) layer->setOpacity(uint8_t(alpha * 255.f + 0.5f));
        layer->build(_tilesets, _tileSize);
        addChild(layer, z++, layer->_layerName);
    }
    for (xmlDoc* e : extra) xmlFreeDoc(e);
    xmlFreeDoc(doc);
    if (!why.empty()) {
        ENG_LOG("TileMap: \"%s\": %s", tmxFile.c_str(), why.c_str());
        return false;
    }
    setContentSize(Size(_mapSize.width * _tileSize.width, _mapSize.height * _tileSize.height));
    return true;
}

// Children that are not tile layers are skipped, and of several layers with the same name the
// first in child order is returned. Null when none matches.
TileLayer* TileMap::getLayer(const std::string& name) const {
    for (Node* c : _children)
        if (auto* l = dynamic_cast<TileLayer*>(c))
            if (l->getLayerName() == name) return l;
    return nullptr;
}

}  // namespace eng
