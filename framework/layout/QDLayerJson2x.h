// QDLayerJson2x: the reader of the scene editor's newer export ("Content"/"ObjectData"/"Animation"), with the
// layout's timeline animation.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "framework/layout/QDLayerJson.h"

class QDLayerJson2x : public QDLayerJson {
public:
    static QDLayerJson2x* create();
    ~QDLayerJson2x() override;

    // Types 10 to 13 beside the base's; cascading of colour and opacity on for every node made.
    eng::Node* createJsonNodeByType(const char* name, JsonNodeType type, const char* file,
                                    const char* secondFile, bool horizontal) override;
    bool initFromJson(skel::Json* json, const char* file) override;

    // ---- animation ----
    QDActionTimeline* getActionTimeline() override { return actionTimeline; }
    QDActionTimeline* playAllAnimation(bool stopFirst, bool loop, eng::Node* target,
                                       const OnAnimationStarted& onStarted) override;
    QDActionTimeline* playAnimation(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                    const OnAnimationStarted& onStarted) override;
    QDActionTimeline* playAnimationOnly(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                        const OnAnimationStarted& onStarted) override;
    QDActionTimeline* playAnimationFramesOnly(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                              const OnAnimationStarted& onStarted) override;
    QDActionTimeline* playAnimationRelative(eng::Node* target, const char* name, bool stopFirst, bool loop,
                                            const OnAnimationStarted& onStarted) override;
    void stopAllAnimation() override;
    float getAnimationDuration(const char* name) override;
    virtual QDActionTimeline* playAnimationFramesOnly(const char* name, bool stopFirst, bool loop,
                                                      eng::Node* target, const OnAnimationStarted& onStarted,
                                                      bool trim);

    // ---- readers of one node object ----
    virtual void readJsonNodeOptionsGeneral(const skel::Json* nodeJson, eng::Node* node, int type);
    virtual eng::Node* readJsonNodeOptionsLayer(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsSprite(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsImageView(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsButton(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsParticle(const skel::Json* nodeJson, const char* name);
    virtual eng::Node* readJsonNodeOptionsSpine(const skel::Json* nodeJson, const char* name);
    virtual eng::Node* readJsonNodeOptionsLabel(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsBMFont(const skel::Json* nodeJson, eng::Node* node);
    virtual eng::Node* readJsonNodeOptionsScrollLayer(const skel::Json* nodeJson, const char* name, int type);
    virtual eng::Node* readJsonNodeOptionsTMXTiledMap(const skel::Json* nodeJson, const char* name);
    virtual eng::Node* readJsonNodeOptionsLayerJson(const skel::Json* nodeJson, eng::Node* node);

    // The "ctype" of a node object as a JsonNodeType (0 for anything unknown).
    static JsonNodeType nodeTypeOf(const skel::Json* nodeJson);

protected:
    friend class QDLayerJson;
    QDLayerJson2x();

    // Reads a node object onto node (the layout node itself for the root); null when the node is dropped.
    eng::Node* readNode(const skel::Json* nodeJson, eng::Node* node, bool isRoot);
    QDActionTimeline* playFrames(const char* name, bool stopFirst, bool loop, eng::Node* target,
                                 const OnAnimationStarted& onStarted, int trim);

    QDActionTimeline* actionTimeline = nullptr;  // retained
    // The files of the layouts being built around this one (itself included), so a layout that nests itself
    // is refused instead of recursing without end.
    std::shared_ptr<std::set<std::string>> buildingFiles;
};
