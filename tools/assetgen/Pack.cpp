// The generator's driver: source discovery, dispatch by kind, and the pack's file writing.
#include "tools/assetgen/Pack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace assetgen {

// The font path is only stored; the file is opened when text is first needed.
Pack::Pack(std::string outDir, bool dryRun, std::string fontPath)
    : outDir_(std::move(outDir)), dryRun_(dryRun), font_(std::make_unique<Font>(std::move(fontPath))) {}

// A bad file does not stop the loop, so one run reports the errors of all the files found.
bool Pack::addSourceDir(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors_.push_back(dir + ": not a folder");
        return false;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".assets") files.push_back(it->path());
    if (ec) {
        errors_.push_back(dir + ": " + ec.message());
        return false;
    }
    // Directory order depends on the file system; sorting makes the entry order repeatable.
    std::sort(files.begin(), files.end());
    bool ok = true;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // Tests the input stream, not ss: an empty file sets the fail bit on ss only and counts as
        // valid empty text.
        if (!in) {
            errors_.push_back(f.string() + ": unreadable");
            ok = false;
            continue;
        }
        ok = addSourceText(ss.str(), f.string()) && ok;
    }
    return ok;
}

// Parsing goes into a local list first, so a source with an error adds none of its entries.
bool Pack::addSourceText(const std::string& text, const std::string& name) {
    std::vector<Entry> parsed;
    std::string err;
    if (!parseSource(text, name, parsed, err)) {
        errors_.push_back(err);
        return false;
    }
    for (auto& e : parsed) entries_.push_back(std::move(e));
    return true;
}

bool Pack::run(const Entry& e) {
    using Gen = bool (*)(Pack&, const Entry&);
    // Built on the first call. A new kind needs its generator listed here, or run() rejects it as
    // unknown.
    static const std::map<std::string, Gen> kinds = {
        {"image", genImage},       {"sheet", genSheet},       {"layout", genLayout},
        {"oldlayout", genOldLayout}, {"skeleton", genSkeleton}, {"sound", genSound},
        {"particle", genParticle}, {"bezier", genBezier},     {"physics", genPhysics},
        {"plist", genPlist},       {"copy", genCopy},         {"bmfont", genBitmapFont},
        {"tmx", genTileMap},
    };
    auto it = kinds.find(e.kind);
    if (it == kinds.end()) return fail(e, "unknown kind \"" + e.kind + "\"");
    return it->second(*this, e);
}

// Errors from loading sources already make the result false, yet the entries still run. run(e)
// stands before && so that an earlier failure never skips it.
bool Pack::generate() {
    bool ok = errors_.empty();
    for (const auto& e : entries_) ok = run(e) && ok;
    return ok;
}

