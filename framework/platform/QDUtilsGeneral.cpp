// QDUtils: time, random numbers, the click throttle, text, file-name, folder, geometry and node helpers.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "engine/base/Mat4.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Random.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsBridgeState.h"

// Time of the last accepted click for each key, on the monotonic clock, not the wall clock that
// millisecond() reads.
std::map<std::string, int64_t> QDUtils::s_canClickLastTimeMap;
bool QDUtils::s_isCaptureScreen = false;
bool QDUtils::s_isCaptureScreenFrameSize = false;
eng::Vec2 QDUtils::s_isCaptureScreenOffset;

namespace {
// Optional: when it is null or returns false, playParticle centres on the parent's content size.
QDUtils::ContentRectInNodeHook s_contentRectHook = nullptr;

bool hasBadPathPart(const std::string& name) {
    // Deliberately strict: ".." is refused anywhere, so "a..b.png" is dropped too, and an empty
    // name counts as bad.
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           name.find("..") != std::string::npos || name.empty();
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}
}  // namespace

// ---------------------------------------------------------------- time and random numbers

int64_t QDUtils::millisecond() {
    // The wall clock: it goes on while the device sleeps, so an absence is measured whole.
    int64_t micros = eng::Clock::wallMillis() * 1000;
    // Whole seconds and the remainder are added as doubles, which hold present-day millisecond
    // counts exactly: 1234567 ms splits into 1234 s and 567000 us and comes back as 1234567.
    double seconds = double(micros / 1000000);
    double usec = double(micros % 1000000);
    return int64_t(seconds * 1000.0 + usec * 0.001);
}

void QDUtils::randomize() {
    // Seeds the generator that randomInt draws from. A virtual clock takes the engine's seed so
    // that runs repeat; otherwise the seed is in whole seconds, so two calls within one second
    // restart the same sequence.
    srand48(eng::Clock::isVirtual() ? long(eng::seedSource() & 0xffffffffu) : long(millisecond() / 1000));
}

uint32_t QDUtils::randomDeviceSeed() {
    if (eng::Clock::isVirtual()) return uint32_t(eng::seedSource());
    std::random_device device;
    return uint32_t(device());
}

int64_t QDUtils::clockSeed() {
    // The mask drops the top bit, so the signed result cannot be negative.
    return eng::Clock::isVirtual() ? int64_t(eng::seedSource() & 0x7fffffffffffffffULL) : millisecond();
}

int QDUtils::randomInt(int n) {
    // Avoids a division by zero. lrand48 is never negative, so a positive n gives 0 to n - 1.
    if (n == 0) return 0;
    return int(lrand48() % n);
}

bool QDUtils::canClick(const char* key, long ms) {
    // A null key shares the entry of the empty key.
    std::string k = key ? key : "";
    int64_t now = eng::Clock::nowMillis();  // monotonic: a clock set back cannot block clicks
    auto it = s_canClickLastTimeMap.find(k);
    if (it == s_canClickLastTimeMap.end()) {
        s_canClickLastTimeMap.emplace(k, now);
        return true;
    }
    int64_t elapsed = now - it->second;
    // The wait must be exceeded: with ms = 3000, a click after exactly 3000 is refused and one
    // after 3001 accepted. A refused click leaves the stored time alone, so rapid tapping does not
    // prolong the block.
    if (elapsed <= int64_t(ms)) return false;
    it->second = now;
    return true;
}

// ---------------------------------------------------------------- text

bool QDUtils::equals(const std::string& s, const char* other) { return other && s == other; }

bool QDUtils::equals(const char* s, const char* other) {
    // Two nulls are equal, null and a string are not; strcmp must not see either null.
    if (!s || !other) return s == other;
    return std::strcmp(s, other) == 0;
}

bool QDUtils::startWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool QDUtils::startWith(const char* s, const char* prefix) {
    if (!s || !prefix) return false;
    return startWith(std::string(s), std::string(prefix));
}

