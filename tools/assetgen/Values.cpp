// Value parsing and number printing for the asset sources.
#include "tools/assetgen/Values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace assetgen {

// Turns the value words of a source into numbers, flags, sizes and colours, and prints numbers
// back as text. The number parsers accept a word only when the C library call consumed it to its
// end without a range error, which is why errno is cleared first. Sizes build on parseInt, pairs
// and lists on parseNumber, so they share that strictness. Outputs may already be changed when a
// parser returns false, so callers must check the result before using them.
bool parseNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(v);
}

// Base 16 needs a leading 0x and a digit after it: 0x1F is 31. Otherwise the base is 10, so 010 is
// ten, not octal.
bool parseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    int base = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 16 : 10;
    v = std::strtol(s.c_str(), &end, base);
    return end == s.c_str() + s.size() && errno == 0;
}

// The comma operator sets v and returns true in one statement. Matching is case-sensitive, and an
// unknown word leaves v alone.
bool parseBool(const std::string& s, bool& v) {
    if (s == "true" || s == "yes" || s == "on" || s == "1") return v = true, true;
    if (s == "false" || s == "no" || s == "off" || s == "0") return v = false, true;
    return false;
}

bool parseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    long a, b;
    if (!parseInt(s.substr(0, x), a) || !parseInt(s.substr(x + 1), b)) return false;
    // Checked while still long, so the casts to int below cannot lose anything.
    if (a <= 0 || b <= 0 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool parsePair(const std::string& s, double& x, double& y, bool allowSingle) {
    size_t c = s.find(',');
    if (c == std::string::npos) {
        if (!allowSingle || !parseNumber(s, x)) return false;
        y = x;
        return true;
    }
    // Splits at the first comma, so "1,2,3" fails on "2,3".
    return parseNumber(s.substr(0, c), x) && parseNumber(s.substr(c + 1), y);
}

bool parseColor(const std::string& s, Rgba& c) {
    if (s.size() != 6 && s.size() != 8) return false;
    // Alpha starts at 255 and stays there for six digits: ff8000 gives 255, 128, 0, 255.
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        int hi = 0, lo = 0;
        auto nib = [](char ch, int& out) {
            if (ch >= '0' && ch <= '9') out = ch - '0';
            else if (ch >= 'a' && ch <= 'f') out = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') out = ch - 'A' + 10;
            else return false;
            return true;
        };
        if (!nib(s[2 * i], hi) || !nib(s[2 * i + 1], lo)) return false;
        v[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    c = {v[0], v[1], v[2], v[3]};
    return true;
}

// Empty parts are kept: "a,,b" gives three, and an empty string gives one empty part.
// parseNumberList relies on this to refuse "1,,2" and "1,".
std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

bool parseNumberList(const std::string& s, std::vector<double>& out) {
    if (s.empty()) return false;
    for (const auto& part : splitOn(s, ',')) {
        double v;
        if (!parseNumber(part, v)) return false;
        out.push_back(v);
    }
    return true;
}

std::string fmtNum(double v) {
    if (v == 0) return "0";  // also folds -0
    char buf[64];
    if (std::fabs(v) < 1e15 && v == std::floor(v)) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    // The fewest digits that read back to the same double.
    for (int prec = 1; prec <= 17; ++prec) {
        // For -12.34 one decimal gives -12.3, which reads back differently; two decimals match and
        // end the loop.
        std::snprintf(buf, sizeof buf, "%.*f", prec, v);
        if (std::strtod(buf, nullptr) == v) break;
        if (prec == 17) break;
    }
    std::string s = buf;
    // Zeros are stripped only behind a decimal point, so those of a whole number stay.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string hex2(uint8_t v) {
    const char* d = "0123456789abcdef";
    return std::string{d[v >> 4], d[v & 15]};
}

Rgba colorFromName(const std::string& name) {
    // The hash depends on the bytes of the name alone, so a name keeps its colour from run to run.
    uint32_t h = 2166136261u;
    for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
    // A soft colour: hue from the hash, fixed saturation and value.
    double hue = (h % 360) / 60.0, s = 0.45, val = 0.92;
    // i picks one of six hue sectors and f is the position inside it. A hash remainder of 90 gives
    // hue 1.5, i 1 and f 0.5, so the colour is 182, 235, 129.
    int i = static_cast<int>(hue);
    double f = hue - i, p = val * (1 - s), q = val * (1 - s * f), t = val * (1 - s * (1 - f));
    double r, g, b;
    switch (i % 6) {
        case 0: r = val, g = t, b = p; break;
        case 1: r = q, g = val, b = p; break;
        case 2: r = p, g = val, b = t; break;
        case 3: r = p, g = q, b = val; break;
        case 4: r = t, g = p, b = val; break;
        default: r = val, g = p, b = q; break;
    }
    auto c = [](double x) { return static_cast<uint8_t>(std::lround(x * 255)); };
    return {c(r), c(g), c(b), 255};
}

}  // namespace assetgen
