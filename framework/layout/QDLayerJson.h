// QDLayerJson: a layer built from a scene-editor layout file, with the node factory and the registry of named
// sub-nodes through which scenes reach their nodes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Data.h"
#include "framework/node/QDWeakNode.h"
#include "framework/widgets/QDLayer.h"

namespace eng {
class Label;
class Node;
class Particles;
class TileMap;
}  // namespace eng
namespace skel {
class Json;
}  // namespace skel

class QDActionTimeline;
class QDButton;
class QDScrollLayer;
class QDSkeletonAnimation;
class QDSprite;
class QDSpriteImageView;

// The kinds of layout nodes, shared by both readers.
enum JsonNodeType {
    JsonNodeTypeUnknown = 0,
    JsonNodeTypeLayer = 1,
    JsonNodeTypeSprite = 2,
    JsonNodeTypeButton = 3,
    JsonNodeTypeLabel = 4,
    JsonNodeTypeSkeleton = 5,
    JsonNodeTypeBMFont = 6,
    JsonNodeTypeScrollView = 7,
    JsonNodeTypeListView = 8,
    JsonNodeTypePageView = 9,
    JsonNodeTypeImageView = 10,
    JsonNodeTypeParticle = 11,
    JsonNodeTypeLayerJson = 12,
    JsonNodeTypeTMXTiledMap = 13,
};

// The common base of the two readers. The registry holds framework nodes weakly and retains engine nodes, so
// a node removed and destroyed elsewhere is never read through it (its entry then gives null). GL thread
// only.
class QDLayerJson : public QDLayer {
public:
    typedef std::function<void(QDActionTimeline*)> OnAnimationStarted;

    // Reads and parses the file and builds it with the reader of its format; null when the file is missing,
    // is no JSON or cannot be built.
    static QDLayerJson* create(const char* file);

    // ---- files ----
    // The whole file through the file utilities' data read (so enciphered assets arrive deciphered).
    static eng::Data readJsonFileData(const char* file);
    // Null (with a log line) when the file is missing or no JSON.
    static skel::Json* readJsonFromFile(const char* file);
    static void disposeJson(skel::Json* json);
    // The root has "widgetTree": the older export.
    static bool isJson1x(const skel::Json* json);
    // The index-th child of an array or object; null past the end.
    static skel::Json* Json_getItemAt(const skel::Json* array, int index);
    // def when absent; true only for the literal true.
    static bool Json_getBool(const skel::Json* object, const char* key, bool def);
    const std::string& getJsonFileName() const { return jsonFileName; }

    // ---- the factory and the readers' hooks ----
    virtual eng::Node* createJsonNodeByType(const char* name, JsonNodeType type, const char* file,
                                            const char* secondFile, bool horizontal);
    virtual void readJsonNodeCompleted(const char* name, eng::Node* node);
    virtual QDActionTimeline* playAllAnimation(bool stopFirst, bool loop, eng::Node* target,
                                               const OnAnimationStarted& onStarted) = 0;
    virtual QDActionTimeline* playAnimation(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                            const OnAnimationStarted& onStarted) = 0;
    virtual QDActionTimeline* playAnimationOnly(const char* name, bool stopFirst, bool loop,
                                                eng::Node* target, const OnAnimationStarted& onStarted);
    virtual QDActionTimeline* playAnimationFramesOnly(const char* name, bool stopFirst, bool loop,
                                                      eng::Node* target, const OnAnimationStarted& onStarted);
    virtual QDActionTimeline* playAnimationRelative(eng::Node* target, const char* name, bool stopFirst,
                                                    bool loop, const OnAnimationStarted& onStarted);
    virtual void stopAllAnimation() = 0;
    virtual float getAnimationDuration(const char* name) = 0;
    virtual QDActionTimeline* getActionTimeline() { return nullptr; }
    // Removes every child (with cleanup), stores the file name and empties the registry.
    virtual bool initFromJson(skel::Json* json, const char* file);
    // Reads and builds file with initFromJson; false when it cannot be read or built.
    virtual bool initFromJsonFile(const char* file);

    // ---- the registry of named sub-nodes ----
    int getSubNodeCount() const { return static_cast<int>(subNodeKeys.size()); }
    // The first exact match, or -1.
    int getSubNodeIndexByKey(const char* key) const;
    eng::Node* getSubNode(const char* key) const;
    eng::Node* getSubNodeByIndex(int index) const;
    // The caller keeps index in range.
    const char* getSubKeyByIndex(int index) const;
    // Key of the first entry holding node, or null.
    const char* getSubKeyByNode(eng::Node* node) const;
    QDBase* getSubBase(const char* key) const;
    QDSprite* getSubSprite(const char* key) const;
    QDSpriteImageView* getSubImageView(const char* key) const;
    QDLayer* getSubLayer(const char* key) const;
    QDButton* getSubButton(const char* key) const;
    eng::Label* getSubLabel(const char* key) const;
    QDSkeletonAnimation* getSubSkeleton(const char* key) const;
    eng::Particles* getSubParticle(const char* key) const;
    QDLayerJson* getSubLayerJson(const char* key) const;
    QDScrollLayer* getSubScrollLayer(const char* key) const;
    eng::TileMap* getSubTMXTiledMap(const char* key) const;
    // Appends (duplicates kept); the tree is not touched.
    void addSubNode(const char* key, eng::Node* node);
    // The first entry of key now holds node, else appends; the tree is not touched.
    void setSubNode(const char* key, eng::Node* node);
    // Puts node into the tree in place of the registered one: name, z order, tag and parent (and with
    // copyProperties position, uniform scale, rotation, opacity and colour).
    void replaceSubNode(const char* key, eng::Node* node, bool copyProperties);
    // Removes the node from its parent and drops the entry.
    void removeSubNode(const char* key, bool cleanup);
    // clickEffect: 0 no pressed feedback, 1 the default one, other values leave it. Null for an unknown key
    // or a node that is no framework node.
    QDBase* setSubNodeOnClick(const char* key, const QDTouchCallback& onClick, int clickEffect,
                              int touchPriority, bool swallow);

    ~QDLayerJson() override;

protected:
    QDLayerJson();
    void clearSubNodes();
    // Both readers, for a list view once its children are read: when the scroll layer is vertical and its
    // first child's top edge lies above the list's height, every child moves down by the excess.
    static void fixListViewTop(eng::Node* list);

    std::string jsonFileName;
    std::vector<std::string> subNodeKeys;
    std::vector<std::unique_ptr<QDWeakNode>> subNodes;  // parallel to subNodeKeys
};
