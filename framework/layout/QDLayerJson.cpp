// QDLayerJson: file reading, the choice of reader, the node factory and the registry of named sub-nodes.
#include "framework/layout/QDLayerJson.h"

#include <cstring>
#include <string_view>

#include "engine/nodes/Label.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/TileMap.h"
#include "engine/platform/FileUtils.h"
#include "framework/layout/QDLayerJson1x.h"
#include "framework/layout/QDLayerJson2x.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "framework/widgets/QDSpriteImageView.h"
#include "skeleton/Json.h"

using eng::Node;

QDLayerJson::QDLayerJson() = default;

QDLayerJson::~QDLayerJson() {
    clearSubNodes();
}

// ---------------------------------------------------------------- files

QDLayerJson* QDLayerJson::create(const char* file) {
    // The parsed tree belongs to this function and is disposed of whether or not reading succeeds,
    // so a reader must copy whatever it needs beyond initFromJson.
    skel::Json* json = readJsonFromFile(file);
    if (!json) return nullptr;
    QDLayerJson* layout = isJson1x(json) ? static_cast<QDLayerJson*>(new QDLayerJson1x()) : new QDLayerJson2x();
    if (layout->initFromJson(json, file)) {
        layout->autorelease();
    } else {
        // autorelease has not been called on this path, so release gives up the creating reference
        // directly.
        layout->release();
        layout = nullptr;
    }
    disposeJson(json);
    return layout;
}

eng::Data QDLayerJson::readJsonFileData(const char* file) {
    if (!file || !*file) return eng::Data();
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    // Tested first: a missing file is reported once, by the caller.
    if (!fu->isFileExist(file)) return eng::Data();
    return fu->getDataFromFile(fu->fullPathForFilename(file));
}

// Returns a tree that the caller owns and must end with disposeJson, or null after logging the
// reason.
skel::Json* QDLayerJson::readJsonFromFile(const char* file) {
    eng::Data data = readJsonFileData(file);
    if (data.isNull()) {
        QD_LOG("QDLayerJson: layout file \"%s\" cannot be read", file ? file : "");
        return nullptr;
    }
    skel::Json* json = skel::Json::create(reinterpret_cast<const char*>(data.getBytes()),
                                          static_cast<size_t>(data.getSize()));
    // file cannot be null here, since a null name yields empty data and has already returned
    // above.
    if (!json) QD_LOG("QDLayerJson: layout file \"%s\" is no JSON: %s", file, skel::Json::getError());
    return json;
}

void QDLayerJson::disposeJson(skel::Json* json) {
    if (json) skel::Json::dispose(json);
}

// The top-level "widgetTree" key alone marks the 1x format. Any other JSON goes to the 2x reader,
// so this test does not prove that a file is a layout.
bool QDLayerJson::isJson1x(const skel::Json* json) {
    return json && skel::Json::getItem(json, "widgetTree");
}

skel::Json* QDLayerJson::Json_getItemAt(const skel::Json* array, int index) {
    if (!array || index < 0) return nullptr;
    skel::Json* c = array->child();
    // Items form a linked list, so each call walks from the start; to visit a whole array, follow
    // child() and next() instead. An index past the end leaves c null.
    for (int i = 0; c && i < index; ++i) c = c->next();
    return c;
}

bool QDLayerJson::Json_getBool(const skel::Json* object, const char* key, bool def) {
    const skel::Json* item = object ? skel::Json::getItem(object, key) : nullptr;
    if (!item) return def;
    // Only a literal true counts. A present value of another type, such as 1 or "true", gives
    // false and not def, which applies only to a missing key.
    return item->type == skel::Json::TrueType;
}

// ---------------------------------------------------------------- factory and hooks

Node* QDLayerJson::createJsonNodeByType(const char*, JsonNodeType type, const char* file,
                                        const char* secondFile, bool horizontal) {
    switch (type) {
        case JsonNodeTypeLayer:
            return QDLayer::create();
        case JsonNodeTypeSprite:
            return QDSprite::create();
        case JsonNodeTypeButton:
            return QDButton::create();
        case JsonNodeTypeLabel:
        case JsonNodeTypeBMFont:
            return eng::Label::create();
        case JsonNodeTypeSkeleton: {
            const char* json = file ? file : "";
            const char* atlas = secondFile ? secondFile : "";
            // Cached skeleton data is preferred and saves loading the files again. Since
            // createWithData receives no file names, they are recorded on the node by hand.
            if (QDSkeletonData* data = QDSkeletonDataCache::getInstance()->getSkeletonData(json)) {
                QDSkeletonAnimation* s = QDSkeletonAnimation::createWithData(data);
                if (s) {
                    s->setSkeletonDataFile(json);
                    s->setAtlasFile(atlas);
                }
                return s;
            }
            return QDSkeletonAnimation::createWithFile(json, atlas, 1.0f);
        }
        // The three scrolling types share the same classes; only the direction decides which one
        // is created.
        case JsonNodeTypeScrollView:
        case JsonNodeTypeListView:
        case JsonNodeTypePageView:
            if (horizontal) return QDHScrollLayer::create();
            return QDVScrollLayer::create();
        default:
            // Types without a case give null, so callers must test the result before using it.
            return nullptr;
    }
}

