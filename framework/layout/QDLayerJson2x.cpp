// QDLayerJson2x: building the node tree of a newer-export layout, its node readers and its timeline plays.
#include "framework/layout/QDLayerJson2x.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/TileMap.h"
#include "engine/platform/FileUtils.h"
#include "framework/layout/QDActionTimeline.h"
#include "framework/layout/QDLayoutJsonValues.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "framework/widgets/QDSpriteImageView.h"
#include "skeleton/Json.h"

using eng::Node;
using skel::Json;

namespace {

// Tag of a layout layer's background colour layer and image in its protected node.
constexpr int kBackgroundTag = 32020;

// The alpha is cut to its low eight bits, so 0 to 255 pass unchanged while values outside that
// range wrap: 256 becomes 0 and -1 becomes 255.
eng::Color4B withAlpha(const eng::Color3B& c, int alpha) {
    return eng::Color4B(c.r, c.g, c.b, static_cast<uint8_t>(alpha & 0xff));
}

// Tested before the engine's loaders, which add lines of their own for a missing file.
bool exists(const char* file) {
    // A null or empty name counts as absent without asking the file system, so callers can pass an
    // optional path straight in.
    return file && *file && eng::FileUtils::getInstance()->isFileExist(file);
}

// A named picture that is missing is reported here once (the engine's loaders would add lines of their own).
bool imageExists(const std::string& file, const std::string& node) {
    if (eng::FileUtils::getInstance()->isFileExist(file)) return true;
    QD_LOG("QDLayerJson2x: image \"%s\" of \"%s\" is missing; the node stays empty", file.c_str(),
           node.c_str());
    return false;
}

}  // namespace

