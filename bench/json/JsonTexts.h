// About 1 MB each of the two JSON shapes the game reads most: a scene-editor layout (newer export: nested
// "Content"/"ObjectData"/"Children" objects with many keys) and a 2.x skeleton with many bones, slots and
// animations. Deterministic, so every run and both readers see the same bytes.
#pragma once

#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace jsonbench {

// Generates two large JSON strings, each built on first use inside a static initialiser and then
// returned by reference for the rest of the program. Both append pieces to one string and keep
// adding whole units, node trees in the layout and animations in the skeleton, until it reaches 1
// MiB, then close the open brackets. Fixed seeds drive the numbers, and each draw advances the
// generator, so adding or removing one changes the values after it.
inline const std::string& layoutText() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(-2000, 2000);
        std::uniform_real_distribution<double> unit(0, 1);
        std::string s;
        s.reserve((1 << 20) + 4096);
        int counter = 0;
        // Appends one node and, recursively, its children. It is a std::function because the
        // lambda calls itself by name. With five children per node down to depth 3, one call from
        // the top writes 1 + 5 + 25 + 125 = 156 nodes, and ids are given to a parent before its
        // children.
        std::function<void(int)> node = [&](int depth) {
            int id = counter++;
            // Must hold all keys of one node: snprintf cuts longer text, which would break the
            // JSON. Children are not in it, as they are appended straight to s.
            char buffer[1400];
            // Node 14, for example, gets folder p004, green 128 + 14 = 142, size 46 x 62 and
            // action tag -1000042. Its touch flag is false because 14 is not a multiple of 3, and
            // it has random skews because 14 is a multiple of 7; other ids get 0.
            std::snprintf(
                buffer, sizeof buffer,
                "{\"FileData\":{\"Type\":\"Normal\",\"Path\":\"game/scene/p00%d/"
                "item_%d.png\",\"Plist\":\"\"},"
                "\"BlendFunc\":{\"Src\":1,\"Dst\":771},\"AnchorPoint\":{\"ScaleX\":%.4f,\"ScaleY\":%.4f},"
                "\"Position\":{\"X\":%.4f,\"Y\":%.4f},\"Scale\":{\"ScaleX\":1.0000,\"ScaleY\":%.4f},"
                "\"CColor\":{\"A\":255,\"R\":255,\"G\":%d,\"B\":255},\"IconVisible\":false,"
                "\"PrePosition\":{\"X\":%.4f,\"Y\":%.4f},\"PreSize\":{\"X\":0.0000,\"Y\":0.0000},"
                "\"LeftMargin\":%.4f,\"RightMargin\":%.4f,\"TopMargin\":%.4f,\"BottomMargin\":%.4f,"
                "\"Size\":{\"X\":%d.0000,\"Y\":%d.0000},\"Name\":\"Node_%d\",\"Tag\":%d,\"ActionTag\":%d,"
                "\"RotationSkewX\":%.4f,\"RotationSkewY\":%.4f,\"VisibleForFrame\":true,\"TouchEnable\":%s,"
                "\"UserData\":\"item%d\",\"CallBackType\":\"Click\",\"CallBackName\":\"onItem%d\","
                "\"ctype\":\"SpriteObjectData\"",
                id % 10, id, unit(rng), unit(rng), pos(rng), pos(rng), 0.5 + unit(rng), 128 + id % 128,
                unit(rng), unit(rng), pos(rng), pos(rng), pos(rng), pos(rng), 32 + id % 200, 48 + id % 100,
                id, id, -id * 3 - 1000000, id % 7 ? 0.0 : pos(rng), id % 7 ? 0.0 : pos(rng),
                id % 3 ? "false" : "true", id, id);
            // The object is still open here; its children follow and the brace after them closes
            // it.
            s += buffer;
            if (depth < 3) {
                s += ",\"Children\":[";
                for (int c = 0; c < 5; ++c) {
                    if (c) s += ",";
                    node(depth + 1);
                }
                s += "]";
            } else {
                s += ",\"Children\":[]";
            }
            s += "}";
        };
        // Opens the root, both "Content" objects, "ObjectData" and its "Children" array. The
        // closing text after the loop must match this nesting.
        s = "{\"ID\":\"2f4c7a1e-layout\",\"Version\":\"3.10.0.0\",\"Name\":\"scene\",\"Content\":{"
            "\"Content\":{"
            "\"Animation\":{\"Duration\":0,\"Speed\":1.0000,\"Timelines\":[]},\"AnimationList\":[],"
            "\"ObjectData\":{\"Name\":\"Scene\",\"Tag\":1,\"ctype\":\"GameNodeObjectData\",\"Size\":{\"X\":"
            "2160.0000,\"Y\":1080.0000},\"Children\":[";
        bool first = true;
        // The size is checked between trees, so the last one is finished in full and the text ends
        // somewhat above 1 MiB.
        while (s.size() < (1u << 20)) {
            if (!first) s += ",";
            first = false;
            node(0);
        }
        s += "]},\"UsedResources\":[]}},\"Type\":\"Scene\"}";
        return s;
    }();
    return text;
}