bool QDUtils::endWith(const std::string& s, const std::string& suffix) {
    // The length test comes first because the subtraction would wrap around for a suffix longer
    // than the text.
    return suffix.size() <= s.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool QDUtils::endWith(const char* s, const char* suffix) {
    if (!s || !suffix) return false;
    return endWith(std::string(s), std::string(suffix));
}

void QDUtils::split(const std::string& text, const std::string& delimiters, std::vector<std::string>& out) {
    size_t pos = 0;
    while (true) {
        // Every character of delimiters separates, and a run of them counts once. ",a,,b," split
        // at "," gives "", "a", "b": a leading separator leaves an empty piece, a trailing one
        // leaves none. Pieces are appended to out, and empty text adds one empty piece.
        size_t a = text.find_first_of(delimiters, pos);
        if (a == std::string::npos || delimiters.empty()) {
            out.push_back(text.substr(pos));
            return;
        }
        out.push_back(text.substr(pos, a - pos));
        pos = text.find_first_not_of(delimiters, a);
        if (pos == std::string::npos) return;
    }
}

void QDUtils::split(const char* text, const char* delimiters, std::vector<std::string>& out) {
    split(std::string(text ? text : ""), std::string(delimiters ? delimiters : ""), out);
}

bool QDUtils::replace(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return false;
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    // Changes the first occurrence and no other; replaceAll handles the rest.
    text.replace(at, from.size(), to);
    return true;
}

std::string QDUtils::replace(const char* s, const char* from, const char* to) {
    std::string text = s ? s : "";
    replace(text, from ? from : "", to ? to : "");
    return text;
}

void QDUtils::replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    if (to.find(from) != std::string::npos) {
        // Rescanning would never end: replace each occurrence of the original text once instead.
        size_t pos = 0;
        while ((pos = text.find(from, pos)) != std::string::npos) {
            text.replace(pos, from.size(), to);
            // Steps over the inserted text, so "a" -> "aa" turns "aba" into "aabaa" and ends.
            pos += to.size();
        }
        return;
    }
    // Until none is left, so a replacement that joins with its neighbours into a new occurrence
    // ("a///b", "//" -> "/") is replaced too. Nothing before the last hit can hold a new one, so the
    // search goes on from just before it.
    const size_t limit = text.size() + (size_t(1) << 20);
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stops once the text is more than 1 MiB longer than it was, leaving it partly replaced;
        // without this bound, replacements that keep forming new occurrences could run until
        // memory is gone.
        if (text.size() > limit) {
            QD_LOG("%s: %s", "replaceAll", "replacement keeps growing the text, stopped");
            return;
        }
        // A new occurrence can begin at most from.size() - 1 characters before the insertion.
        // "a///b" becomes "a//b" at position 1, the search resumes at 0 and gives "a/b". The test
        // keeps the unsigned position from wrapping below 0.
        pos = pos >= from.size() - 1 ? pos - (from.size() - 1) : 0;
    }
}

std::string QDUtils::replaceAll(const char* s, const char* from, const char* to) {
    std::string text = s ? s : "";
    replaceAll(text, from ? from : "", to ? to : "");
    return text;
}

void QDUtils::stringAddInt(std::string& text, int n, int digits) {
    // printf reads a negative width as left alignment, and the upper limit keeps the number inside
    // buf. With three digits 7 gives "007", -7 gives "-07" and 1234 stays whole.
    if (digits < 0) digits = 0;
    if (digits > 64) digits = 64;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%0*d", digits, n);
    text += buf;
}

std::string QDUtils::stringAddInt(const char* s, int n, int digits) {
    std::string text = s ? s : "";
    stringAddInt(text, n, digits);
    return text;
}

void QDUtils::parseIntString(const char* s, std::vector<int>& out) {
    // Nothing is added for null or empty text. Otherwise numbers are appended to what out holds:
    // "12,7,x," adds 12, 7 and 0, since atoi reads "x" as 0 and the final comma adds nothing.
    if (!s || !*s) return;
    std::string text = s;
    size_t start = 0;
    size_t comma = text.find(',', 1);
    while (true) {
        if (comma == std::string::npos) {
            if (start < text.size()) out.push_back(std::atoi(text.c_str() + start));
            return;
        }
        out.push_back(std::atoi(text.substr(start, comma - start).c_str()));
        start = comma + 1;
        if (start >= text.size()) return;
        comma = text.find(',', start + 1);
    }
}

