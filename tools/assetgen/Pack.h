// The asset pack generator: reads source folders and writes every file they describe.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/assetgen/Doc.h"
#include "tools/assetgen/Image.h"
#include "tools/assetgen/Source.h"

namespace assetgen {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Pack {
public:
    // outDir: the pack folder (created when needed). With dryRun nothing is written, but every
    // output and reference is still collected (the pack check lists them so).
    explicit Pack(std::string outDir, bool dryRun = false, std::string fontPath = kDefaultFont);

    // Reads every "*.assets" file below dir, in sorted path order. False on an unreadable folder or
    // a parse error (see errors()).
    bool addSourceDir(const std::string& dir);
    // One source text (tests).
    bool addSourceText(const std::string& text, const std::string& name);

    // Generates every entry read so far; false when any failed (the rest are still generated).
    bool generate();

    // Removes files (and then empty folders) under the pack folder that this run did not write, so a
    // source taken away takes its files along. keep: top-level names to leave alone (the build
    // system's own files when the pack shares its folder).
    bool prune(const std::set<std::string>& keep = {});

    // Pack-relative paths written, in generation order.
    const std::vector<std::string>& outputs() const { return outputs_; }
    // Pack-relative files the outputs name (images of a layout, a sheet's texture, ...): they must
    // exist in the pack for it to be whole.
    const std::set<std::string>& references() const { return references_; }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::string& outDir() const { return outDir_; }

    // For the kinds' generators.
    bool emit(const Entry& e, const std::string& rel, const std::string& bytes);
    bool emitPng(const Entry& e, const std::string& rel, const Canvas& c);
    void refer(const std::string& rel);
    bool fail(const Entry& e, const std::string& why);
    Font& font() { return *font_; }

private:
    bool run(const Entry& e);

    std::string outDir_;
    bool dryRun_;
    std::unique_ptr<Font> font_;
    std::vector<Entry> entries_;
    std::vector<std::string> outputs_;
    std::set<std::string> written_;
    std::set<std::string> references_;
    std::vector<std::string> errors_;
};

// Generators, one per kind of entry (in the kind's own file).
bool genImage(Pack& p, const Entry& e);
bool genSheet(Pack& p, const Entry& e);
bool genLayout(Pack& p, const Entry& e);
bool genOldLayout(Pack& p, const Entry& e);
bool genSkeleton(Pack& p, const Entry& e);
bool genSound(Pack& p, const Entry& e);
bool genParticle(Pack& p, const Entry& e);
bool genBezier(Pack& p, const Entry& e);
bool genPhysics(Pack& p, const Entry& e);
bool genPlist(Pack& p, const Entry& e);
bool genCopy(Pack& p, const Entry& e);
bool genBitmapFont(Pack& p, const Entry& e);
bool genTileMap(Pack& p, const Entry& e);

// Shared by the generators.
// The style of an image entry from its options (color, outline, shape, radius, label); label
// defaults to the file name without its folder and extension.
bool readImageStyle(Pack& p, const Entry& e, const std::string& path, ImageStyle& st);
// Path helpers on '/'-separated relative paths.
std::string dirOf(const std::string& path);   // "a/b/c.png" -> "a/b/"
std::string baseOf(const std::string& path);  // "a/b/c.png" -> "c.png"
std::string stemOf(const std::string& path);  // "a/b/c.png" -> "c"
// A path relative to a folder: "a/b/c.png" from "a/" -> "b/c.png" (folder must be a prefix).
std::string relativeTo(const std::string& path, const std::string& folder);

// Packs rectangles (with a margin) into the smallest power-of-two page, shelf by shelf, tallest
// first; ties keep the given order. Positions are top-left; false when nothing up to 4096 fits.
struct PackRect {
    int w, h;
    int x = 0, y = 0;
};
bool packRects(std::vector<PackRect>& rects, int margin, int& pageW, int& pageH);

}  // namespace assetgen
