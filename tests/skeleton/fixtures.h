// Small skeletons, an atlas and a fake page loader shared by the runtime tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"

namespace fixtures {

// Gives each page a fake texture pointer and a fixed size; records what it was asked.
struct FakePageLoader : skel::AtlasPageLoader {
    // The default matches the size line of kAtlas. Tests change these before making an atlas; 0 x
    // 0 stands for a texture whose size is unknown.
    int width = 64, height = 64;
    std::string failOn;  // a path whose load fails
    // Successful loads are recorded by full path and unloads by page name. A failed load appears
    // in neither list.
    std::vector<std::string> loaded, unloaded;
    // Only the address matters: tests compare rendererObject with it to see that a page or
    // attachment carries what this loader supplied.
    int token = 0;
    bool load(skel::AtlasPage& page, const std::string& path) override {
        // Fails before the page is touched or anything is recorded, so the loaded list holds only
        // pages that need unloading.
        if (path == failOn) return false;
        loaded.push_back(path);
        page.rendererObject = &token;
        // Overwrites whatever size the page has at this moment. The atlas tests expect a size line
        // in the text to win all the same, so the final page size can differ from these numbers.
        page.width = width;
        page.height = height;
        return true;
    }
    void unload(skel::AtlasPage& page) override { unloaded.push_back(page.name); }
};

// One 64 x 64 page.
inline const char* kAtlas =
    "\n"
    "test.png\n"
    "size: 64, 64\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "body\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 20, 10\n"
    "  orig: 20, 10\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "head\n"
    "  rotate: true\n"
    "  xy: 20, 0\n"
    "  size: 8, 16\n"
    "  orig: 10, 18\n"
    "  offset: 1, 1\n"
    "  index: -1\n"
    "red/body\n"
    "  rotate: false\n"
    "  xy: 0, 20\n"
    "  size: 20, 10\n"
    "  orig: 20, 10\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "blue/body\n"
    "  rotate: false\n"
    "  xy: 0, 30\n"
    "  size: 20, 10\n"
    "  orig: 20, 10\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "blue/head\n"
    "  rotate: false\n"
    "  xy: 40, 0\n"
    "  size: 10, 18\n"
    "  orig: 10, 18\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "cloth\n"
    "  rotate: false\n"
    "  xy: 32, 32\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "weighted\n"
    "  rotate: false\n"
    "  xy: 48, 32\n"
    "  size: 16, 16\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

// Bones: root; hip (10, 20) turned 90; arm on hip, x 5, scaleX 2; hand on arm, x 4, not inheriting rotation;
// tail on hip, y 3, scaleX 0.5, not inheriting scale. Two skins besides the default, every attachment kind,
// and animations with events.
inline const char* kSkeleton = R"({
"skeleton": {"hash": "h1", "spine": "2.1.27", "width": 40, "height": 40},
"bones": [
  {"name": "root"},
  {"name": "hip", "parent": "root", "x": 10, "y": 20, "rotation": 90},
  {"name": "arm", "parent": "hip", "x": 5, "scaleX": 2, "length": 10},
  {"name": "hand", "parent": "arm", "x": 4, "inheritRotation": false},
  {"name": "tail", "parent": "hip", "y": 3, "scaleX": 0.5, "inheritScale": false}
],
"slots": [
  {"name": "body", "bone": "hip", "attachment": "body"},
  {"name": "head", "bone": "arm", "color": "ff800080", "attachment": "head", "additive": true},
  {"name": "hitbox", "bone": "root", "attachment": "box"},
  {"name": "cloth", "bone": "root", "attachment": "cloth"},
  {"name": "weights", "bone": "root", "attachment": "weighted"}
],
"skins": {
  "default": {
    "body": {"body": {"width": 20, "height": 10}},
    "head": {"head": {"x": 1, "y": 2, "width": 10, "height": 18}},
    "hitbox": {"box": {"type": "boundingbox", "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}},
    "cloth": {"cloth": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                        "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4, "width": 16, "height": 16}},
    "weights": {"weighted": {"type": "skinnedmesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                             "vertices": [1, 0, 1, 2, 1,   1, 1, 0, 0, 1,   2, 0, 0, 0, 0.5, 1, 0, 0, 0.5],
                             "hull": 3}}
  },
  "red": {
    "body": {"body": {"name": "red/body", "width": 20, "height": 10}}
  },
  "blue": {
    "body": {"body": {"name": "blue/body", "width": 20, "height": 10}},
    "head": {"head": {"name": "blue/head", "width": 10, "height": 18}}
  }
},
"events": {
  "step": {"int": 3, "float": 0.5, "string": "left"},
  "sound": {}
},
"animations": {
  "walk": {
    "bones": {
      "hip": {
        "rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
        "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 10, "y": -10}]
      }
    },
    "events": [{"time": 0.2, "name": "step"}, {"time": 0.6, "name": "step", "string": "right", "int": 7}]
  },
  "jump": {
    "bones": {
      "hip": {"rotate": [{"time": 0, "angle": 0}]},
      "arm": {"scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 0.5, "x": 2, "y": 3},
                        {"time": 1, "x": 1, "y": 1}]}
    },
    "slots": {
      "head": {
        "attachment": [{"time": 0.5, "name": null}],
        "color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]
      }
    },
    "events": [{"time": 1, "name": "sound"}]
  },
  "wave": {
    "ffd": {"default": {"cloth": {"cloth": [{"time": 0}, {"time": 1, "offset": 4, "vertices": [5, 5]}]}}},
    "drawOrder": [{"time": 0.5, "offsets": [{"slot": "cloth", "offset": -3}]}, {"time": 1}]
  },
  "eased": {
    "bones": {
      "root": {"translate": [{"time": 0, "x": 0, "y": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 2, "x": 100, "y": 0}]}
    }
  }
}
})";

// Lets unique_ptr release an atlas through dispose(), which also unloads its pages, rather than
// through a plain delete. It is not called for a null pointer, so a failed creation needs no
// special handling.
struct AtlasFree {
    void operator()(skel::Atlas* a) const { skel::Atlas::dispose(a); }
};
using AtlasPtr = std::unique_ptr<skel::Atlas, AtlasFree>;

// The folder is empty, so the loader sees bare page names such as "test.png". The loader must
// outlive the returned pointer, because releasing the atlas calls its unload(). Text that cannot
// be parsed gives an empty pointer, which callers have to check.
inline AtlasPtr makeAtlas(FakePageLoader& loader, const std::string& text = kAtlas) {
    return AtlasPtr(skel::Atlas::createFromText(text.data(), text.size(), "", nullptr, &loader));
}

// Reads kSkeleton (or another text) over the test atlas.
inline std::unique_ptr<skel::SkeletonData> readSkeleton(skel::Atlas* atlas, const std::string& text = kSkeleton,
                                                        std::string* error = nullptr) {
    // The reader exists only for this call. The skeleton data it returns is used after the reader
    // is gone, so the two must be released separately.
    skel::SkeletonJson* json = skel::SkeletonJson::create(atlas);
    // Takes ownership of the data straight away.
    std::unique_ptr<skel::SkeletonData> data(json->readSkeletonData(text));
    // Copied into the caller's string before the reader is disposed, since its message cannot be
    // asked for afterwards. It is written on success too, so an old message in the string does not
    // linger.
    if (error) *error = json->getError();
    skel::SkeletonJson::dispose(json);
    return data;
}

}  // namespace fixtures