void QDUtils::parsePositionCString(const char* s, float& x, float& y) {
    if (!s) return;
    std::string text = s;
    size_t comma = text.find(',');
    // x and y keep the caller's values when there is no pair to read, so callers set them
    // beforehand.
    if (comma == std::string::npos || text.size() < 2) return;
    // The first and last characters frame the pair, whatever they are.
    size_t last = text.size() - 1;
    // For "{12,34}" the comma is at 3 and the last index is 6, which cuts out "12" and "34". A
    // piece that is no number reads as 0.
    std::string xs = comma > 1 ? text.substr(1, comma - 1) : std::string();
    std::string ys = comma + 1 < last ? text.substr(comma + 1, last - comma - 1) : std::string();
    x = float(std::atof(xs.c_str()));
    y = float(std::atof(ys.c_str()));
}

eng::Vec2 QDUtils::parsePositionString(const std::string& s) {
    float x = 0, y = 0;
    parsePositionCString(s.c_str(), x, y);
    return eng::Vec2(x, y);
}

eng::Color3B QDUtils::parseColorString(const std::string& text) {
    std::vector<std::string> parts;
    size_t bars = std::count(text.begin(), text.end(), '|');
    if (bars < 2) return eng::Color3B::BLACK;
    size_t a = text.find('|'), b = text.find('|', a + 1);
    // Values wrap into a byte: 300 becomes 44 and, through the unsigned conversion, -1 becomes
    // 255.
    auto channel = [](const std::string& p) { return uint8_t(unsigned(std::atoi(p.c_str())) % 256); };
    // The last piece runs to the end of the text, but atoi stops at a further bar, so
    // "10|20|30|40" still gives 10, 20, 30.
    return eng::Color3B(channel(text.substr(0, a)), channel(text.substr(a + 1, b - a - 1)), channel(text.substr(b + 1)));
}

// ---------------------------------------------------------------- file names

char** QDUtils::createFileList(const char* prefix, int count, int start, int digits) {
    if (count <= 0) return nullptr;
    // The caller owns the array and each name and must return them through deleteFileList with the
    // same count. ("run", 3, 1, 2) gives run01.png, run02.png and run03.png; a name keeps at most
    // 99 characters.
    char** list = new char*[size_t(count)];
    for (int i = 0; i < count; ++i) {
        list[i] = new char[100];
        std::string name = stringAddInt(prefix, start + i, digits) + ".png";
        // Bounded: a long prefix is cut, never written past the buffer.
        std::snprintf(list[i], 100, "%s", name.c_str());
    }
    return list;
}

void QDUtils::deleteFileList(char** list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) delete[] list[i];
    delete[] list;
}

std::string QDUtils::createFileName(const char* prefix, int n, int digits, const char* ext) {
    // Null selects ".png", while an empty ext gives a name without an extension.
    return stringAddInt(prefix, n, digits) + (ext ? ext : ".png");
}

std::string QDUtils::createFileNameSuffix(const char* prefix, int a, int b, int digits) {
    std::string s = stringAddInt(prefix, a, digits) + "-";
    stringAddInt(s, b, digits);
    return s + ".png";
}

