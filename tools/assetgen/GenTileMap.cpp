// Tile maps: orthogonal TMX files with one tileset image and one CSV layer.
#include <string>

#include "tools/assetgen/Pack.h"

namespace assetgen {

// tmx FILE.tmx tileset=IMAGE map=COLSxROWS tile=WxH tiles=COLSxROWS
// The tileset image (an "image" entry of tiles x tile pixels) lies in the map's folder or below it; the layer
// "ground" shows the tiles in turn, row by row.
bool genTileMap(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one map path expected");
    const std::string& path = e.args[0];
    const std::string* tileset = e.opt("tileset");
    if (!tileset) return p.fail(e, "tileset=IMAGE missing");
    const std::string folder = dirOf(path);
    if (tileset->compare(0, folder.size(), folder) != 0 || tileset->size() <= folder.size())
        return p.fail(e, "the tileset image lies in the map's folder or below it");
    auto dims = [&](const char* key, long& w, long& h) {
        const std::string* s = e.opt(key);
        double x = 0, y = 0;
        std::string t = s ? *s : std::string();
        for (char& c : t)
            if (c == 'x') c = ',';
        if (!s || !parsePair(t, x, y) || x < 1 || y < 1) return p.fail(e, std::string(key) + "=WxH expected");
        w = static_cast<long>(x);
        h = static_cast<long>(y);
        return true;
    };
    long mapW, mapH, tileW, tileH, setW, setH;
    if (!dims("map", mapW, mapH) || !dims("tile", tileW, tileH) || !dims("tiles", setW, setH)) return false;
    p.refer(*tileset);
    const long count = setW * setH;
    std::string csv;
    for (long y = 0; y < mapH; ++y) {
        for (long x = 0; x < mapW; ++x) {
            csv += std::to_string((y * mapW + x) % count + 1);
            if (x + 1 < mapW || y + 1 < mapH) csv += ",";
        }
        csv += "\n";
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<map version=\"1.0\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
           std::to_string(mapW) + "\" height=\"" + std::to_string(mapH) + "\" tilewidth=\"" +
           std::to_string(tileW) + "\" tileheight=\"" + std::to_string(tileH) + "\">\n";
    xml += " <tileset firstgid=\"1\" name=\"" + stemOf(*tileset) + "\" tilewidth=\"" + std::to_string(tileW) +
           "\" tileheight=\"" + std::to_string(tileH) + "\" tilecount=\"" + std::to_string(count) +
           "\" columns=\"" + std::to_string(setW) + "\">\n";
    xml += "  <image source=\"" + tileset->substr(folder.size()) + "\" width=\"" +
           std::to_string(setW * tileW) + "\" height=\"" + std::to_string(setH * tileH) + "\"/>\n";
    xml += " </tileset>\n";
    xml += " <layer name=\"ground\" width=\"" + std::to_string(mapW) + "\" height=\"" + std::to_string(mapH) +
           "\">\n";
    xml += "  <data encoding=\"csv\">\n" + csv + "  </data>\n </layer>\n</map>\n";
    return p.emit(e, path, xml);
}

}  // namespace assetgen
