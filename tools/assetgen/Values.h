// Parsing of the value words of a source (numbers, sizes, pairs, colours, flags) and number printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

bool parseNumber(const std::string& s, double& v);
bool parseInt(const std::string& s, long& v);
bool parseBool(const std::string& s, bool& v);  // true/false, yes/no, on/off, 1/0
bool parseSize(const std::string& s, int& w, int& h);  // "WxH", both > 0
// "x,y"; a single number gives both when allowSingle.
bool parsePair(const std::string& s, double& x, double& y, bool allowSingle = false);
bool parseColor(const std::string& s, Rgba& c);  // RRGGBB or RRGGBBAA hex
// Comma-separated numbers ("1,2,3"); false when empty or one is not a number.
bool parseNumberList(const std::string& s, std::vector<double>& out);
std::vector<std::string> splitOn(const std::string& s, char sep);

// Shortest stable decimal text of a number ("0.5", "100", "-12.34"); never exponent for the
// magnitudes assets use, so every reader takes it.
std::string fmtNum(double v);
std::string hex2(uint8_t v);  // "0a"

// A colour made up from a name, so images without a colour still differ (FNV-1a hue).
Rgba colorFromName(const std::string& name);

}  // namespace assetgen