// Keeps outputs below outDir_: an absolute path would replace it when joined in emit(), and ".."
// would climb out. "a//b" and "a/" are refused too.
static bool validRelative(const std::string& rel) {
    if (rel.empty() || rel[0] == '/' || rel.back() == '/') return false;
    for (const auto& part : splitOn(rel, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

bool Pack::emit(const Entry& e, const std::string& rel, const std::string& bytes) {
    if (!validRelative(rel)) return fail(e, "bad output path \"" + rel + "\"");
    // The path is recorded before anything is written, so a dry run also finds duplicates, and
    // prune() spares a file whose writing failed.
    if (!written_.insert(rel).second) return fail(e, "\"" + rel + "\" is written twice");
    outputs_.push_back(rel);
    if (dryRun_) return true;
    fs::path full = fs::path(outDir_) / rel;
    std::error_code ec;
    fs::create_directories(full.parent_path(), ec);
    if (ec) return fail(e, "cannot make the folder of " + full.string() + ": " + ec.message());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches errors that show up only
    // then, such as a full disk.
    out.close();
    if (!out) return fail(e, "cannot write " + full.string());
    return true;
}

bool Pack::emitPng(const Entry& e, const std::string& rel, const Canvas& c) {
    // Skips the encoding; emit() returns before it uses the bytes in a dry run, but still checks
    // and records the path.
    if (dryRun_) return emit(e, rel, std::string());
    std::string bytes, err;
    if (!encodePng(c, bytes, err)) return fail(e, err);
    return emit(e, rel, bytes);
}

// Call it after generate(): files absent from written_ are deleted, so running it earlier would
// clear out the previous output. Names in keep count only at the top level of the output folder.
bool Pack::prune(const std::set<std::string>& keep) {
    if (dryRun_) return true;
    std::error_code ec;
    const fs::path root = fs::path(outDir_);
    if (!fs::is_directory(root, ec)) return true;
    std::vector<fs::path> stale, dirs;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it.depth() == 0 && keep.count(it->path().filename().string())) {
            // Leaves the contents of a kept folder unvisited, so nothing inside it can be listed
            // as stale.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) {
            dirs.push_back(it->path());
            continue;
        }
        // generic_string() uses '/' on every platform, matching the paths stored in written_.
        std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (!written_.count(rel)) stale.push_back(it->path());
    }
    if (ec) {
        errors_.push_back(outDir_ + ": " + ec.message());
        return false;
    }
    // Deletion waits until the walk is over, so the iterator never stands on an entry that has
    // been removed.
    for (const auto& f : stale) fs::remove(f, ec);
    // Deepest first, so a folder emptied by its children goes too.
    std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
    for (const auto& d : dirs)
        if (fs::is_empty(d, ec)) fs::remove(d, ec);
    return true;
}

void Pack::refer(const std::string& rel) { references_.insert(rel); }

// Always returns false, so callers can record the error and leave in one statement.
bool Pack::fail(const Entry& e, const std::string& why) {
    errors_.push_back(e.where() + ": " + e.kind + ": " + why);
    return false;
}

// Defaults are set first and options override them. The first bad option ends the call, leaving st
// partly filled.
bool readImageStyle(Pack& p, const Entry& e, const std::string& path, ImageStyle& st) {
    st.fill = colorFromName(path);
    if (const std::string* v = e.opt("color"))
        if (!parseColor(*v, st.fill)) return p.fail(e, "bad color \"" + *v + "\"");
    if (const std::string* v = e.opt("outline")) {
        if (*v == "none") st.hasOutline = false;
        else if (!parseColor(*v, st.outline)) return p.fail(e, "bad outline \"" + *v + "\"");
    }
    std::string shape = e.optOr("shape", "rect");
    if (shape == "rect") st.shape = Shape::Rect;
    else if (shape == "circle") st.shape = Shape::Circle;
    else if (shape == "round") st.shape = Shape::Round;
    else return p.fail(e, "bad shape \"" + shape + "\" (rect, circle, round)");
    long ow = 2;
    if (const std::string* v = e.opt("outlinewidth"))
        if (!parseInt(*v, ow) || ow < 0 || ow > 512) return p.fail(e, "bad outlinewidth \"" + *v + "\"");
    st.outlineWidth = static_cast<int>(ow);
    long r = 12;
    if (const std::string* v = e.opt("radius"))
        if (!parseInt(*v, r) || r < 0) return p.fail(e, "bad radius \"" + *v + "\"");
    st.radius = static_cast<int>(r);
    // Without a label option the picture shows its file name: "ui/btn.png" gives "btn". The word
    // "none" means no text.
    st.label = e.optOr("label", stemOf(path));
    if (st.label == "none") st.label.clear();
    return true;
}

// The slash is kept, so the result can be put straight before a file name; a path without a folder
// gives an empty string.
std::string dirOf(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

std::string baseOf(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string stemOf(const std::string& path) {
    std::string b = baseOf(path);
    size_t d = b.rfind('.');
    // A leading dot does not count as an extension: ".cfg" stays whole, while "a.tar.gz" gives
    // "a.tar".
    return d == std::string::npos || d == 0 ? b : b.substr(0, d);
}

// The folder must end in '/', as dirOf() returns it, or the remainder would start with a slash.
// Paths outside the folder come back unchanged.
std::string relativeTo(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// Places rectangles on shelves from left to right, with margin pixels between them and along the
// borders. Positions go into rects in the caller's order. On failure the page size is untouched,
// but x and y may hold values from a failed try. An empty list gives a 1x1 page.
bool packRects(std::vector<PackRect>& rects, int margin, int& pageW, int& pageH) {
    std::vector<size_t> order(rects.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Tallest first, so the first rectangle on a shelf sets its height. The stable sort keeps
    // equal heights in the given order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rects[a].h > rects[b].h; });
    long area = 0;
    int widest = 1;
    for (const auto& r : rects) {
        // The area is a lower bound that lets hopeless pages be skipped without a placement try.
        area += static_cast<long>(r.w + margin) * (r.h + margin);
        widest = std::max(widest, r.w + 2 * margin);
    }
    // Try pages in growing area, width first, so the result is the first that fits.
    for (int wExp = 0; wExp <= 12; ++wExp) {
        // Sides are powers of two up to 4096, with the height half the width or equal to it.
        for (int hExp = std::max(0, wExp - 1); hExp <= wExp; ++hExp) {
            int W = 1 << wExp, H = 1 << hExp;
            if (W < widest || static_cast<long>(W) * H < area) continue;
            int x = margin, y = margin, shelf = 0;
            bool fits = true;
            for (size_t i : order) {
                PackRect& r = rects[i];
                // Starts a new shelf below the tallest item of the current one. With margin 2,
                // 30x20 and 30x10 on a 64x32 page: the second would need 66 columns, moves to y =
                // 24 and needs 36 rows, so the try fails and 64x64 is used.
                if (x + r.w + margin > W) {
                    x = margin;
                    y += shelf + margin;
                    shelf = 0;
                }
                if (y + r.h + margin > H) {
                    fits = false;
                    break;
                }
                r.x = x;
                r.y = y;
                x += r.w + margin;
                shelf = std::max(shelf, r.h);
            }
            if (fits) {
                pageW = W;
                pageH = H;
                return true;
            }
        }
    }
    return false;
}

}  // namespace assetgen