// Every bone, slot, skin attachment and timeline target refers to something that exists, so the skeleton
// reader accepts the whole file (regions are found by any loader that accepts every name).
inline const std::string& skeletonText() {
    static const std::string text = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(-300, 300);
        std::uniform_real_distribution<double> unit(0, 1);
        std::string s;
        s.reserve((1 << 20) + 65536);
        char b[512];
        // Formats one short piece through the shared 512-byte buffer. Longer pieces would be cut,
        // so lists are written element by element.
        auto add = [&](const char* format, auto... args) {
            std::snprintf(b, sizeof b, format, args...);
            s += b;
        };
        const int bones = 160, slots = 120;
        s = "{\"skeleton\":{\"hash\":\"q2Kx9bC1vL0aZ3yT\",\"spine\":\"2.1.27\",\"width\":612.5,\"height\":"
            "840.25,\"images\":\"./images/\"},\"bones\":[{\"name\":\"root\"}";
        for (int i = 1; i < bones; ++i) {
            // Three children per bone: bone4 hangs from bone1, bone13 from bone4 and bone159 from
            // bone52. The parent's number is always lower, so it has been listed before the child.
            std::string parent = i <= 3 ? "root" : "bone" + std::to_string((i - 1) / 3);
            add(",{\"name\":\"bone%d\",\"parent\":\"%s\",\"length\":%.2f,\"x\":%.2f,\"y\":%.2f,\"rotation\":%"
                ".2f",
                i, parent.c_str(), 10 + 50 * unit(rng), pos(rng), pos(rng), 360 * unit(rng) - 180);
            if (i % 4 == 0) add(",\"scaleX\":%.3f,\"scaleY\":%.3f", 0.5 + unit(rng), 0.5 + unit(rng));
            if (i % 9 == 0) s += ",\"inheritRotation\":false";
            s += "}";
        }
        // The two constrained bones must be parent and child, which (13 - 1) / 3 = 4 gives. The
        // target, bone7, hangs from bone2 and so lies outside that chain.
        s +=
            "],\"ik\":[{\"name\":\"ik0\",\"bones\":[\"bone4\",\"bone13\"],\"target\":\"bone7\",\"mix\":0.8}],"
            "\"slots\":[";
        for (int i = 0; i < slots; ++i) {
            // Slots 0 to 119 go to bone1 to bone120, never to the root.
            add("%s{\"name\":\"slot%d\",\"bone\":\"bone%d\",\"attachment\":\"img%d\"", i ? "," : "", i,
                1 + i % (bones - 1), i);
            // The last two digits are the alpha: slot 5 gets 133, written as 85. The highest
            // value, 128 + 115 = 243, still fits two digits.
            if (i % 5 == 0) add(",\"color\":\"ffffff%02x\"", 128 + i);
            if (i % 11 == 0) s += ",\"additive\":true";
            s += "}";
        }
        s += "],\"skins\":{\"default\":{";
        for (int i = 0; i < slots; ++i) {
            add("%s\"slot%d\":{\"img%d\":{\"x\":%.2f,\"y\":%.2f,\"rotation\":%.2f,\"width\":%d,\"height\":%"
                "d}",
                i ? "," : "", i, i, pos(rng), pos(rng), 180 * unit(rng), 20 + i, 30 + i);
            // Every sixth slot also has a mesh. Its counts belong together: 16 texture points, 16
            // vertices, a hull of 16, and 14 triangles whose highest index is 13 + 2 = 15.
            if (i % 6 == 0) {
                add(",\"mesh%d\":{\"type\":\"mesh\",\"uvs\":[", i);
                for (int v = 0; v < 16; ++v) add("%s%.5f,%.5f", v ? "," : "", unit(rng), unit(rng));
                s += "],\"triangles\":[";
                for (int t = 0; t < 14; ++t) add("%s%d,%d,%d", t ? "," : "", t, t + 1, t + 2);
                s += "],\"vertices\":[";
                for (int v = 0; v < 16; ++v) add("%s%.2f,%.2f", v ? "," : "", pos(rng), pos(rng));
                add("],\"hull\":16,\"width\":%d,\"height\":%d}", 40 + i, 50 + i);
            }
            s += "}";
        }
        s += "}},\"events\":{\"step\":{\"int\":1},\"sound\":{\"string\":\"voice\"},\"hit\":{\"float\":0.5}},"
             "\"animations\":{";
        // The keys below rotate through these four endings, so the reader meets keys without a
        // curve, stepped ones and Bezier ones.
        const char* curves[] = {"", ",\"curve\":\"stepped\"", ",\"curve\":[0.25,0,0.75,1]",
                                ",\"curve\":[0.372,0.01,0.681,0.99]"};
        int anim = 0;
        while (s.size() < (1u << 20)) {
            add("%s\"anim%d\":{\"slots\":{", anim ? "," : "", anim);
            for (int k = 0; k < 6; ++k) {
                // The six slots of one animation are always different, since k * 13 reaches just
                // 65 of 120, so no key repeats. Animation 0 uses slots 0, 13, 26, 39, 52 and 65.
                int slot = (anim * 7 + k * 13) % slots;
                // The middle colour key lies between 0.1 and 1.1, which keeps the times rising
                // towards 1.3333. The attachment named is the one the skin gives this slot, and
                // null then clears it.
                add("%s\"slot%d\":{\"color\":[{\"time\":0,\"color\":\"ffffffff\"},{\"time\":%.4f,\"color\":"
                    "\"ff%02x%02xff\",\"curve\":[0.25,0,0.75,1]},{\"time\":1.3333,\"color\":\"ffffff00\"}],"
                    "\"attachment\":[{\"time\":0,\"name\":\"img%d\"},{\"time\":0.6667,\"name\":null}]}",
                    k ? "," : "", slot, 0.1 + unit(rng), k * 20, k * 30, slot);
            }
            s += "},\"bones\":{";
            for (int k = 0; k < 24; ++k) {
                // 7 and 159 share no factor, so the 24 bones of an animation differ even when the
                // sum wraps: in animation 0, k = 23 gives 161 % 159 = 2 and so bone3.
                int bone = 1 + (anim * 5 + k * 7) % (bones - 1);
                add("%s\"bone%d\":{\"rotate\":[", k ? "," : "", bone);
                double t = 0;
                // Each step adds at least 0.1, so key times start at 0 and rise strictly.
                for (int f = 0; f < 5; ++f, t += 0.1 + 0.3 * unit(rng))
                    add("%s{\"time\":%.4f,\"angle\":%.2f%s}", f ? "," : "", t, 360 * unit(rng) - 180,
                        curves[(f + k) % 4]);
                s += "],\"translate\":[";
                t = 0;
                for (int f = 0; f < 3; ++f, t += 0.2 + 0.3 * unit(rng))
                    add("%s{\"time\":%.4f,\"x\":%.2f,\"y\":%.2f%s}", f ? "," : "", t, pos(rng) / 10,
                        pos(rng) / 10, curves[(f + k + 2) % 4]);
                s += "],\"scale\":[";
                t = 0;
                for (int f = 0; f < 2; ++f, t += 0.5)
                    add("%s{\"time\":%.4f,\"x\":%.3f,\"y\":%.3f}", f ? "," : "", t, 0.8 + 0.4 * unit(rng),
                        0.8 + 0.4 * unit(rng));
                s += "]}";
            }
            // The second event comes at 0.3 or later, after the first at 0.2, so the events stay
            // in time order.
            add("},\"events\":[{\"time\":0.2,\"name\":\"step\"},{\"time\":%.4f,\"name\":\"sound\",\"string\":"
                "\"voice_%d\"}]}",
                0.3 + unit(rng), anim);
            ++anim;
        }
        s += "}}";
        return s;
    }();
    return text;
}

}  // namespace jsonbench
