// QDUtils: the screenshot (capture, last screenshot, saving) and the Bezier path files.
#include <cmath>
#include <cstdio>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Parallax.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/paint/pixels/QDGraphics.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsBridgeState.h"

using eng::Vec2;

namespace {

// The held image has no file path to be cached under, so its texture goes under this fixed key,
// and a new capture has to drop the old entry first.
constexpr const char* kScreenShotKey = "_K_QD_SC";

// At most one of s_lastImage and s_lastFile is set: the capture functions call
// releaseLastScreenShot, which clears both, before they set either. The readers below test the
// image first.
eng::Image* s_lastImage = nullptr;  // retained
std::string s_lastFile;

eng::TextureCache* cache() { return eng::Director::getInstance()->getTextureCache(); }

// The held image becomes image (retained), the cache entry is made afresh.
// The cache entry of the held image, when there is one (a lookup of a missing key is logged as a file).
void dropImageTexture() {
    if (cache()->getTextureForKey(kScreenShotKey)) cache()->removeTextureForKey(kScreenShotKey);
}

// Overwrites s_lastImage without releasing it, so callers run releaseLastScreenShot first or the
// old image leaks. It takes its own reference; the caller still releases the one it got from
// newImage. The old cache entry goes before addImage so that the key cannot keep standing for the
// previous picture.
eng::Texture2D* holdImage(eng::Image* image) {
    s_lastImage = image;
    s_lastImage->retain();
    dropImageTexture();
    return cache()->addImage(s_lastImage, kScreenShotKey);
}

Vec2 bezierPoint(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float t) {
    float u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// "{x,y}|{x,y}|{x,y}": position, incoming handle, outgoing handle.
eng::BezierConfig parseBezierPoint(const std::string& s) {
    // Missing parts become empty strings: "{1,2}|{3,4}" gives pos "{1,2}", in "{3,4}" and an empty
    // out. Without any bar the whole string is the position.
    size_t a = s.find('|');
    size_t b = a == std::string::npos ? std::string::npos : s.find('|', a + 1);
    std::string pos = s.substr(0, a);
    std::string in = a == std::string::npos ? std::string() : s.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    std::string out = b == std::string::npos ? std::string() : s.substr(b + 1);
    // Here a BezierConfig stores one path point, not a segment: controlPoint_1 is the handle
    // arriving at the point and controlPoint_2 the one leaving it. Code that builds a segment must
    // take controlPoint_2 of its start and controlPoint_1 of its end.
    eng::BezierConfig c;
    c.endPosition = QDUtils::parsePositionString(pos);
    c.controlPoint_1 = QDUtils::parsePositionString(in);
    c.controlPoint_2 = QDUtils::parsePositionString(out);
    return c;
}

struct BezierFile {
    std::vector<eng::BezierConfig> points;
    std::vector<std::vector<int>> curves;  // only curves whose indices all lie in points
};

// Yields an empty result, with a log line, when the name is null or empty or when either list is
// missing or not a vector. The points are read first because the curves are checked against their
// number.
BezierFile readBezierFile(const char* file) {
    BezierFile f;
    eng::ValueMap dict;
    if (file && *file) dict = eng::FileUtils::getInstance()->getValueMapFromFile(file);
    auto points = dict.find("points");
    auto curves = dict.find("curves");
    if (points == dict.end() || curves == dict.end() || points->second.getType() != eng::Value::Type::VECTOR ||
        curves->second.getType() != eng::Value::Type::VECTOR) {
        QD_LOG("%s: %s %s", "readBezier", "no points and curves in", file ? file : "(null)");
        return f;
    }
    for (const eng::Value& v : points->second.asValueVector()) f.points.push_back(parseBezierPoint(v.asString()));
    for (const eng::Value& v : curves->second.asValueVector()) {
        std::vector<int> indices;
        QDUtils::parseIntString(v.asString().c_str(), indices);
        bool inRange = true;
        // With 4 points, indices 0, 1, 3 pass and 0, 1, 4 drop the whole curve. A curve without
        // indices passes and is kept empty, so users of curves must cope with that.
        for (int i : indices) inRange = inRange && i >= 0 && i < static_cast<int>(f.points.size());
        if (!inRange) {
            QD_LOG("%s: %s \"%s\" %s %s", "readBezier", "curve", v.asString().c_str(), "leaves the points of", file);
            continue;
        }
        f.curves.push_back(std::move(indices));
    }
    return f;
}

}  // namespace

namespace qdutils_detail {
// Drops the held image and the file name but leaves the texture cache alone, unlike
// releaseLastScreenShot.
void resetScreenshotState() {
    if (s_lastImage) s_lastImage->release();
    s_lastImage = nullptr;
    s_lastFile.clear();
}
}  // namespace qdutils_detail

// ---------------------------------------------------------------- capture

eng::Texture2D* QDUtils::captureScreen(eng::Node* node, bool devicePixels) {
    // The empty rectangle has width 0, which the overload below takes as the whole visible area.
    return captureScreen(node, eng::Rect(), devicePixels);
}

eng::Texture2D* QDUtils::captureScreen(eng::Node* node, const eng::Rect& rectIn, bool devicePixels) {
    if (!node) {
        QD_LOG("%s: %s", "captureScreen", "no node");
        return nullptr;
    }
    eng::Director* d = eng::Director::getInstance();
    eng::Rect rect = rectIn;
    // Only the width is tested; when it is 0 the origin and height passed in are replaced as well.
    if (rect.size.width == 0) rect = eng::Rect(d->getVisibleOrigin(), d->getVisibleSize());

    float scaleX = node->getScaleX(), scaleY = node->getScaleY();
    Vec2 position = node->getPosition(), anchor = node->getAnchorPoint();
    eng::View* view = d->getOpenGLView();
    float viewX = view ? view->getScaleX() : 1.f, viewY = view ? view->getScaleY() : 1.f;
    // With the anchor at (0, 0), position and scale work from the node's lower left corner, so
    // moving the node by minus the rectangle's origin brings that origin to the corner of the
    // texture. In device pixels, with a view scale of 2, a 100x50 rectangle at (10, 20) gives a
    // 200x100 texture and the position (-20, -40).
    node->setAnchorPoint(Vec2(0, 0));
    if (devicePixels) {
        rect.size.width *= viewX;
        rect.size.height *= viewY;
        node->setScaleX(scaleX * viewX);
        node->setScaleY(scaleY * viewY);
        node->setPosition(Vec2(-rect.origin.x * viewX, -rect.origin.y * viewY));
    } else {
        node->setPosition(Vec2(-rect.origin.x, -rect.origin.y));
    }
    // Both ways out after this point must call it, or the node stays moved and scaled on screen.
    auto restore = [&] {
        node->setAnchorPoint(anchor);
        node->setPosition(position);
        node->setScaleX(scaleX);
        node->setScaleY(scaleY);
    };

    eng::RenderTexture* rt =
        eng::RenderTexture::create(static_cast<int>(rect.size.width), static_cast<int>(rect.size.height),
                                   eng::Texture2D::PixelFormat::RGBA8888, eng::RenderTexture::DepthStencil::D24S8);
    if (!rt) {
        restore();
        QD_LOG("%s: %s %dx%d", "captureScreen", "no render texture of", static_cast<int>(rect.size.width),
               static_cast<int>(rect.size.height));
        return nullptr;
    }
    // Holds the render texture until the read-back is done; the release after newImage balances
    // it.
    rt->retain();

    // These flags and the parallax offset are shared state that applies to this one visit, and
    // they are put back after the read-back. A return added in between would leave them on for
    // later drawing. The offset is taken after the node was moved, so it holds the capture
    // position.
    s_isCaptureScreen = true;
    s_isCaptureScreenFrameSize = devicePixels;
    s_isCaptureScreenOffset = node->getPosition();
    eng::Parallax::setVisitOffset(-node->getPosition());

    rt->beginWithClear(0, 0, 0, 0);
    node->visit();
    rt->end();
    // Runs the renderer at once, so that the node's drawing has reached the texture before
    // newImage reads it and before the node is restored.
    d->getRenderer()->render();

    restore();
    eng::Image* image = rt->newImage(true);
    rt->release();
    s_isCaptureScreen = false;
    s_isCaptureScreenFrameSize = false;
    eng::Parallax::setVisitOffset(Vec2(0, 0));
    if (!image) {
        QD_LOG("%s: %s", "captureScreen", "read-back failed");
        return nullptr;
    }
    // The old screenshot is dropped only now, so a capture that failed above leaves the previous
    // one available.
    releaseLastScreenShot();
    eng::Texture2D* texture = holdImage(image);
    image->release();
    return texture;
}

// Unlike captureScreen, this drops the previous screenshot before anything else, so a null render
// or a failed read-back leaves none.
eng::Texture2D* QDUtils::captureScreenFromRender(eng::RenderTexture* render) {
    releaseLastScreenShot();
    if (!render) return nullptr;
    eng::Image* image = render->newImage(true);
    if (!image) {
        QD_LOG("%s: %s", "captureScreenFromRender", "read-back failed");
        return nullptr;
    }
    eng::Texture2D* texture = holdImage(image);
    image->release();
    return texture;
}

// A null or empty name just clears the last screenshot. The name is remembered only when the
// texture loaded, so a failed load counts as no screenshot.
eng::Texture2D* QDUtils::captureScreenFromFile(const char* file) {
    releaseLastScreenShot();
    if (!file || !*file) return nullptr;
    eng::Texture2D* texture = cache()->addImage(file);
    if (texture) s_lastFile = file;
    return texture;
}

eng::Texture2D* QDUtils::getLastScreenShotTexture() {
    if (s_lastImage) {
        eng::Texture2D* t = cache()->getTextureForKey(kScreenShotKey);
        // The cache entry may have been removed in the meantime; the texture is then built again
        // from the held image.
        return t ? t : cache()->addImage(s_lastImage, kScreenShotKey);
    }
    if (!s_lastFile.empty()) return cache()->addImage(s_lastFile);
    return nullptr;
}

// The caller gets no reference of its own: the pointer holds until the next capture or release
// unless the caller retains it.
eng::Image* QDUtils::getLastScreenShotImage() { return s_lastImage; }

void QDUtils::releaseLastScreenShot() {
    if (s_lastImage) s_lastImage->release();
    s_lastImage = nullptr;
    dropImageTexture();
    if (!s_lastFile.empty()) {
        // The entry is removed by its full path, while s_lastFile keeps the name as the caller
        // gave it.
        cache()->removeTextureForKey(eng::FileUtils::getInstance()->fullPathForFilename(s_lastFile));
        s_lastFile.clear();
    }
}

// ---------------------------------------------------------------- saving

bool QDUtils::saveLastScreenShot(const char* path, bool toRGB, bool unpremultiply) {
    if (!path || !*path) return false;
    if (s_lastImage) {
        // A straight copy: the engine's save would divide premultiplied pixels a second time, and the held
        // image stays as captured for the next save.
        eng::Image* copy = new eng::Image();
        bool ok = copy->initWithRawData(s_lastImage->getData(), s_lastImage->getDataLen(), s_lastImage->getWidth(),
                                        s_lastImage->getHeight(), 8, false);
        // Works on the copy and must come before the save. Each step runs only if the one before
        // succeeded, and the copy is released either way.
        if (ok && unpremultiply) QDGraphics::unblendAlpha(copy);
        ok = ok && copy->saveToFile(path, toRGB);
        copy->release();
        if (!ok) QD_LOG("%s: %s %s", "saveLastScreenShot", "cannot write", path);
        return ok;
    }
    if (!s_lastFile.empty()) {
        std::string full = eng::FileUtils::getInstance()->fullPathForFilename(s_lastFile);
        // The file is copied byte for byte unless a ".png" has to lose its alpha; only then is it
        // decoded and written again. unpremultiply plays no part for a screenshot that came from a
        // file.
        if (!toRGB || !endWith(s_lastFile, ".png")) return copyFile(full.c_str(), path);  // logs its failure
        eng::Image* image = new eng::Image();
        bool ok = image->initWithImageFile(s_lastFile) && image->saveToFile(path, true);
        image->release();
        if (!ok) QD_LOG("%s: %s %s", "saveLastScreenShot", "cannot write", path);
        return ok;
    }
    QD_LOG("%s: %s", "saveLastScreenShot", "no screenshot");
    return false;
}

std::string QDUtils::saveLastScreenShot(bool jpg, bool unpremultiply) {
    std::string folder = getTemporaryFolderPath();
    if (folder.empty()) {
        QD_LOG("%s: %s", "saveLastScreenShot", "no temporary folder");
        return std::string();
    }
    // The name is fixed, so each save replaces the last one of the same type. The folder path has
    // to end with a slash, as none is added here.
    std::string path = folder + "screenshot" + (jpg ? ".jpg" : ".png");
    return saveLastScreenShot(path.c_str(), jpg, unpremultiply) ? path : std::string();
}

std::string QDUtils::saveLastScreenShotToSystemAlbum(const char* folder, bool jpg, bool unpremultiply) {
    std::string path = callaction_retstr(5, folder ? folder : "");
    if (path.empty()) {
        // "/" or the working folder is no album.
        QD_LOG("%s: %s", "saveLastScreenShotToSystemAlbum", "no album folder");
        return std::string();
    }
    if (path.back() != '/') path += "/";
    // The folder name also becomes a file name prefix, without its slashes so that it adds no
    // directory level: "Trip/2" puts "Trip2" in front of the time stamp.
    if (folder && *folder) path += replaceAll(folder, "/", "");
    path += getSystemYMDHMS() + (jpg ? ".jpg" : ".png");
    if (!saveLastScreenShot(path.c_str(), jpg, unpremultiply)) return std::string();
    // The Java side is told only once the file has been written.
    callaction_void(17, path.c_str());
    callaction_void(34, "");
    return path;
}

// ---------------------------------------------------------------- Bezier paths

std::vector<std::vector<eng::BezierConfig>> QDUtils::preReadBezierPlist(const char* file) {
    BezierFile f = readBezierFile(file);
    std::vector<std::vector<eng::BezierConfig>> out;
    for (const auto& curve : f.curves) {
        std::vector<eng::BezierConfig> configs;
        // Needs no range check, since readBezierFile drops curves with an index outside points.
        // Dropped curves leave no gap: if the second of three is rejected, the third comes out at
        // index 1.
        for (int i : curve) configs.push_back(f.points[i]);
        out.push_back(std::move(configs));
    }
    return out;
}

std::vector<std::vector<Vec2>> QDUtils::readBezierPonitsFromPlist(const char* file, int spacing, int samples) {
    std::vector<std::vector<Vec2>> out;
    for (const auto& c : preReadBezierPlist(file)) {
        std::vector<Vec2> points;
        for (size_t j = 1; j < c.size(); ++j)
            getPointVector(points, c[j - 1].endPosition, c[j - 1].controlPoint_2, c[j].controlPoint_1, c[j].endPosition,
                           spacing, samples);
        // getPointVector leaves out the end of its segment, because the next one starts there;
        // only the curve's last point has to be added. A curve with a single point gives an empty
        // list.
        if (c.size() > 1) points.push_back(c.back().endPosition);
        out.push_back(std::move(points));
    }
    return out;
}

// Appends to out without clearing it, which lets the caller chain segments. The points are even in
// t, not in distance.
void QDUtils::getPointVector(std::vector<Vec2>& out, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                             int spacing, int samples) {
    // A spacing below 1 could divide by zero, and a single sample would measure only p0 against
    // itself, a length of 0.
    spacing = std::max(1, spacing);
    samples = std::max(2, samples);
    // The last chord (up to t = 1) is left out of the estimate.
    float length = 0;
    Vec2 previous = p0;
    for (int k = 0; k < samples; ++k) {
        Vec2 p = bezierPoint(p0, p1, p2, p3, static_cast<float>(k) / samples);
        length += previous.distance(p);
        previous = p;
    }
    // A straight segment of 100 with evenly spread handles and 10 samples measures 90; a spacing
    // of 20 then gives n = 4, at t = 0, 0.25, 0.5 and 0.75. A segment measuring less than the
    // spacing adds nothing, not even p0.
    int n = static_cast<int>(length / spacing);
    for (int i = 0; i < n; ++i) out.push_back(bezierPoint(p0, p1, p2, p3, static_cast<float>(i) / n));
}

// Each curve becomes a Place at its first point and one BezierTo for each further index. duration
// counts per segment: three indices at 2 seconds run for 4. The actions are not retained here.
std::vector<std::vector<eng::FiniteTimeAction*>> QDUtils::readBezierActionPlist(const char* file, float duration,
                                                                                bool closed) {
    BezierFile f = readBezierFile(file);
    std::vector<std::vector<eng::FiniteTimeAction*>> out;
    int count = static_cast<int>(f.points.size());
    for (const auto& curve : f.curves) {
        std::vector<eng::FiniteTimeAction*> actions;
        if (curve.empty()) {
            // An empty curve still gets an empty list, so later curves keep their position.
            out.push_back(actions);
            continue;
        }
        actions.push_back(eng::Place::create(f.points[curve[0]].endPosition));
        for (size_t k = 1; k < curve.size(); ++k) {
            int i = curve[k];
            bool last = k + 1 == curve.size();
            // Handle 1 is the outgoing handle of the point before in the points list, not in the curve.
            int end = closed && last ? 0 : i;
            int before = end == 0 ? count - 1 : end - 1;
            eng::BezierConfig c;
            c.controlPoint_1 = f.points[before].controlPoint_2;
            c.controlPoint_2 = f.points[end].controlPoint_1;
            c.endPosition = f.points[end].endPosition;
            actions.push_back(eng::BezierTo::create(duration, c));
        }
        out.push_back(std::move(actions));
    }
    return out;
}