void QDLayerJson::readJsonNodeCompleted(const char*, Node*) {}

void QDLayerJson::fixListViewTop(Node* list) {
    auto* scroll = dynamic_cast<QDScrollLayer*>(list);
    // Only vertical lists with at least one child are adjusted.
    if (!scroll || scroll->isHScrollbox() || list->getChildren().empty()) return;
    const Node* first = list->getChildren().front();
    // Upper edge of the first child, which is taken to be the topmost. At y 500 with height 100,
    // scale 1 and anchor 0.5 the edge is 550; in a list 480 high it sticks out by 70, so all
    // children move down by 70.
    const float top =
        first->getPositionY() + first->getContentSize().height * first->getScaleY() * (1 - first->getAnchorPoint().y);
    const float d = top - list->getContentSize().height;
    // A first child that ends at or below the list's top is left alone; the correction only ever
    // moves children down.
    if (d <= 0) return;
    for (Node* c : list->getChildren()) {
        c->setPositionY(c->getPositionY() - d);
        // The stored position is refreshed too, or it would still describe the place before the
        // shift.
        if (QDBase* b = QDBase::convertToQDBase(c)) b->saveCurrentPosition();
    }
}

// This version and the two below start nothing, return null and never call the callback, so
// callers must test the result.
QDActionTimeline* QDLayerJson::playAnimationOnly(const char*, bool, bool, Node*, const OnAnimationStarted&) {
    return nullptr;
}

QDActionTimeline* QDLayerJson::playAnimationFramesOnly(const char*, bool, bool, Node*,
                                                       const OnAnimationStarted&) {
    return nullptr;
}

QDActionTimeline* QDLayerJson::playAnimationRelative(Node*, const char*, bool, bool,
                                                     const OnAnimationStarted&) {
    return nullptr;
}

// Unlike create, this does not choose a reader: the object's own initFromJson handles the file
// whatever its format. If the file cannot be read, the present content stays as it was.
bool QDLayerJson::initFromJsonFile(const char* file) {
    skel::Json* json = readJsonFromFile(file);
    if (!json) return false;
    const bool ok = initFromJson(json, file);
    disposeJson(json);
    return ok;
}

// Resets the layout for a fresh read: old children and registry entries go, so no key from an
// earlier file survives. The JSON itself is not looked at here.
bool QDLayerJson::initFromJson(skel::Json*, const char* file) {
    removeAllChildrenWithCleanup(true);
    jsonFileName = file ? file : "";
    clearSubNodes();
    return true;
}

// ---------------------------------------------------------------- registry

void QDLayerJson::clearSubNodes() {
    // Keys and nodes are parallel vectors in which index i refers to the same entry, so every
    // insertion or removal must change both.
    subNodeKeys.clear();
    subNodes.clear();
}

// The first match wins. When a key was added twice, the later node can be reached only by its
// index.
int QDLayerJson::getSubNodeIndexByKey(const char* key) const {
    if (!key) return -1;
    for (size_t i = 0; i < subNodeKeys.size(); ++i)
        if (subNodeKeys[i] == key) return static_cast<int>(i);
    return -1;
}

Node* QDLayerJson::getSubNode(const char* key) const {
    // An unknown key becomes -1, which the range check in getSubNodeByIndex turns into null.
    return getSubNodeByIndex(getSubNodeIndexByKey(key));
}

Node* QDLayerJson::getSubNodeByIndex(int index) const {
    if (index < 0 || index >= getSubNodeCount()) return nullptr;
    // A valid index can still give null, because an entry does not keep its node alive.
    return subNodes[static_cast<size_t>(index)]->get();
}

const char* QDLayerJson::getSubKeyByIndex(int index) const {
    if (index < 0 || index >= getSubNodeCount()) return nullptr;
    // The pointer refers to the stored string, so it must not be kept across changes to the
    // registry.
    return subNodeKeys[static_cast<size_t>(index)].c_str();
}

const char* QDLayerJson::getSubKeyByNode(Node* node) const {
    // Without this test, null would match the first entry whose node is gone and return its key.
    if (!node) return nullptr;
    for (size_t i = 0; i < subNodes.size(); ++i)
        if (subNodes[i]->get() == node) return subNodeKeys[i].c_str();
    return nullptr;
}

QDBase* QDLayerJson::getSubBase(const char* key) const {
    return QDBase::convertToQDBase(getSubNode(key));
}

QDSprite* QDLayerJson::getSubSprite(const char* key) const {
    // As in the typed getters below, null can mean an unknown key, a node that is gone or a node
    // of another type; the cast passes null through.
    return dynamic_cast<QDSprite*>(getSubNode(key));
}

QDSpriteImageView* QDLayerJson::getSubImageView(const char* key) const {
    return dynamic_cast<QDSpriteImageView*>(getSubNode(key));
}

