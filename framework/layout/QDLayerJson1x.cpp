// QDLayerJson1x: building the widget tree of an older-export layout, its sprite sheets and its key frame
// animations.
#include "framework/layout/QDLayerJson1x.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/actions/Actions.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/FileUtils.h"
#include "framework/layout/QDLayoutJsonValues.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "skeleton/Json.h"

using eng::Node;
using skel::Json;

namespace {

// Keeps the low eight bits, so an out-of-range value wraps instead of being clamped: 256 gives 0
// and -1 gives 255.
uint8_t byteOf(const Json* j, const char* key, int def) {
    return static_cast<uint8_t>(qdlayout::readInt(j, key, def) & 0xff);
}

// A missing channel counts as 255, so a widget without colour keys comes out white, which as a
// tint leaves its image unchanged.
eng::Color3B colorOf(const Json* j, const char* r, const char* g, const char* b) {
    return eng::Color3B(byteOf(j, r, 255), byteOf(j, g, 255), byteOf(j, b, 255));
}

// "path" of an object such as "fileNameData"; "" when absent.
std::string pathOf(const Json* j, const char* key) {
    // A null object is answered like a missing key, so callers can test the result for emptiness
    // alone.
    const Json* o = j ? Json::getItem(j, key) : nullptr;
    return o ? qdlayout::readString(o, "path", "") : std::string();
}

// The empty name is ruled out first, so the file utilities are asked about real names only.
bool exists(const std::string& file) {
    return !file.empty() && eng::FileUtils::getInstance()->isFileExist(file);
}

// The easing of one key-frame step by its "tweenType"; unknown codes ease nothing.
eng::ActionInterval* eased(eng::ActionInterval* a, int tween) {
    switch (tween) {
        case 1:
            return eng::EaseSineIn::create(a);
        case 2:
            return eng::EaseSineOut::create(a);
        case 3:
            return eng::EaseSineInOut::create(a);
        case 4:
            return eng::EaseQuadIn::create(a);
        case 5:
            return eng::EaseQuadOut::create(a);
        case 6:
            return eng::EaseQuadInOut::create(a);
        case 7:
            return eng::EaseCubicIn::create(a);
        case 8:
            return eng::EaseCubicOut::create(a);
        case 9:
            return eng::EaseCubicInOut::create(a);
        case 10:
            return eng::EaseQuartIn::create(a);
        case 11:
            return eng::EaseQuartOut::create(a);
        case 12:
            return eng::EaseQuartInOut::create(a);
        case 13:
            return eng::EaseQuintIn::create(a);
        case 14:
            return eng::EaseQuintOut::create(a);
        case 15:
            return eng::EaseQuintInOut::create(a);
        case 16:
            return eng::EaseExpoIn::create(a);
        case 17:
            return eng::EaseExpoOut::create(a);
        case 18:
            return eng::EaseExpoInOut::create(a);
        case 19:
            return eng::EaseCircleIn::create(a);
        case 20:
            return eng::EaseCircleOut::create(a);
        case 21:
            return eng::EaseCircleInOut::create(a);
        case 22:
            return eng::EaseElasticIn::create(a);
        case 23:
            return eng::EaseBackOut::create(a);
        case 24:
            return eng::EaseBackInOut::create(a);
        case 25:
            return eng::EaseBounceIn::create(a);
        case 26:
            return eng::EaseBounceOut::create(a);
        case 27:
            return eng::EaseBounceInOut::create(a);
        default:
            return a;
    }
}

// A parent's anchor point in points: where the export measures its children from.
eng::Vec2 anchorOffset(const Node* parent) {
    if (!parent) return eng::Vec2();
    const eng::Size s = parent->getContentSize();
    const eng::Vec2 a = parent->getAnchorPoint();
    return eng::Vec2(s.width * a.x, s.height * a.y);
}

}  // namespace

// Gives back the reference that readAnimations took on each action. Copying is disabled in the
// header because two records sharing these pointers would release them twice.
QDJsonAnimation::~QDJsonAnimation() {
    for (eng::Action* a : actions) a->release();
}

QDLayerJson1x::QDLayerJson1x() = default;

// The map holds plain pointers, so its own destructor would free neither the records nor the
// actions they retain.
QDLayerJson1x::~QDLayerJson1x() {
    clearAnimations();
}

