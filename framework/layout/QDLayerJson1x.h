// QDLayerJson1x: the reader of the scene editor's older export ("widgetTree" with "options" per widget, key
// frame animations per node played by name).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/layout/QDLayerJson.h"

namespace eng {
class Action;
}  // namespace eng

// One named animation of the file: an action per node. The nodes are held as the registry holds them, so
// a node destroyed elsewhere is never driven; the actions are retained.
struct QDJsonAnimation {
    std::vector<std::unique_ptr<QDWeakNode>> nodes;
    std::vector<eng::Action*> actions;  // parallel to nodes
    float duration = 0;
    bool loop = false;

    QDJsonAnimation() = default;
    QDJsonAnimation(const QDJsonAnimation&) = delete;
    QDJsonAnimation& operator=(const QDJsonAnimation&) = delete;
    ~QDJsonAnimation();
};

class QDLayerJson1x : public QDLayerJson {
public:
    // Builds file with this reader, whatever its format; null when it cannot be read or built.
    static QDLayerJson1x* create(const char* file);
    ~QDLayerJson1x() override;

    eng::Node* createJsonNodeByType(const char* name, JsonNodeType type, const char* file,
                                    const char* secondFile, bool horizontal) override;
    bool initFromJson(skel::Json* json, const char* file) override;

    // ---- animation (no timelines here: every play answers null) ----
    QDActionTimeline* playAllAnimation(bool stopFirst, bool loop, eng::Node* target,
                                       const OnAnimationStarted& onStarted) override;
    QDActionTimeline* playAnimation(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                    const OnAnimationStarted& onStarted) override;
    void stopAllAnimation() override;
    float getAnimationDuration(const char* name) override;
    virtual void stopAnimation(const char* name);
    virtual bool isAnimationLoop(const char* name);
    virtual bool isAnimationPlaying(const char* name);

    bool isSpriteSheetMode() const { return spriteSheetMode; }
    // The widget kind of a "classname" (0 for anything unknown).
    static JsonNodeType nodeTypeOf(const std::string& classname);

protected:
    friend class QDLayerJson;
    QDLayerJson1x();

    // Reads a widget object onto node (the layout node itself for the root; null for the kinds this reader
    // makes); null when nothing is built.
    eng::Node* readWidget(const skel::Json* widget, eng::Node* node, JsonNodeType type, bool isRoot);
    eng::Node* readOptions(const skel::Json* widget, eng::Node* node, JsonNodeType type, bool isRoot);
    void readAnimations(const skel::Json* list);
    const QDJsonAnimation* findAnimation(const char* name) const;
    void clearAnimations();

    bool spriteSheetMode = false;
    std::map<std::string, QDJsonAnimation*> animations;  // owned
};