QDLayer* QDLayerJson::getSubLayer(const char* key) const {
    return dynamic_cast<QDLayer*>(getSubNode(key));
}

QDButton* QDLayerJson::getSubButton(const char* key) const {
    return dynamic_cast<QDButton*>(getSubNode(key));
}

eng::Label* QDLayerJson::getSubLabel(const char* key) const {
    return dynamic_cast<eng::Label*>(getSubNode(key));
}

QDSkeletonAnimation* QDLayerJson::getSubSkeleton(const char* key) const {
    return dynamic_cast<QDSkeletonAnimation*>(getSubNode(key));
}

eng::Particles* QDLayerJson::getSubParticle(const char* key) const {
    return dynamic_cast<eng::Particles*>(getSubNode(key));
}

QDLayerJson* QDLayerJson::getSubLayerJson(const char* key) const {
    return dynamic_cast<QDLayerJson*>(getSubNode(key));
}

QDScrollLayer* QDLayerJson::getSubScrollLayer(const char* key) const {
    return dynamic_cast<QDScrollLayer*>(getSubNode(key));
}

eng::TileMap* QDLayerJson::getSubTMXTiledMap(const char* key) const {
    return dynamic_cast<eng::TileMap*>(getSubNode(key));
}

// Always appends, without looking for an existing key; setSubNode is the call that reuses an
// entry. The node is only referred to, so the tree or another owner must keep it alive.
void QDLayerJson::addSubNode(const char* key, Node* node) {
    subNodeKeys.emplace_back(key ? key : "");
    subNodes.emplace_back(new QDWeakNode(node));
}

// Changes the registry alone: the node registered before stays in the tree, and the new one is not
// added to it. Use replaceSubNode to swap them on screen.
void QDLayerJson::setSubNode(const char* key, Node* node) {
    int i = getSubNodeIndexByKey(key);
    if (i < 0)
        addSubNode(key, node);
    else
        subNodes[static_cast<size_t>(i)]->reset(node);
}

void QDLayerJson::replaceSubNode(const char* key, Node* node, bool copyProperties) {
    int i = getSubNodeIndexByKey(key);
    // An unknown key or null node changes nothing; unlike setSubNode, this never creates an entry.
    if (i < 0 || !node) return;
    QDWeakNode& entry = *subNodes[static_cast<size_t>(i)];
    Node* old = entry.get();
    if (old == node) return;
    Node* parent = old ? old->getParent() : nullptr;
    if (!parent) {
        // No place in the tree to take (a removed or destroyed node): only the registry changes.
        entry.reset(node);
        return;
    }
    // Held across the tree changes: the old node may lose its last owner here.
    old->retain();
    node->retain();
    // Name, z-order and tag are always taken over, so lookups by name or tag and the drawing order
    // keep working; copyProperties adds only the placement and look.
    node->setName(old->getName());
    if (copyProperties) {
        node->setPosition(old->getPosition());
        node->setScale(old->getScale());
        node->setRotation(old->getRotation());
        node->setOpacity(old->getOpacity());
        node->setColor(old->getColor());
    }
    // A node has one parent: the new one leaves its old place first.
    if (node->getParent()) node->removeFromParentAndCleanup(false);
    // The old node's z-order and tag are read and the new node added before the old one leaves, so
    // the parent briefly holds both.
    parent->addChild(node, old->getLocalZOrder(), old->getTag());
    old->removeFromParentAndCleanup(true);
    entry.reset(node);
    node->release();
    old->release();
}

void QDLayerJson::removeSubNode(const char* key, bool cleanup) {
    int i = getSubNodeIndexByKey(key);
    if (i < 0) return;
    if (Node* n = subNodes[static_cast<size_t>(i)]->get()) {
        // Leaving the parent may drop the node's last owner, so it is held until its registry
        // entry has been erased.
        n->retain();
        n->removeFromParentAndCleanup(cleanup);
        subNodes.erase(subNodes.begin() + i);
        subNodeKeys.erase(subNodeKeys.begin() + i);
        n->release();
        return;
    }
    // The node is already gone, but its key and empty entry are still removed, which keeps both
    // vectors in step.
    subNodes.erase(subNodes.begin() + i);
    subNodeKeys.erase(subNodeKeys.begin() + i);
}

QDBase* QDLayerJson::setSubNodeOnClick(const char* key, const QDTouchCallback& onClick, int clickEffect,
                                       int touchPriority, bool swallow) {
    QDBase* b = getSubBase(key);
    // Nothing is set when the key is unknown or its node is no framework node; the null result
    // tells the caller so.
    if (!b) return nullptr;
    b->setOnClick(onClick);
    // 0 turns the click effect off and 1 selects the default one; any other value leaves the
    // node's present effect unchanged.
    if (clickEffect == 0)
        b->noClickMoveEffect();
    else if (clickEffect == 1)
        b->defaultClickMoveEffect();
    b->setTouchSwallowsTouches(swallow);
    b->setTouchPriority(touchPriority);
    return b;
}