// Gives an empty, autoreleased layout; the tree is filled later by initFromJson. A caller that
// wants to keep it must retain it or add it to a parent. When init fails, the only reference is
// released here, so nothing is left behind.
QDLayerJson2x* QDLayerJson2x::create() {
    auto* l = new QDLayerJson2x();
    if (!l->init()) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

QDLayerJson2x::QDLayerJson2x() = default;

// Gives back the reference taken by retain in initFromJson. Clones started by the play methods are
// separate objects and are not touched here.
QDLayerJson2x::~QDLayerJson2x() {
    if (actionTimeline) actionTimeline->release();
}

// Finds the kind by an exact, case-sensitive match against the table. Several export names share
// one kind, so "PanelObjectData" and "SingleNodeObjectData" are both read as layers. A missing
// "ctype" reads as an empty string, matches no row and ends as unknown, which makes readNode skip
// the node together with its children.
JsonNodeType QDLayerJson2x::nodeTypeOf(const Json* nodeJson) {
    static const struct {
        const char* ctype;
        JsonNodeType type;
    } kTypes[] = {
        {"PanelObjectData", JsonNodeTypeLayer},
        {"LayerObjectData", JsonNodeTypeLayer},
        {"SingleNodeObjectData", JsonNodeTypeLayer},
        {"SpriteObjectData", JsonNodeTypeSprite},
        {"YKSpriteObjectData", JsonNodeTypeSprite},
        {"ButtonObjectData", JsonNodeTypeButton},
        {"TextObjectData", JsonNodeTypeLabel},
        {"YKSpineObjectData", JsonNodeTypeSkeleton},
        {"TextBMFontObjectData", JsonNodeTypeBMFont},
        {"ScrollViewObjectData", JsonNodeTypeScrollView},
        {"ListViewObjectData", JsonNodeTypeListView},
        {"PageViewObjectData", JsonNodeTypePageView},
        {"ImageViewObjectData", JsonNodeTypeImageView},
        {"ParticleObjectData", JsonNodeTypeParticle},
        {"ProjectNodeObjectData", JsonNodeTypeLayerJson},
        {"GameMapObjectData", JsonNodeTypeTMXTiledMap},
    };
    const std::string ctype = qdlayout::readString(nodeJson, "ctype", "");
    for (const auto& t : kTypes)
        if (ctype == t.ctype) return t.type;
    return JsonNodeTypeUnknown;
}

// ---------------------------------------------------------------- factory

Node* QDLayerJson2x::createJsonNodeByType(const char* name, JsonNodeType type, const char* file,
                                          const char* secondFile, bool horizontal) {
    // Makes the kinds this class adds and leaves the rest to the base factory. Particle systems
    // and tile maps cannot exist without their file, so for them a missing or unreadable file
    // gives null, and readNode then drops the node.
    Node* node = nullptr;
    switch (type) {
        case JsonNodeTypeImageView:
            node = QDSpriteImageView::create();
            break;
        case JsonNodeTypeParticle:
            node = exists(file) ? eng::Particles::create(file) : nullptr;
            if (!node)
                QD_LOG("QDLayerJson2x: particle system \"%s\" cannot be loaded; dropped", file ? file : "");
            break;
        case JsonNodeTypeLayerJson:
            node = QDLayerJson2x::create();
            break;
        case JsonNodeTypeTMXTiledMap:
            node = exists(file) ? eng::TileMap::create(file) : nullptr;
            if (!node) QD_LOG("QDLayerJson2x: tile map \"%s\" cannot be loaded; dropped", file ? file : "");
            break;
        default:
            node = QDLayerJson::createJsonNodeByType(name, type, file, secondFile, horizontal);
            break;
    }
    // Applied to the base factory's nodes as well, so that a colour or opacity set on a parent
    // reaches its descendants whichever factory made them.
    if (node) {
        node->setCascadeColorEnabled(true);
        node->setCascadeOpacityEnabled(true);
    }
    return node;
}

// ---------------------------------------------------------------- building

bool QDLayerJson2x::initFromJson(Json* json, const char* file) {
    // Builds the layout in a fixed order: base set-up, node tree, then timeline. The tree has to
    // be there first because gotoFrame is called on the finished layout. JSON without the expected
    // objects is no failure: the layout just stays without nodes or timeline, and true is
    // returned.
    if (!QDLayer::init() || !QDLayerJson::initFromJson(json, file)) return false;
    // A layer can be read again, so the timeline of the earlier read is released before a new one
    // may take its place.
    if (actionTimeline) {
        actionTimeline->release();
        actionTimeline = nullptr;
    }
    // An empty buildingFiles means no other layout is building this one. A nested layout has been
    // handed its parent's set by readJsonNodeOptionsLayerJson, so it joins that set instead of
    // starting its own.
    const bool outermost = !buildingFiles;
    if (outermost) buildingFiles = std::make_shared<std::set<std::string>>();
    // The flag notes whether this call added the name. If the name was already there, the entry
    // belongs to a layout further out and must not be erased at the end of this one.
    const bool inserted = buildingFiles->insert(jsonFileName).second;

    // The export wraps its data twice: the root object lies at "Content", "Content", "ObjectData",
    // and the timeline is created from that same inner "Content". Each step checks for null, so a
    // shorter chain just leaves that part out.
    const Json* outer = json ? Json::getItem(json, "Content") : nullptr;
    const Json* content = outer ? Json::getItem(outer, "Content") : nullptr;
    if (const Json* object = content ? Json::getItem(content, "ObjectData") : nullptr)
        readNode(object, this, true);
    if (QDActionTimeline* t = QDActionTimeline::createActionTimeline(content)) {
        // The tag is what stopAllAnimation searches for. The retain keeps the timeline alive as a
        // template for the play methods, and is matched by the release in the destructor or at the
        // next read.
        t->setTag(QD_LAYOUT_TIMELINE_ACTION_TAG);
        t->retain();
        actionTimeline = t;
        actionTimeline->gotoFrame(this);
    }

    // Erasing the name once the layout is built lets one file appear twice side by side. If A
    // holds B two times, the first B is added, built and erased, so the second B is not mistaken
    // for a loop; only a file still under construction is refused.
    if (inserted) buildingFiles->erase(jsonFileName);
    if (outermost) buildingFiles.reset();
    return true;
}

// Turns one node object into a node, depth first. The kind's own reader runs first, then the
// general values, then the children, each by a recursive call. A null result means the node is
// dropped, and its children with it, as they are never visited.
Node* QDLayerJson2x::readNode(const Json* nodeJson, Node* node, bool isRoot) {
    // The root is the layout node itself, read as a layer whatever its "ctype".
    const JsonNodeType type = isRoot ? JsonNodeTypeLayer : nodeTypeOf(nodeJson);
    const std::string name = qdlayout::readString(nodeJson, "Name", "");
    if (type == JsonNodeTypeUnknown) {
        QD_LOG("QDLayerJson2x: node \"%s\" of unknown kind \"%s\" skipped in %s", name.c_str(),
               qdlayout::readString(nodeJson, "ctype", "").c_str(), jsonFileName.c_str());
        return nullptr;
    }
    // These kinds need something from the JSON at creation time, such as a file or a scroll
    // direction. Their readers therefore make the node themselves, and no empty one is prepared
    // for them here.
    const bool selfMade = type == JsonNodeTypeSkeleton || type == JsonNodeTypeScrollView ||
                          type == JsonNodeTypeListView || type == JsonNodeTypePageView ||
                          type == JsonNodeTypeParticle || type == JsonNodeTypeTMXTiledMap;
    if (!node && !selfMade) node = createJsonNodeByType(name.c_str(), type, nullptr, nullptr, false);
    if (!node && !selfMade) return nullptr;

    Node* result = nullptr;
    switch (type) {
        case JsonNodeTypeLayer:
            result = readJsonNodeOptionsLayer(nodeJson, node);
            break;
        case JsonNodeTypeSprite:
            result = readJsonNodeOptionsSprite(nodeJson, node);
            break;
        case JsonNodeTypeButton:
            result = readJsonNodeOptionsButton(nodeJson, node);
            break;
        case JsonNodeTypeLabel:
            result = readJsonNodeOptionsLabel(nodeJson, node);
            break;
        case JsonNodeTypeSkeleton:
            result = readJsonNodeOptionsSpine(nodeJson, name.c_str());
            break;
        case JsonNodeTypeBMFont:
            result = readJsonNodeOptionsBMFont(nodeJson, node);
            break;
        case JsonNodeTypeScrollView:
        case JsonNodeTypeListView:
        case JsonNodeTypePageView:
            result = readJsonNodeOptionsScrollLayer(nodeJson, name.c_str(), type);
            break;
        case JsonNodeTypeImageView:
            result = readJsonNodeOptionsImageView(nodeJson, node);
            break;
        case JsonNodeTypeParticle:
            result = readJsonNodeOptionsParticle(nodeJson, name.c_str());
            break;
        case JsonNodeTypeLayerJson:
            result = readJsonNodeOptionsLayerJson(nodeJson, node);
            break;
        case JsonNodeTypeTMXTiledMap:
            result = readJsonNodeOptionsTMXTiledMap(nodeJson, name.c_str());
            break;
        default:
            break;
    }
    // From here on only result counts. A reader may return another node than the one it was given,
    // for example the plain placeholder for "LayoutOnly", or null for "EditorOnly".
    if (!result) return nullptr;

    result->setName(name);
    // Runs after the kind's reader because the touch area set there uses the content size, which
    // the reader has just settled.
    readJsonNodeOptionsGeneral(nodeJson, result, type);
    // The root is this layout itself, so only its descendants are registered as sub nodes, under
    // their export names.
    if (!isRoot) addSubNode(name.c_str(), result);

    const Json* children = Json::getItem(nodeJson, "Children");
    // Children get z values of 10, 20, 30 and so on in export order, which leaves gaps for nodes
    // added later by code. A dropped child uses up no step: for A, a dropped B, then C, the values
    // are A 10 and C 20.
    int z = 0;
    for (const Json* c = children ? children->child() : nullptr; c; c = c->next()) {
        Node* child = readNode(c, nullptr, false);
        if (!child) continue;
        // The child's whole subtree is already built at this point, but the child has no parent
        // yet, so code in this hook must not count on one.
        readJsonNodeCompleted(child->getName().c_str(), child);
        z += 10;
        result->addChild(child, z);
        // Comes after the child's position, scale and other values have been read and it has been
        // added, so the saved state is the one the export describes.
        if (QDBase* b = QDBase::convertToQDBase(child)) b->saveCurrentProperties();
        // A scroll layer is set up only now because its items were added during the recursive
        // call; any earlier it would have found none. Its present clip setting is handed back to
        // it.
        if (auto* scroll = dynamic_cast<QDScrollLayer*>(child)) scroll->initWithSubNodes(scroll->isClipAreaEnabled());
    }
    // Needs all items of the list in place. It also runs before the scroll set-up above for the
    // same list, since that is done by the caller, one level up, after this call has returned.
    if (type == JsonNodeTypeListView) fixListViewTop(result);
    return result;
}

// ---------------------------------------------------------------- node readers

void QDLayerJson2x::readJsonNodeOptionsGeneral(const Json* j, Node* node, int type) {
    node->setTag(qdlayout::readInt(j, "Tag", -1));
    const eng::Vec2 anchor = qdlayout::readScalePair(j, "AnchorPoint", 0);
    node->setAnchorPoint(anchor);
    // A layer that ignores its anchor is placed by its lower left corner. With a non-zero anchor
    // the position has to refer to the anchor instead: a 100 by 50 layer with anchor (0.5, 0.5) at
    // (200, 100) then starts at (150, 75) and not at (200, 100). With anchor (0, 0) both readings
    // agree, so the flag is left alone.
    if (type == JsonNodeTypeLayer && !(anchor.x == 0 && anchor.y == 0))
        node->setIgnoreAnchorPointForPosition(false);
    node->setPosition(qdlayout::readPoint(j, "Position"));
    const eng::Vec2 scale = qdlayout::readScalePair(j, "Scale", 1);
    node->setScaleX(scale.x);
    node->setScaleY(scale.y);
    node->setRotation(qdlayout::readHundredths(j, "Rotation", 0));
    // Skews only when given: absent ones would wipe the rotation just set.
    const bool hasX = qdlayout::hasItem(j, "RotationSkewX"), hasY = qdlayout::hasItem(j, "RotationSkewY");
    // When only one skew is given, the other is taken from the node, which already holds the value
    // from setRotation; that is why the rotation must be set first.
    if (hasX || hasY) {
        const float x = hasX ? qdlayout::readHundredths(j, "RotationSkewX", 0) : node->getRotationSkewX();
        float y = hasY ? qdlayout::readHundredths(j, "RotationSkewY", 0) : node->getRotationSkewY();
        // A difference below a quarter of a degree is taken as plain rotation and evened out, so
        // the node is not sheared by it. With x 45 and y 45.2, y becomes 45; with y 45.25 both
        // values stay as they are.
        if (y - x > -0.25f && y - x < 0.25f) y = x;
        node->setRotationSkewX(x);
        node->setRotationSkewY(y);
    }
    // The text label's reader has already used "CColor" as its text colour, and setting it here
    // too would apply it twice. Bitmap font labels are not excluded, as their reader leaves the
    // colour to this line.
    if (type != JsonNodeTypeLabel) node->setColor(qdlayout::readColor(j, "CColor"));
    node->setVisible(Json_getBool(j, "VisibleForFrame", true));
    node->setOpacity(static_cast<uint8_t>(qdlayout::readInt(j, "Alpha", 255) & 0xff));
    // The action tag links the node to its timeline frames, so it has to be stored on every node,
    // by one of the two ways below.
    const int actionTag = qdlayout::readInt(j, "ActionTag", 0);
    QDBase* base = QDBase::convertToQDBase(node);
    if (base) {
        base->setUserString(qdlayout::readString(j, "UserData", ""));
        base->setAnimationActionTag(actionTag);
        const Json* callback = Json::getItem(j, "CallBackName");
        // Only the presence of a string matters here: even an empty one makes the node clickable,
        // and its text is not read in this method. The touch area is the node's own rectangle,
        // from its origin to its content size.
        if (callback && callback->type == Json::StringType) {
            base->setTouchSwallowsTouches(true);
            base->setClickAble(true);
            base->noClickMoveEffect();
            base->setCustomizeTouchRect(eng::Rect(eng::Vec2(), node->getContentSize()), true);
        }
    } else {
        // A node that is no QDBase has no field for the tag, so the number itself is kept in the
        // user data pointer. It is not an address: never dereference it, and do not store other
        // user data on such nodes.
        node->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(actionTag)));
    }
}