// The new object starts with one reference: failure drops it at once, success hands it to the
// autorelease pool. A caller that wants to keep the layer must retain it or add it to a parent.
QDLayerJson1x* QDLayerJson1x::create(const char* file) {
    auto* l = new QDLayerJson1x();
    if (!l->initFromJsonFile(file)) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

// Exact, case-sensitive match. It serves both the "classname" of a child widget and the one inside
// its "options", and these two may differ. "ImageView" maps to the sprite kind here, not to
// JsonNodeTypeImageView.
JsonNodeType QDLayerJson1x::nodeTypeOf(const std::string& c) {
    static const struct {
        const char* name;
        JsonNodeType type;
    } kTypes[] = {
        {"Panel", JsonNodeTypeLayer},           {"ImageView", JsonNodeTypeSprite},
        {"Button", JsonNodeTypeButton},         {"Label", JsonNodeTypeLabel},
        {"YKSpineView", JsonNodeTypeSkeleton},  {"LabelBMFont", JsonNodeTypeBMFont},
        {"ScrollView", JsonNodeTypeScrollView}, {"ListView", JsonNodeTypeListView},
        {"PageView", JsonNodeTypePageView},
    };
    for (const auto& t : kTypes)
        if (c == t.name) return t.type;
    return JsonNodeTypeUnknown;
}

// Cascading makes a colour or opacity set on a widget reach its children too, so the fade of a key
// frame on a panel takes the panel's content with it.
Node* QDLayerJson1x::createJsonNodeByType(const char* name, JsonNodeType type, const char* file,
                                          const char* secondFile, bool horizontal) {
    Node* node = QDLayerJson::createJsonNodeByType(name, type, file, secondFile, horizontal);
    if (node) {
        node->setCascadeColorEnabled(true);
        node->setCascadeOpacityEnabled(true);
    }
    return node;
}

// Deleting a record releases its actions. The map is emptied as well, so the layer can be built
// again without finding freed records.
void QDLayerJson1x::clearAnimations() {
    for (auto& a : animations) delete a.second;
    animations.clear();
}

// ---------------------------------------------------------------- building

bool QDLayerJson1x::initFromJson(Json* json, const char* file) {
    if (!QDLayer::init() || !QDLayerJson::initFromJson(json, file)) return false;
    // A layer may be initialised more than once. Records of the previous layout refer to nodes of
    // the old tree, so they go before the new ones are read.
    clearAnimations();
    spriteSheetMode = false;
    const Json* textures = json ? Json::getItem(json, "textures") : nullptr;
    const Json* pngs = json ? Json::getItem(json, "texturesPng") : nullptr;
    const int count = textures ? textures->size : 0;
    // Sheets count only when each plist has its png: 3 plists with 2 pngs leave the mode off, and
    // image names are then loaded as files. The mode must be settled before the tree is read,
    // because readOptions picks its way of loading by it.
    if (count > 0 && pngs && pngs->size == count) {
        spriteSheetMode = true;
        // Sheet names are relative to the folder of the layout file, whereas image and font paths
        // in the widgets are used as they stand.
        const std::string folder = QDUtils::getFilePath(jsonFileName);
        const Json* p = pngs->child();
        for (const Json* t = textures->child(); t && p; t = t->next(), p = p->next()) {
            const std::string plist = folder + std::string(t->valueString());
            const std::string png = folder + std::string(p->valueString());
            // A sheet that fails is logged and the build goes on in sheet mode; its frames are
            // then reported one by one as widgets ask for them.
            if (!eng::FrameCache::getInstance()->addSpriteFramesWithFile(plist, png))
                QD_LOG("QDLayerJson1x: sprite sheet \"%s\" cannot be loaded", plist.c_str());
        }
    }
    // The root widget is read onto this layer itself, so its options set the layer's own size,
    // position and anchor.
    if (const Json* tree = json ? Json::getItem(json, "widgetTree") : nullptr)
        readWidget(tree, this, JsonNodeTypeLayer, true);
    const Json* animation = json ? Json::getItem(json, "animation") : nullptr;
    // Must follow the tree: animations look up their nodes by name in the registry and read the
    // size and anchor of each node's parent.
    if (const Json* list = animation ? Json::getItem(animation, "actionlist") : nullptr) readAnimations(list);
    return true;
}

// Works depth first: the widget's own options, then each child with its whole subtree, and only
// then is that child attached. The parent's size and anchor are therefore set before a child is
// placed against them.
Node* QDLayerJson1x::readWidget(const Json* widget, Node* node, JsonNodeType type, bool isRoot) {
    Node* result = readOptions(widget, node, type, isRoot);
    if (!result) return nullptr;
    const Json* children = Json::getItem(widget, "children");
    for (const Json* c = children ? children->child() : nullptr; c; c = c->next()) {
        const std::string cls = qdlayout::readString(c, "classname", "");
        const JsonNodeType t = nodeTypeOf(cls);
        const std::string name = qdlayout::readString(Json::getItem(c, "options"), "name", "");
        // The skipped widget takes its whole subtree with it, since its children are never
        // visited.
        if (t == JsonNodeTypeUnknown) {
            QD_LOG("QDLayerJson1x: widget \"%s\" of unknown class \"%s\" skipped in %s", name.c_str(),
                   cls.c_str(), jsonFileName.c_str());
            continue;
        }
        // These kinds need values from their options at creation (file names, direction), so
        // readOptions makes them and gets a null node here.
        const bool selfMade = t == JsonNodeTypeSkeleton || t == JsonNodeTypeScrollView ||
                              t == JsonNodeTypeListView || t == JsonNodeTypePageView;
        Node* made = selfMade ? nullptr : createJsonNodeByType(name.c_str(), t, nullptr, nullptr, false);
        if (!selfMade && !made) continue;
        Node* child = readWidget(c, made, t, false);
        if (!child) continue;
        readJsonNodeCompleted(name.c_str(), child);
        result->addChild(child);
        // The export measures from the parent's anchor point, the engine from its lower left
        // corner. In a parent of 200 x 100 anchored at its centre, a child at (-30, 10) moves to
        // (70, 60).
        child->setPosition(child->getPosition() + anchorOffset(result));
        // readOptions saved the position before this shift, so it has to be saved again or the
        // stored one would be off by the offset.
        if (QDBase* b = QDBase::convertToQDBase(child)) b->saveCurrentPosition();
        // The items are collected only now, when the scroll layer's children are attached and
        // placed and, for a list view, already moved by fixListViewTop in the inner call.
        if (auto* scroll = dynamic_cast<QDScrollLayer*>(child))
            scroll->initWithSubNodes(scroll->isClipAreaEnabled());
    }
    if (type == JsonNodeTypeListView) fixListViewTop(result);
    return result;
}

// Two kinds are at work: type, from the widget, decides how a node is made, while the class within
// the options decides which keys are applied. A null result means nothing was built, and
// readWidget then leaves the children unread.
Node* QDLayerJson1x::readOptions(const Json* widget, Node* node, JsonNodeType type, bool isRoot) {
    const Json* o = Json::getItem(widget, "options");
    // The options' own class says which keys they hold; each is applied only where the node takes it.
    const JsonNodeType optionType = nodeTypeOf(qdlayout::readString(o, "classname", ""));
    const std::string name = qdlayout::readString(o, "name", "");
    // By default a widget keeps the size its content gives it; width and height override that for
    // images, buttons, bitmap labels and skeleton touch areas only when this is false. Panels and
    // scroll kinds take the size regardless.
    const bool ignoreSize = Json_getBool(o, "ignoreSize", true);
    const eng::Size size(qdlayout::readFloat(o, "width", 0), qdlayout::readFloat(o, "height", 0));

    if (type == JsonNodeTypeSkeleton) {
        // The custom property is a JSON document packed into a string, so it is parsed on its own.
        // The values are copied into strings before the parsed tree is disposed of, and that
        // happens ahead of the early returns below.
        const std::string text = qdlayout::readString(o, "customProperty", "");
        Json* cp = text.empty() ? nullptr : Json::create(text.data(), text.size());
        const std::string file = qdlayout::readString(cp, "JsonFile", "");
        const std::string atlas = qdlayout::readString(cp, "AtlasFile", "");
        const std::string skin = qdlayout::readString(cp, "Skin", "");
        const std::string animation = qdlayout::readString(cp, "Animation", "");
        const bool loop = Json_getBool(cp, "AniLoop", false);
        if (cp) Json::dispose(cp);
        if (file.empty() || atlas.empty()) {
            QD_LOG("QDLayerJson1x: skeleton widget \"%s\" names no skeleton or atlas file; not built",
                   name.c_str());
            return nullptr;
        }
        node = createJsonNodeByType(name.c_str(), JsonNodeTypeSkeleton, file.c_str(), atlas.c_str(), false);
        // The factory is virtual and may give null or another class; the cast catches both.
        auto* skeleton = dynamic_cast<QDSkeletonAnimation*>(node);
        if (!skeleton) return nullptr;
        if (!skin.empty()) skeleton->setSkin(skin);
        if (!animation.empty()) skeleton->playAnimation(animation.c_str(), loop, 0);
    } else if (type == JsonNodeTypeScrollView || type == JsonNodeTypeListView ||
               type == JsonNodeTypePageView) {
        // Only 1 means vertical; an absent direction reads as 2 and so gives a horizontal layer.
        const bool horizontal = qdlayout::readInt(o, "direction", 2) != 1;
        node = createJsonNodeByType(name.c_str(), type, nullptr, nullptr, horizontal);
        auto* scroll = dynamic_cast<QDScrollLayer*>(node);
        if (!scroll) return nullptr;
        // The size is applied here because the switch below has no case for the scroll kinds.
        scroll->setContentSize(size);
        // The real area is set when the layer collects its items.
        if (Json_getBool(o, "editorClipAble", false)) scroll->setClipArea(eng::Rect(), false);
        scroll->setPagingEnabled(type == JsonNodeTypePageView);
    }
    if (!node) return nullptr;

    auto* sprite = dynamic_cast<QDSprite*>(node);
    auto* label = dynamic_cast<eng::Label*>(node);
    // Loads an image name as a sheet frame or a file; a missing file is reported once.
    auto load = [&](const std::string& path) {
        // In sheet mode the path is a frame name, not a file, so no file check is made.
        if (spriteSheetMode) {
            if (!sprite->initWithSpriteFrameName(path.c_str()))
                QD_LOG("QDLayerJson1x: sprite frame \"%s\" of \"%s\" is missing", path.c_str(), name.c_str());
        } else if (!exists(path) || !sprite->initWithFile(path.c_str(), true)) {
            QD_LOG("QDLayerJson1x: image \"%s\" of \"%s\" cannot be loaded; the node stays empty",
                   path.c_str(), name.c_str());
        }
    };
    // Options whose class does not fit the node change nothing here, yet the common properties
    // after the switch still apply.
    switch (optionType) {
        case JsonNodeTypeLayer:
            node->setContentSize(size);
            // The clip area is in the layer's own coordinates, from its origin to its full size.
            if (auto* layer = dynamic_cast<QDLayer*>(node); layer && Json_getBool(o, "clipAble", false))
                layer->setClipArea(eng::Rect(eng::Vec2(), size), false);
            break;
        case JsonNodeTypeSprite:
        case JsonNodeTypeButton: {
            // A button is handled through its sprite side too, so a node that is no sprite takes
            // none of these keys.
            if (!sprite) break;
            auto* button = optionType == JsonNodeTypeButton ? dynamic_cast<QDButton*>(node) : nullptr;
            if (optionType == JsonNodeTypeSprite) {
                const std::string image = pathOf(o, "fileNameData");
                if (!image.empty()) load(image);
            } else if (button) {
                const std::string normal = pathOf(o, "normalData");
                const std::string pressed = pathOf(o, "pressedData");
                const std::string disabled = pathOf(o, "disabledData");
                // The normal image is shown at once and also recorded by name; pressed and
                // disabled images are merely recorded, with no check here that they exist.
                if (!normal.empty()) {
                    load(normal);
                    button->setNormalFileName(normal.c_str());
                }
                if (!pressed.empty()) {
                    button->setSelectedFileName(pressed.c_str());
                    // A pressed image is already the visible feedback, so the move effect is
                    // turned off along with it.
                    button->noClickMoveEffect();
                }
                if (!disabled.empty()) button->setDisabledFileName(disabled.c_str());
                // Both keys must be present, though either may hold an empty string. The title has
                // its own colour keys; colorR, colorG and colorB below tint the button itself.
                if (qdlayout::hasItem(o, "text") && qdlayout::hasItem(o, "fontName"))
                    button->setTitle(qdlayout::readString(o, "text", "").c_str(),
                                     qdlayout::readString(o, "fontName", "").c_str(),
                                     qdlayout::readFloat(o, "fontSize", 20),
                                     colorOf(o, "textColorR", "textColorG", "textColorB"));
            } else {
                break;
            }
            sprite->setFlippedX(Json_getBool(o, "flipX", false));
            sprite->setFlippedY(Json_getBool(o, "flipY", false));
            // Comes after the images are loaded, so that the size from the file has the last word
            // over the image's own.
            if (!ignoreSize) sprite->setContentSize(size);
            node->setColor(colorOf(o, "colorR", "colorG", "colorB"));
            node->setOpacity(byteOf(o, "opacity", 255));
            break;
        }
        case JsonNodeTypeLabel: {
            if (!label) break;
            const float aw = qdlayout::readFloat(o, "areaWidth", 0),
                        ah = qdlayout::readFloat(o, "areaHeight", 0);
            // One zero side leaves the label unbounded in both directions. Fractions are dropped:
            // 120.7 x 40.2 becomes 120 x 40.
            if (aw != 0 && ah != 0) label->setDimensions(std::trunc(aw), std::trunc(ah));
            const eng::Color3B c = colorOf(o, "colorR", "colorG", "colorB");
            // The text colour is kept fully opaque; transparency comes from the node's opacity on
            // the next line.
            label->setTextColor(eng::Color4B(c.r, c.g, c.b, 255));
            label->setOpacity(byteOf(o, "opacity", 255));
            const float fontSize = std::trunc(qdlayout::readFloat(o, "fontSize", 20));
            const int h = qdlayout::readInt(o, "hAlignment", 1), v = qdlayout::readInt(o, "vAlignment", 1);
            // Codes other than 0 and 2 centre the text, as do absent keys, which read as 1.
            label->setAlignment(h == 0   ? eng::TextHAlignment::LEFT
                                : h == 2 ? eng::TextHAlignment::RIGHT
                                         : eng::TextHAlignment::CENTER,
                                v == 0   ? eng::TextVAlignment::TOP
                                : v == 2 ? eng::TextVAlignment::BOTTOM
                                         : eng::TextVAlignment::CENTER);
            // Without the key the label keeps the string it was created with; a bitmap label, by
            // contrast, is set to an empty text.
            if (qdlayout::hasItem(o, "text")) label->setString(qdlayout::readString(o, "text", ""));
            // Starts from the label's current configuration, so settings the layout does not
            // mention survive and an empty fontName keeps the present font file.
            eng::TTFConfig config = label->getTTFConfig();
            config.fontSize = fontSize;
            const std::string font = qdlayout::readString(o, "fontName", "");
            if (!font.empty()) config.fontFilePath = font;
            bool ttf = false;
            if (!config.fontFilePath.empty()) {
                ttf = exists(config.fontFilePath) && label->setTTFConfig(config);
                if (!ttf)
                    QD_LOG("QDLayerJson1x: font \"%s\" cannot be loaded; the system font is used",
                           config.fontFilePath.c_str());
            }
            // Reached both when the font file fails to load and when none is named; just the first
            // case is logged.
            if (!ttf) label->setSystemFontSize(fontSize);
            break;
        }
        case JsonNodeTypeBMFont: {
            if (!label) break;
            node->setColor(colorOf(o, "colorR", "colorG", "colorB"));
            node->setOpacity(byteOf(o, "opacity", 255));
            const std::string fnt = pathOf(o, "fileNameData");
            // The file is checked before the label is asked to load it. On failure the text and
            // size are still applied.
            if (!fnt.empty() && !(exists(fnt) && label->setBMFontFilePath(fnt, eng::Vec2())))
                QD_LOG("QDLayerJson1x: bitmap font \"%s\" cannot be loaded", fnt.c_str());
            label->setString(qdlayout::readString(o, "text", ""));
            if (!ignoreSize) label->setContentSize(size);
            break;
        }
        default:
            break;
    }

    node->setLocalZOrder(qdlayout::readInt(o, "ZOrder", 0));
    // Still relative to the parent's anchor point; readWidget adds the offset once the node has a
    // parent. The root is not shifted.
    node->setPosition(qdlayout::readFloat(o, "x", 0), qdlayout::readFloat(o, "y", 0));
    node->setScaleX(qdlayout::readFloat(o, "scaleX", 1.0f));
    node->setScaleY(qdlayout::readFloat(o, "scaleY", 1.0f));
    // Has to be set before the children are read, because their offset is worked out from this
    // anchor.
    node->setAnchorPoint(eng::Vec2(qdlayout::readFloat(o, "anchorPointX", 0.5f),
                                   qdlayout::readFloat(o, "anchorPointY", 0.5f)));
    node->setRotation(qdlayout::readFloat(o, "rotation", 0));
    node->setTag(qdlayout::readInt(o, "tag", 0));
    node->setVisible(Json_getBool(o, "visible", true));
    // The size of a skeleton widget is used as its touch area and does not alter its content size.
    if (auto* skeleton = dynamic_cast<QDSkeletonAnimation*>(node); skeleton && !ignoreSize)
        skeleton->setTouchAbleSize(size);
    // Runs after all the properties above, so the saved state is the one from the layout.
    if (QDBase* b = QDBase::convertToQDBase(node)) b->saveCurrentProperties();
    // The root is this layer itself and stays out of the registry, so neither getSubNode nor an
    // animation can reach it by its widget name. Other nodes are entered before their children,
    // which puts a parent ahead of its subtree.
    if (!isRoot) {
        addSubNode(name.c_str(), node);
        node->setName(name);
    }
    return node;
}

// ---------------------------------------------------------------- animation

void QDLayerJson1x::readAnimations(const Json* list) {
    for (const Json* a = list->child(); a; a = a->next()) {
        // Animations are found by name alone, so an unnamed one could not be played.
        if (!qdlayout::hasItem(a, "name")) continue;
        const std::string name = qdlayout::readString(a, "name", "");
        const Json* nodes = Json::getItem(a, "actionnodelist");
        if (!nodes || nodes->size == 0) continue;
        const bool loop = Json_getBool(a, "loop", false);
        // Seconds per frame number. With 0.1, frames 0, 10 and 25 give steps of 0, 1.0 and 1.5
        // seconds.
        const float unit = qdlayout::readFloat(a, "unittime", 0.1f);
        auto* record = new QDJsonAnimation();
        record->loop = loop;
        for (const Json* n = nodes->child(); n; n = n->next()) {
            Node* target = qdlayout::hasItem(n, "name")
                               ? getSubNode(qdlayout::readString(n, "name", "").c_str())
                               : nullptr;
            const Json* frames = Json::getItem(n, "actionframelist");
            // A track without a node or frames is left out, but the animation itself is still
            // stored and keeps its other tracks.
            if (!target || !frames || frames->size == 0) continue;
            // Taken once at load: key frames use the same origin as widget positions, and a parent
            // resized later does not move the stored targets.
            const eng::Vec2 offset = anchorOffset(target->getParent());
            std::vector<eng::FiniteTimeAction*> steps;
            // Time starts at frame 0. A first key at frame 0 therefore sets the pose at once,
            // while one at frame 5 is approached over five units from whatever pose the node has.
            int previous = 0;
            for (const Json* f = frames->child(); f; f = f->next()) {
                const int id = qdlayout::readInt(f, "frameid", 0);
                const float d = static_cast<float>(id - previous) * unit;
                previous = id;
                const eng::Vec2 pos(qdlayout::readFloat(f, "positionx", 0),
                                    qdlayout::readFloat(f, "positiony", 0));
                // The four changes run side by side. A key missing from a frame means its default,
                // not the value of the frame before: a frame without "rotation" turns the node
                // back to 0.
                eng::ActionInterval* step = eng::Spawn::create(std::vector<eng::FiniteTimeAction*>{
                    eng::MoveTo::create(d, pos + offset),
                    eng::RotateTo::create(d, qdlayout::readFloat(f, "rotation", 0)),
                    eng::ScaleTo::create(d, qdlayout::readFloat(f, "scalex", 1.0f),
                                         qdlayout::readFloat(f, "scaley", 1.0f)),
                    eng::FadeTo::create(d, byteOf(f, "opacity", 255))});
                steps.push_back(eased(step, qdlayout::readInt(f, "tweenType", 0)));
            }
            // The longest track decides: tracks ending at frames 25 and 40 with a unit of 0.1 give
            // 4.0 seconds.
            record->duration = std::max(record->duration, static_cast<float>(previous) * unit);
            eng::ActionInterval* sequence = eng::Sequence::create(steps);
            // Each node repeats its own sequence, so looping tracks of different length restart
            // independently of one another.
            eng::Action* action =
                loop ? static_cast<eng::Action*>(eng::RepeatForever::create(sequence)) : sequence;
            // The tag is how playing, stopping and the playing check find this action on its node
            // later.
            action->setTag(qdlayout::readInt(n, "ActionTag", 0));
            // Holds the action beyond the autorelease pool, so it can be played repeatedly; the
            // record's destructor releases it.
            action->retain();
            record->nodes.emplace_back(new QDWeakNode(target));
            record->actions.push_back(action);
        }
        auto it = animations.find(name);
        // A repeated name replaces the earlier animation, whose record is deleted so its actions
        // are released.
        if (it != animations.end()) {
            delete it->second;
            it->second = record;
        } else {
            animations.emplace(name, record);
        }
    }
}

const QDJsonAnimation* QDLayerJson1x::findAnimation(const char* name) const {
    if (!name) return nullptr;
    auto it = animations.find(name);
    return it == animations.end() ? nullptr : it->second;
}

// Looping was fixed when the file was read, so the loop argument has no effect here; neither have
// the target and the callback. Nodes destroyed since loading are passed over.
QDActionTimeline* QDLayerJson1x::playAnimation(const char* name, bool stopFirst, bool, Node*,
                                               const OnAnimationStarted&) {
    const QDJsonAnimation* a = findAnimation(name);
    if (!a) return nullptr;
    for (size_t i = 0; i < a->nodes.size(); ++i) {
        Node* n = a->nodes[i]->get();
        if (!n) continue;
        // The stored action object itself is run again at each play, so its earlier run has to be
        // taken off the node first. With stopFirst other actions on the node go too; otherwise
        // those with the same tag.
        if (stopFirst)
            n->stopAllActions();
        else
            n->stopAllActionsByTag(a->actions[i]->getTag());
        n->runAction(a->actions[i]);
    }
    return nullptr;
}

// Plays in name order. When stopFirst is set and two animations share a node, the later name is
// the one left running there.
QDActionTimeline* QDLayerJson1x::playAllAnimation(bool stopFirst, bool loop, Node* target,
                                                  const OnAnimationStarted& onStarted) {
    for (const auto& a : animations) playAnimation(a.first.c_str(), stopFirst, loop, target, onStarted);
    return nullptr;
}

// Stops by tag, so actions with other tags go on, and the nodes stay in the pose they had reached.
void QDLayerJson1x::stopAnimation(const char* name) {
    const QDJsonAnimation* a = findAnimation(name);
    if (!a) return;
    for (size_t i = 0; i < a->nodes.size(); ++i)
        if (Node* n = a->nodes[i]->get()) n->stopAllActionsByTag(a->actions[i]->getTag());
}

void QDLayerJson1x::stopAllAnimation() {
    for (const auto& a : animations) stopAnimation(a.first.c_str());
}

// The length of one pass, also for a looping animation; 0 for an unknown name.
float QDLayerJson1x::getAnimationDuration(const char* name) {
    const QDJsonAnimation* a = findAnimation(name);
    return a ? a->duration : 0;
}

bool QDLayerJson1x::isAnimationLoop(const char* name) {
    const QDJsonAnimation* a = findAnimation(name);
    return a && a->loop;
}

// True as soon as one surviving node still carries an action with the recorded tag, so tracks that
// ended earlier do not matter.
bool QDLayerJson1x::isAnimationPlaying(const char* name) {
    const QDJsonAnimation* a = findAnimation(name);
    if (!a) return false;
    for (size_t i = 0; i < a->nodes.size(); ++i)
        if (Node* n = a->nodes[i]->get())
            if (n->getActionByTag(a->actions[i]->getTag())) return true;
    return false;
}