std::string QDUtils::getFilePath(const std::string& file) {
    size_t slash = file.rfind('/');
    // The slash stays, so getFilePath plus getFileName gives the original text back.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string QDUtils::getFileName(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

int QDUtils::getFileNameNo(const std::string& file) {
    size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    // The number needs a slash before it and a dot after it: "img/12.png" gives 12, "12.png" gives
    // -1. A name that is no number gives 0.
    if (slash == std::string::npos || dot == std::string::npos || dot < slash) return -1;
    return std::atoi(file.substr(slash + 1, dot - slash - 1).c_str());
}

void QDUtils::removeFileSuffix(std::string& file, const std::string& suffix) {
    if (suffix.empty()) return;
    size_t at = file.rfind(suffix);
    size_t dot = file.rfind('.');
    if (at == std::string::npos || dot == std::string::npos || dot < at) return;
    // A slash after the hit means it lies in a folder name, which must stay.
    if (file.find('/', at) != std::string::npos) return;
    // Cuts from the suffix up to the last dot, with whatever stands between: with "-hd", both
    // "a-hd.png" and "a-hd12.png" become "a.png".
    file.erase(at, dot - at);
}

void QDUtils::addFileSuffix(std::string& file, const std::string& separator, const std::string& add) {
    // The old suffix goes first, so repeated calls replace instead of piling up: "a-2.png" with
    // "-" and 3 becomes "a-3.png".
    removeFileSuffix(file, separator);
    size_t dot = file.rfind('.');
    if (dot == std::string::npos) return;
    file.insert(dot, separator + add);
}

void QDUtils::addFileSuffix(std::string& file, const std::string& separator, int n) {
    addFileSuffix(file, separator, std::to_string(n));
}

// ---------------------------------------------------------------- files and folders

bool QDUtils::fileExists(const char* file) {
    if (!file || !*file) return false;
    return eng::FileUtils::getInstance()->isFileExist(file);
}

std::string QDUtils::getWritableFolderPath(const char* name) {
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    std::string path = fu->getWritablePath();
    if (!name || !*name) return path;
    std::string sub = name;
    // A name that could lead out of the writable folder is refused, and the caller gets the
    // writable folder itself.
    if (sub[0] == '/' || sub.find("..") != std::string::npos || sub.find('\\') != std::string::npos) {
        QD_LOG("%s: %s %s", "getWritableFolderPath", "refused folder name", name);
        return path;
    }
    if (sub.back() != '/') sub += '/';
    size_t from = 0;
    // mkdir makes one level at a time, so "a/b" creates "a/" and then "a/b/". The slash added
    // above guarantees that find succeeds in each round. The path is returned whether or not a
    // folder could be made.
    while (from < sub.size()) {
        size_t slash = sub.find('/', from);
        path += sub.substr(from, slash + 1 - from);
        if (!fu->isDirectoryExist(path)) ::mkdir(path.c_str(), 0755);
        from = slash + 1;
    }
    return path;
}

// There is no separate cache area: the same name gives the same folder as getWritableFolderPath.
std::string QDUtils::getCachesFolderPath(const char* name) { return getWritableFolderPath(name); }

std::string QDUtils::getTemporaryFolderPath() { return callaction_retstr(40, ""); }

int QDUtils::deleteFile(const char* path) {
    if (!path) return -1;
    return std::remove(path);
}

bool QDUtils::copyFile(const char* from, const char* to) {
    if (!from || !to || !*from || !*to) return false;
    // Device and inode numbers identify a file however it is spelled, so a link or a "./" in one
    // path cannot hide that both are the same.
    struct stat src, dst;
    if (::stat(from, &src) != 0 || !S_ISREG(src.st_mode)) {
        QD_LOG("%s: %s %s", "copyFile", "cannot read", from);
        return false;
    }
    // Copying a file onto itself would only empty it.
    if (::stat(to, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        QD_LOG("%s: %s %s", "copyFile", "source and destination are the same file:", to);
        return false;
    }
    bool failed = false;
    // The flag tells an unreadable source from an empty one; the latter is copied as an empty
    // file.
    eng::Data data = eng::FileUtils::readFileAtPath(from, &failed);
    if (failed) return false;  // logged by the read
    // A temporary file beside the destination, renamed over it: a failure leaves the old file whole.
    return eng::FileUtils::writeFileAtomically(to, data.getBytes(), size_t(data.isNull() ? 0 : data.getSize()));
}

static std::string formatLocalTime(const char* format) {
    // The engine's wall clock, so a scripted run in virtual time names the same day on any date.
    int64_t ms = eng::Clock::wallMillis();
    // Rounds down before 1970 too: -1 ms gives second -1, where plain division would give 0.
    std::time_t t = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string QDUtils::getSystemYMDHMS() { return formatLocalTime("%Y%m%d%H%M%S"); }

std::string QDUtils::getSystemYMD() { return formatLocalTime("%Y%m%d"); }

void QDUtils::getFolderFiles(const std::string& folder, std::vector<std::string>& out, const std::string& suffix,
                             int sortMode) {
    std::string writable = eng::FileUtils::getInstance()->getWritablePath();
    // The app's private storage ("/data/data/" on the device; the writable folder of any host).
    const bool privateStorage = startWith(folder, std::string("/data/data/")) ||
                                (!writable.empty() && (startWith(folder, writable) || folder + "/" == writable));
    // Private folders are read directly; any other folder is asked of Java with action 28. Both
    // ways append full paths to out and take no subfolders of their own accord.
    if (privateStorage) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        while (const dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            // Skips "." and ".." together with hidden files.
            if (name.empty() || name[0] == '.') continue;
            std::string full = joinPath(folder, name);
            struct stat st;
            // Folders are left out; an entry whose stat fails is kept. An empty suffix below
            // matches every name.
            if (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            if (endWith(name, suffix)) out.push_back(full);
        }
        ::closedir(dir);
    } else {
        if (folder.find('|') != std::string::npos || suffix.find('|') != std::string::npos) {
            QD_LOG("%s: %s %s", "getFolderFiles", "separator in folder or suffix, not asked", folder.c_str());
            return;
        }
        std::string answer = callaction_retstr(28, (folder + "|" + suffix).c_str());
        size_t pos = 0, bar;
        // A bar closes each name instead of separating two: "a.png|b.png|" gives both, and text
        // after the last bar is not read.
        while ((bar = answer.find('|', pos)) != std::string::npos) {
            std::string name = answer.substr(pos, bar - pos);
            pos = bar + 1;
            // Names from outside become path parts: nothing that climbs or crosses folders.
            if (hasBadPathPart(name)) {
                if (!name.empty()) QD_LOG("%s: %s %s", "getFolderFiles", "dropped name", name.c_str());
                continue;
            }
            out.push_back(joinPath(folder, name));
        }
    }
    // The whole list, as given and as found.
    if (sortMode == 1) std::sort(out.begin(), out.end());
    else if (sortMode == 2) std::reverse(out.begin(), out.end());
}

// ---------------------------------------------------------------- geometry

float QDUtils::radianToDegree(float r) { return r * 57.29578f; }

float QDUtils::degreeToRadian(float d) { return d * 0.017453292f; }

float QDUtils::twoPointRadian(const eng::Vec2& a, const eng::Vec2& b) {
    eng::Vec2 d = a - b;
    // The zero tests avoid dividing by zero. The result is the slope of the line, from -pi/2 to
    // pi/2, and does not tell which point lies on which side; twoPointRadianNormal adds that.
    if (d.y == 0) return 0;
    if (d.x == 0) return float(M_PI / 2);
    return std::atan(d.y / d.x);
}

float QDUtils::twoPointRadianNormal(const eng::Vec2& a, const eng::Vec2& b) {
    eng::Vec2 d = a - b;
    float r = twoPointRadian(a, b);
    // Turns the slope into the direction from b to a, from 0 up to 2 pi. A difference of (1,-1)
    // gives -0.785 and becomes 5.498; (-1,1) becomes 2.356; (-1,-1) has slope 0.785 and becomes
    // 3.927. Two equal points give pi.
    if (d.x > 0) {
        if (r < 0 && d.y <= 0) r += float(2 * M_PI);
    } else if (!(d.y > 0 && r >= 0)) {
        r += float(M_PI);
    }
    return r;
}

float QDUtils::twoPointDegreeNormal(const eng::Vec2& a, const eng::Vec2& b) {
    return twoPointRadianNormal(a, b) * 57.29578f;
}

float QDUtils::subDegree(float a, float b) {
    float c = a - b;
    // The smaller angle between two headings, for inputs from 0 to 360: 350 and 10 differ by 340,
    // which gives 20, and swapped they give -340 and again 20.
    if (c < -180) return c + 360;
    if (c < 0) return -c;
    if (c > 180) return 360 - c;
    return c;
}

void QDUtils::zoomRect(eng::Rect& rect, float f) {
    // The origin moves first because it needs the old size. Width 100 and f = 1.2 shift x by -10
    // and widen to 120, so the centre stays put.
    rect.origin.x -= rect.size.width * (f - 1) * 0.5f;
    rect.origin.y -= rect.size.height * (f - 1) * 0.5f;
    rect.size.width *= f;
    rect.size.height *= f;
}

eng::Rect QDUtils::calculateAABBInWorld(eng::Node* node) {
    if (!node) return eng::Rect::ZERO;
    eng::Rect box = node->getBoundingBox();
    eng::Node* parent = node->getParent();
    if (!parent) return box;
    // The bounding box is already in the parent's coordinates, so the parent's transform is
    // applied, not the node's own; that would count the node's placement twice.
    return eng::rectApply(box, parent->getNodeToWorldTransform());
}

eng::Rect QDUtils::combineAABBInWorld(const eng::Rect& rect, eng::Node* node) {
    if (!node) return rect;
    return rect.unionWithRect(calculateAABBInWorld(node));
}

eng::Rect QDUtils::combineAABBInWorld(const std::vector<eng::Node*>& nodes) {
    eng::Rect r = eng::Rect::ZERO;
    bool any = false;
    for (eng::Node* n : nodes) {
        if (!n) continue;
        // The first node sets the box. Starting from the zero rect would stretch the union to the
        // world origin.
        r = any ? combineAABBInWorld(r, n) : calculateAABBInWorld(n);
        any = true;
    }
    return r;
}

std::vector<eng::Vec2*>* QDUtils::cloneCcpArray(const std::vector<eng::Vec2*>* list) {
    auto* copy = new std::vector<eng::Vec2*>();
    if (!list) return copy;
    copy->reserve(list->size());
    // Each point is copied, and a null becomes a zero point so that indexes still match. The
    // caller owns list and points: releaseCcpArray frees both, clearCcpArray just the points.
    for (eng::Vec2* p : *list) copy->push_back(new eng::Vec2(p ? *p : eng::Vec2()));
    return copy;
}

void QDUtils::clearCcpArray(std::vector<eng::Vec2*>* list) {
    if (!list) return;
    for (eng::Vec2* p : *list) delete p;
    list->clear();
}

void QDUtils::releaseCcpArray(std::vector<eng::Vec2*>* list) {
    clearCcpArray(list);
    delete list;
}

// ---------------------------------------------------------------- nodes

eng::Node* QDUtils::findChildByTag(eng::Node* root, int tag) {
    if (!root) return nullptr;
    // All direct children are tested before any is searched deeper, so a near match wins over one
    // further down. The root itself is not tested.
    for (eng::Node* c : root->getChildren())
        if (c->getTag() == tag) return c;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* found = findChildByTag(c, tag)) return found;
    return nullptr;
}

eng::Node* QDUtils::findChildByNameStartWith(eng::Node* root, const std::string& prefix) {
    if (!root) return nullptr;
    for (eng::Node* c : root->getChildren())
        if (startWith(c->getName(), prefix)) return c;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* found = findChildByNameStartWith(c, prefix)) return found;
    return nullptr;
}

bool QDUtils::isVisibleInParent(eng::Node* node) {
    if (!node) return false;
    // One hidden ancestor hides the node, so the whole chain up to the root must be visible.
    for (eng::Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

eng::Vec2 QDUtils::getNodeToWorldScale(eng::Node* node) {
    eng::Vec2 s(1, 1);
    for (eng::Node* n = node; n; n = n->getParent()) {
        // Multiplies the node's own scale with that of every ancestor: 2 under a parent at 0.5
        // gives 1.
        s.x *= n->getScaleX();
        s.y *= n->getScaleY();
    }
    return s;
}

float QDUtils::getNodeToWorldRotation(eng::Node* node) {
    float r = 0;
    for (eng::Node* n = node; n; n = n->getParent()) r += n->getRotationSkewX();
    return r;
}

eng::Vec2 QDUtils::getNodeToWorldRotationXY(eng::Node* node) {
    eng::Vec2 r;
    for (eng::Node* n = node; n; n = n->getParent()) {
        r.x += n->getRotationSkewX();
        r.y += n->getRotationSkewY();
    }
    return r;
}

void QDUtils::setNodeAnchorPoint(eng::Node* node, const eng::Vec2& anchor) {
    if (!node) return;
    eng::Vec2 old = node->getAnchorPoint();
    const eng::Size& size = node->getContentSize();
    eng::Vec2 pos = node->getPosition();
    // Moves the position by the distance between the anchors, so the node stays where it is: from
    // (0,0) to (0.5,0.5) a 100 by 40 node at scale 1 shifts by (50,20). Rotation does not enter
    // this sum; setNodeAnchorPoint2 goes through the node's transform instead.
    pos.x -= (old.x - anchor.x) * size.width * node->getScaleX();
    pos.y -= (old.y - anchor.y) * size.height * node->getScaleY();
    node->setPosition(pos);
    node->setAnchorPoint(anchor);
}

void QDUtils::setNodeAnchorPoint2(eng::Node* node, const eng::Vec2& anchor) {
    if (!node) return;
    if (!node->isIgnoreAnchorPointForPosition()) {
        const eng::Size& size = node->getContentSize();
        // Must be taken while the old anchor still applies: it is the world point the new anchor
        // has to land on. Nodes that ignore the anchor for their position need no move.
        eng::Vec2 world = node->convertToWorldSpace(eng::Vec2(size.width * anchor.x, size.height * anchor.y));
        eng::Node* parent = node->getParent();
        node->setPosition(parent ? parent->convertToNodeSpace(world) : world);
    }
    node->setAnchorPoint(anchor);
}

void QDUtils::setContentRectInNodeHook(ContentRectInNodeHook hook) { s_contentRectHook = hook; }

eng::Particles* QDUtils::playParticle(const char* file, eng::Node* parent, int z, bool autoRemove, bool centred,
                                      const eng::Vec2& pos, float scale, float rotation) {
    if (!file || !*file || !parent) return nullptr;
    eng::Particles* particles = eng::Particles::create(file);
    if (!particles) {
        QD_LOG("%s: %s %s", "playParticle", "cannot read", file);
        return nullptr;
    }
    particles->setAutoRemoveOnFinish(autoRemove);
    eng::Vec2 at = pos;
    if (centred) {
        eng::Rect r;
        // The hook may decline by returning false, which falls back to the content size. In both
        // cases pos goes unused when centred is set.
        if (s_contentRectHook && s_contentRectHook(parent, r)) {
            at = eng::Vec2(r.getMidX(), r.getMidY());
        } else {
            const eng::Size& size = parent->getContentSize();
            at = eng::Vec2(size.width * 0.5f, size.height * 0.5f);
        }
    }
    particles->setPosition(at);
    particles->setScale(scale);
    particles->setRotation(rotation);
    // The file path becomes the node's name, so findChildByNameStartWith can find the effect
    // again.
    parent->addChild(particles, z, std::string(file));
    return particles;
}

void QDUtils::showScene(eng::Scene* scene, float t) {
    if (!scene) return;
    eng::Director* d = eng::Director::getInstance();
    if (t != 0.f) {
        // If no fade can be made, the scene is still shown, without a transition.
        if (eng::Scene* fade = eng::FadeTransition::create(t, scene)) {
            d->replaceScene(fade);
            return;
        }
    }
    d->replaceScene(scene);
}

// The given scene is already a transition; time 0 keeps it from being wrapped in a fade.
void QDUtils::showScene(eng::Scene* transition) { showScene(transition, 0.f); }

// ---------------------------------------------------------------- design and device coordinates

namespace {
struct ViewScale {
    // Without a view these defaults leave coordinates unchanged.
    float sx = 1, sy = 1, ox = 0, oy = 0;
};
ViewScale viewScale() {
    ViewScale v;
    if (eng::View* view = eng::Director::getInstance()->getOpenGLView()) {
        v.sx = view->getScaleX();
        v.sy = view->getScaleY();
        v.ox = view->getViewPortRect().origin.x;
        v.oy = view->getViewPortRect().origin.y;
    }
    return v;
}
float applyAlignment(float base, float origin, QDAlignment a) {
    // base already contains the origin once. For 100 at scale 1.5 with origin 20 it is 170;
    // QDAlignmentTwice gives 190, QDAlignmentNone 150, any other alignment 170.
    if (a == QDAlignmentTwice) return base + origin;
    if (a == QDAlignmentNone) return base - origin;
    return base;
}
}  // namespace

float QDUtils::design2RuntimeX(int v, QDAlignment a) {
    ViewScale s = viewScale();
    return applyAlignment(float(v) * s.sx + s.ox, s.ox, a);
}

float QDUtils::design2RuntimeY(int v, QDAlignment a) {
    ViewScale s = viewScale();
    return applyAlignment(float(v) * s.sy + s.oy, s.oy, a);
}

float QDUtils::design2RuntimeW(int v) { return float(v) * viewScale().sx; }

float QDUtils::design2RuntimeH(int v) { return float(v) * viewScale().sy; }

float QDUtils::runtime2DesignW(int v) {
    float s = viewScale().sx;
    // A scale of 0 would divide by zero, so the value is returned unscaled.
    return s != 0 ? float(v) / s : float(v);
}

float QDUtils::runtime2DesignH(int v) {
    float s = viewScale().sy;
    return s != 0 ? float(v) / s : float(v);
}

namespace qdutils_detail {
void resetGeneralState() {
    QDUtils::s_canClickLastTimeMap.clear();
    QDUtils::s_isCaptureScreen = false;
    QDUtils::s_isCaptureScreenFrameSize = false;
    QDUtils::s_isCaptureScreenOffset = eng::Vec2();
}
}  // namespace qdutils_detail