Node* QDLayerJson2x::readJsonNodeOptionsLayer(const Json* j, Node* node) {
    // Without a "Size" the node keeps the size it had. The size is read back from the node
    // afterwards, so clipping, centre and backgrounds all use the one actually in force.
    eng::Size size = node->getContentSize();
    if (qdlayout::readSize(j, "Size", size)) node->setContentSize(size);
    size = node->getContentSize();
    auto* layer = dynamic_cast<QDLayer*>(node);
    // Clipping and backgrounds need a QDLayer; any other node gets just its size.
    if (!layer) return node;
    if (Json_getBool(j, "ClipAble", false)) layer->setClipArea(eng::Rect(eng::Vec2(), size), false);
    const eng::Vec2 centre(size.width / 2, size.height / 2);
    const int alpha = qdlayout::readInt(j, "BackColorAlpha", 255);
    Node* colour = nullptr;
    switch (qdlayout::readInt(j, "ComboBoxIndex", 0)) {
        case 1:
            colour = eng::ColorLayer::create(withAlpha(qdlayout::readColor(j, "SingleColor"), alpha),
                                             size.width, size.height);
            break;
        case 2: {
            eng::GradientLayer* g =
                eng::GradientLayer::create(withAlpha(qdlayout::readColor(j, "FirstColor"), alpha),
                                           withAlpha(qdlayout::readColor(j, "EndColor"), alpha),
                                           qdlayout::readScalePair(j, "ColorVector", 0));
            // The gradient is created without a size, so it has to be stretched over the layer
            // separately, unlike the single colour above.
            if (g) g->setContentSize(size);
            colour = g;
            break;
        }
        default:
            break;
    }
    if (colour) {
        // The layer's centre is used as position, so the colour must be placed by its own middle.
        // For a 200 by 100 layer the centre is (100, 50), and the colour covers it exactly from
        // (0, 0) to (200, 100).
        colour->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        colour->setIgnoreAnchorPointForPosition(false);
        colour->setPosition(centre);
        // Goes into the protected node, apart from the children read from the export. The scroll
        // reader later looks for this tag there to learn whether a background exists.
        layer->getProtectedNode()->addChild(colour, 0, kBackgroundTag);
    }
    const std::string image = qdlayout::readFilePath(j, "FileData");
    if (!image.empty() && imageExists(image, node->getName())) {
        Node* bg = nullptr;
        if (Json_getBool(j, "Scale9Enable", false)) {
            const eng::Rect insets(
                qdlayout::readFloat(j, "Scale9OriginX", 0), qdlayout::readFloat(j, "Scale9OriginY", 0),
                qdlayout::readFloat(j, "Scale9Width", 0), qdlayout::readFloat(j, "Scale9Height", 0));
            // The nine-slice picture is stretched to the layer's size, while the plain sprite in
            // the other branch keeps its own size and is only centred.
            eng::NineSlice* slice = eng::NineSlice::create(image, eng::Rect::ZERO, insets);
            if (slice) slice->setContentSize(size);
            bg = slice;
        } else {
            bg = eng::Sprite::create(image);
        }
        if (bg) {
            bg->setPosition(centre);
            // Shares tag and z order with the colour. Being added second, the picture is drawn
            // over the colour when a layer has both.
            layer->getProtectedNode()->addChild(bg, 0, kBackgroundTag);
        } else {
            QD_LOG("QDLayerJson2x: background image \"%s\" of \"%s\" cannot be loaded", image.c_str(),
                   node->getName().c_str());
        }
    }
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsSprite(const Json* j, Node* node) {
    // The two flags differ in effect: "EditorOnly" drops the node with all its children, while
    // "LayoutOnly" replaces it by an empty node that still gets its name, transform and children.
    // Callers must therefore compare the returned node with the one they passed in.
    if (Json_getBool(j, "EditorOnly", false)) return nullptr;
    if (Json_getBool(j, "LayoutOnly", false)) return Node::create();
    auto* sprite = dynamic_cast<QDSprite*>(node);
    if (!sprite) return node;
    const std::string image = qdlayout::readFilePath(j, "FileData");
    const std::string name = qdlayout::readString(j, "Name", "");
    // Each failure logs once: a missing file inside imageExists, an unreadable one here. An empty
    // name is allowed and logs nothing.
    if (!image.empty() && imageExists(image, name) && !sprite->initWithFile(image.c_str(), true))
        QD_LOG("QDLayerJson2x: image \"%s\" of \"%s\" cannot be loaded; the node stays empty", image.c_str(),
               name.c_str());
    sprite->setFlippedX(Json_getBool(j, "FlipX", false));
    sprite->setFlippedY(Json_getBool(j, "FlipY", false));
    sprite->setBlendFunc(qdlayout::readBlendFunc(j, "BlendFunc"));
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsImageView(const Json* j, Node* node) {
    // The sprite reader loads the picture first, so a "Size" given below overrides the size the
    // picture brought along. Without one, that size stays.
    Node* n = readJsonNodeOptionsSprite(j, node);
    auto* view = dynamic_cast<QDSpriteImageView*>(n);
    // A null or a placeholder from the sprite reader is passed on untouched, since the image
    // settings make no sense for it.
    if (!view || n != node) return n;
    eng::Size size;
    if (qdlayout::readSize(j, "Size", size)) view->setContentSize(size);
    if (Json_getBool(j, "Scale9Enable", false)) {
        view->setCapInsets(
            eng::Rect(qdlayout::readFloat(j, "Scale9OriginX", 0), qdlayout::readFloat(j, "Scale9OriginY", 0),
                      qdlayout::readFloat(j, "Scale9Width", 0), qdlayout::readFloat(j, "Scale9Height", 0)));
        view->setScale9Enabled(true);
    }
    return n;
}

Node* QDLayerJson2x::readJsonNodeOptionsButton(const Json* j, Node* node) {
    // A button is read as an image view first, which covers the flags, size and slicing; its own
    // pictures and title follow.
    Node* n = readJsonNodeOptionsImageView(j, node);
    auto* button = dynamic_cast<QDButton*>(n);
    if (!button || n != node) return n;
    const std::string normal = qdlayout::readFilePath(j, "NormalFileData");
    const std::string disabled = qdlayout::readFilePath(j, "DisabledFileData");
    const std::string pressed = qdlayout::readFilePath(j, "PressedFileData");
    if (!normal.empty()) {
        if (imageExists(normal, button->getName().empty() ? qdlayout::readString(j, "Name", "")
                                                          : button->getName()) &&
            !button->initWithFile(normal.c_str(), true))
            QD_LOG("QDLayerJson2x: button image \"%s\" cannot be loaded; the button stays empty",
                   normal.c_str());
        // The name is stored even when the picture is missing or fails to load, so the button
        // still knows which file it was meant to show.
        button->setNormalFileName(normal.c_str());
    }
    // Unlike the normal picture, the disabled and pressed ones are not tested or loaded here; only
    // their names are handed over.
    if (!disabled.empty()) button->setDisabledFileName(disabled.c_str());
    if (!pressed.empty()) {
        button->setSelectedFileName(pressed.c_str());
        // A pressed picture of its own already shows the touch, so the move effect is switched
        // off. If both names are the same, or no normal one is given, the effect remains.
        if (!normal.empty() && normal != pressed) button->noClickMoveEffect();
    }
    const std::string text = qdlayout::readString(j, "ButtonText", "");
    const std::string font = qdlayout::readFilePath(j, "FontResource");
    const eng::Color3B colour = qdlayout::readColor(j, "TextColor");
    const float size = static_cast<float>(qdlayout::readInt(j, "FontSize", 14));
    // With a font resource everything is set in one call. Without one, the title keeps its default
    // font and only size and colour are changed.
    if (!font.empty()) {
        button->setTitle(text.c_str(), font.c_str(), size, colour);
    } else {
        button->setTitle(text.c_str());
        button->setTitleFontSize(size);
        button->setTitleColor(colour);
    }
    // Comes last, so the state is applied to a button whose pictures and title are already in
    // place.
    button->setEnabled(Json_getBool(j, "DisplayState", true), true);
    return n;
}

Node* QDLayerJson2x::readJsonNodeOptionsLabel(const Json* j, Node* node) {
    auto* label = dynamic_cast<eng::Label*>(node);
    if (!label) return node;
    eng::Size size;
    // Fixed dimensions are set only when the export asks for a custom size; otherwise the label is
    // left to fit its text.
    if (Json_getBool(j, "IsCustomSize", false) && qdlayout::readSize(j, "Size", size))
        label->setDimensions(size.width, size.height);
    // By name; any other value keeps the export's reading (right, bottom).
    eng::TextHAlignment h = eng::TextHAlignment::LEFT;
    // An absent key and an unknown value differ: without the key the text is left-aligned, while
    // an unrecognised value gives right. The vertical case below works alike, with top and bottom.
    if (qdlayout::hasItem(j, "HorizontalAlignmentType")) {
        const std::string v = qdlayout::readString(j, "HorizontalAlignmentType", "");
        h = v == "HT_Center" ? eng::TextHAlignment::CENTER
            : v == "HT_Left" ? eng::TextHAlignment::LEFT
                             : eng::TextHAlignment::RIGHT;
    }
    eng::TextVAlignment v = eng::TextVAlignment::TOP;
    if (qdlayout::hasItem(j, "VerticalAlignmentType")) {
        const std::string s = qdlayout::readString(j, "VerticalAlignmentType", "");
        v = s == "VT_Center" ? eng::TextVAlignment::CENTER
            : s == "VT_Top"  ? eng::TextVAlignment::TOP
                             : eng::TextVAlignment::BOTTOM;
    }
    label->setAlignment(h, v);
    const float fontSize = static_cast<float>(qdlayout::readInt(j, "FontSize", 14));
    const std::string font = qdlayout::readFilePath(j, "FontResource");
    // Turns true only when the font file was found and accepted. It decides on the system font
    // size and on the outline below.
    bool ttf = false;
    if (!font.empty()) {
        // Starts from the label's present configuration, so only the path and size change and the
        // other font settings survive.
        eng::TTFConfig config = label->getTTFConfig();
        config.fontFilePath = font;
        config.fontSize = fontSize;
        ttf = exists(font.c_str()) && label->setTTFConfig(config);
        if (!ttf)
            QD_LOG("QDLayerJson2x: font \"%s\" cannot be loaded; the system font is used", font.c_str());
    }
    // The system font is used both when no font is named and when the named one fails, and it
    // takes the same size, 14 if none is given.
    if (!ttf) label->setSystemFontSize(fontSize);
    if (ttf && Json_getBool(j, "OutlineEnabled", false))
        label->enableOutline(withAlpha(qdlayout::readColor(j, "OutlineColor"), 255),
                             qdlayout::readInt(j, "OutlineSize", 1));
    if (Json_getBool(j, "ShadowEnabled", false))
        label->enableShadow(withAlpha(qdlayout::readColor(j, "ShadowColor"), 255),
                            eng::Size(static_cast<float>(qdlayout::readInt(j, "ShadowOffsetX", 2)),
                                      static_cast<float>(qdlayout::readInt(j, "ShadowOffsetY", -2))),
                            0);
    // The text colour is kept opaque because "Alpha" is set as the node's opacity in
    // readJsonNodeOptionsGeneral, where it fades the whole label.
    label->setTextColor(withAlpha(qdlayout::readColor(j, "CColor"), 255));
    // The text is touched only if the key exists; a key with an empty string does clear it.
    if (qdlayout::hasItem(j, "LabelText")) label->setString(qdlayout::readString(j, "LabelText", ""));
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsBMFont(const Json* j, Node* node) {
    auto* label = dynamic_cast<eng::Label*>(node);
    if (!label) return node;
    const std::string fnt = qdlayout::readFilePath(j, "LabelBMFontFile_CNB");
    // A font that is missing or refused is only logged. The node stays and still receives its
    // text, so its place in the tree is kept.
    if (!fnt.empty() && !(exists(fnt.c_str()) && label->setBMFontFilePath(fnt, eng::Vec2())))
        QD_LOG("QDLayerJson2x: bitmap font \"%s\" cannot be loaded", fnt.c_str());
    if (qdlayout::hasItem(j, "LabelText")) label->setString(qdlayout::readString(j, "LabelText", ""));
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsSpine(const Json* j, const char* name) {
    if (Json_getBool(j, "EditorOnly", false)) return nullptr;
    if (Json_getBool(j, "LayoutOnly", false)) return Node::create();
    const std::string file = qdlayout::readFilePath(j, "JsonFile");
    // The atlas is expected beside the skeleton under the same stem: "spine/hero.json" leads to
    // "spine/hero.atlas".
    const std::string atlas = QDUtils::replace(file.c_str(), ".json", ".atlas");
    Node* node = createJsonNodeByType(name, JsonNodeTypeSkeleton, file.c_str(), atlas.c_str(), false);
    auto* skeleton = dynamic_cast<QDSkeletonAnimation*>(node);
    // Without a skeleton there is nothing to configure; a null passed on here makes readNode drop
    // the node.
    if (!skeleton) return node;
    const std::string skin = qdlayout::readString(j, "Skin", "");
    // The skin is chosen before the animation starts, so the first frame shown already wears it.
    if (!skin.empty()) skeleton->setSkin(skin);
    const std::string animation = qdlayout::readString(j, "Animation", "");
    // Playing and looping are both on unless the export turns them off, but nothing plays without
    // an animation name.
    if (Json_getBool(j, "AutoPlay", true) && !animation.empty())
        skeleton->playAnimation(animation.c_str(), Json_getBool(j, "Loop", true), 0);
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsScrollLayer(const Json* j, const char* name, int type) {
    const char* key = type == JsonNodeTypeScrollView ? "ScrollDirectionType" : "DirectionType";
    // Every value other than "Vertical" counts as horizontal, a missing key included. The
    // direction must be known here because the factory takes it at creation.
    const bool horizontal = qdlayout::readString(j, key, "") != "Vertical";
    Node* node = createJsonNodeByType(name, static_cast<JsonNodeType>(type), nullptr, nullptr, horizontal);
    auto* scroll = dynamic_cast<QDScrollLayer*>(node);
    if (!scroll) return nullptr;
    // A scroll layer has a layer's size, clipping and background too. This must run before the
    // test below, as it is what puts the tagged background into the protected node.
    readJsonNodeOptionsLayer(j, node);
    // A background stays still while the items scroll over it.
    if (scroll->hasProtectedNode() && scroll->getProtectedNode()->getChildByTag(kBackgroundTag))
        scroll->lockLayerJsonBackground();
    // Page views stop at whole pages; scroll views and list views share this reader with paging
    // off.
    scroll->setPagingEnabled(type == JsonNodeTypePageView);
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsParticle(const Json* j, const char* name) {
    const std::string file = qdlayout::readFilePath(j, "FileData");
    // Null when the file cannot be loaded, which drops the node. Otherwise the layout's blend
    // function is set after loading, so it replaces the one from the particle file.
    Node* node = createJsonNodeByType(name, JsonNodeTypeParticle, file.c_str(), nullptr, false);
    if (auto* p = dynamic_cast<eng::Particles*>(node))
        p->setBlendFunc(qdlayout::readBlendFunc(j, "BlendFunc"));
    return node;
}

Node* QDLayerJson2x::readJsonNodeOptionsTMXTiledMap(const Json* j, const char* name) {
    const std::string file = qdlayout::readFilePath(j, "FileData");
    return createJsonNodeByType(name, JsonNodeTypeTMXTiledMap, file.c_str(), nullptr, false);
}

Node* QDLayerJson2x::readJsonNodeOptionsLayerJson(const Json* j, Node* node) {
    auto* nested = dynamic_cast<QDLayerJson2x*>(node);
    if (!nested) return node;
    const std::string file = qdlayout::readFilePath(j, "FileData");
    if (file.empty()) return node;
    // The shared set holds the files being built from the outermost layout inwards. If a nests b
    // and b nests a, the set is {a, b} when b reaches its child, so a is found and left empty
    // instead of recursing.
    if (buildingFiles && buildingFiles->count(file)) {
        QD_LOG("QDLayerJson2x: layout \"%s\" nests itself; the nested layout stays empty", file.c_str());
        return node;
    }
    // The set has to be handed over before reading, or the nested layout would take itself for the
    // outermost one and miss a loop. Afterwards it lets go of the set, so a later read of that
    // layout on its own starts afresh.
    nested->buildingFiles = buildingFiles;
    nested->initFromJsonFile(file.c_str());
    nested->buildingFiles.reset();
    return node;
}

// ---------------------------------------------------------------- animation

QDActionTimeline* QDLayerJson2x::playFrames(const char* name, bool stopFirst, bool loop, Node* target,
                                            const OnAnimationStarted& onStarted, int trim) {
    // Common core of the play methods. A trim of -1 keeps the frames of all animations in the
    // clone; 0 or 1 removes those of the others, with the value passed on as the second argument.
    // Null means the layout has no timeline.
    if (!actionTimeline) return nullptr;
    if (stopFirst) {
        // Stops the clones running on this layout. One started on another target runs as that
        // target's action and is not reached by stopAllAnimation.
        stopAllAnimation();
        actionTimeline->stopAllNodeAction(this);
    }
    // The stored timeline serves as a template and is not run itself, so trimming or retargeting
    // one play leaves the next unaffected, and several can run at once.
    QDActionTimeline* clone = actionTimeline->clone();
    clone->setTag(QD_LAYOUT_TIMELINE_ACTION_TAG);
    if (trim >= 0) clone->removeOtherAnimationTimeline(name, trim == 1);
    if (target) {
        clone->setAnimationTarget(target);
        target->runAction(clone);
    } else {
        runAction(clone);
    }
    // The callback comes after the clone has been attached but before its frames start, so it can
    // still adjust the clone.
    if (onStarted) onStarted(clone);
    // Without a name the whole timeline plays from frame 0.
    if (name && *name)
        clone->play(name, loop);
    else
        clone->gotoFrameAndPlay(0, loop);
    return clone;
}

QDActionTimeline* QDLayerJson2x::playAllAnimation(bool stopFirst, bool loop, Node* target,
                                                  const OnAnimationStarted& onStarted) {
    return playFrames(nullptr, stopFirst, loop, target, onStarted, -1);
}

QDActionTimeline* QDLayerJson2x::playAnimation(const char* name, bool stopFirst, bool loop, Node* target,
                                               const OnAnimationStarted& onStarted) {
    if (!name || !*name) return playAllAnimation(stopFirst, loop, target, nullptr);
    return playFrames(name, stopFirst, loop, target, onStarted, -1);
}

QDActionTimeline* QDLayerJson2x::playAnimationOnly(const char* name, bool stopFirst, bool loop, Node* target,
                                                   const OnAnimationStarted& onStarted) {
    return playAnimationFramesOnly(name, stopFirst, loop, target, onStarted, false);
}

QDActionTimeline* QDLayerJson2x::playAnimationFramesOnly(const char* name, bool stopFirst, bool loop,
                                                         Node* target, const OnAnimationStarted& onStarted) {
    return playAnimationFramesOnly(name, stopFirst, loop, target, onStarted, true);
}

QDActionTimeline* QDLayerJson2x::playAnimationFramesOnly(const char* name, bool stopFirst, bool loop,
                                                         Node* target, const OnAnimationStarted& onStarted,
                                                         bool trim) {
    // Only 0 or 1 can come out of this, so this path always removes the other animations' frames,
    // which -1 would keep.
    return playFrames(name, stopFirst, loop, target, onStarted, trim ? 1 : 0);
}

QDActionTimeline* QDLayerJson2x::playAnimationRelative(Node* target, const char* name, bool stopFirst,
                                                       bool loop, const OnAnimationStarted& onStarted) {
    // Plays the timeline on a target from outside or inside the layout, with position frames taken
    // relative to it. Unlike playFrames, it cannot fall back to the layout itself, so the target
    // is required.
    if (!actionTimeline || !target) return nullptr;
    // Ends every action of the target, not just those with the timeline tag, so unrelated
    // movements on it stop as well.
    if (stopFirst) target->stopAllActions();
    QDActionTimeline* clone = actionTimeline->clone();
    clone->setTag(QD_LAYOUT_TIMELINE_ACTION_TAG);
    const bool named = name && *name;
    // An unnamed play needs all frames, so trimming happens only for a named one. It comes before
    // the position frames are made relative.
    if (named) clone->removeOtherAnimationTimeline(name, true);
    clone->setAnimationTarget(target);
    clone->setPositionFrameRelative(target);
    target->runAction(clone);
    if (onStarted) onStarted(clone);
    if (named)
        clone->play(name, loop);
    else
        clone->gotoFrameAndPlay(0, loop);
    return clone;
}

void QDLayerJson2x::stopAllAnimation() {
    // Works by tag, so other actions running on this layout go on undisturbed.
    stopAllActionsByTag(QD_LAYOUT_TIMELINE_ACTION_TAG);
}

float QDLayerJson2x::getAnimationDuration(const char* name) {
    // A layout without a timeline reports 0, so callers waiting for the end of an animation go on
    // at once.
    return actionTimeline ? actionTimeline->getAnimationDuration(name) : 0;
}
