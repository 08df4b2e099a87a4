// WindbellLayer: a wind bell built from "game/p006_toy/windbell_config.plist": part sprites hanging from their
// parents' contact points, each part showing one variant of its category's pictures.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "framework/widgets/QDLayer.h"

class QDSprite;

// The part numbers of the configuration; the workshop uses 1 to 19.
typedef int _eWinbellPart;

struct _CategoryInfo {
    int count = 0;
    std::string name;
    std::string directory;
    std::vector<eng::Vec2> anchorPoints;
    std::vector<eng::Vec2> contactPoints;
};

struct _PartInfo {
    QDSprite* sprite = nullptr;
    std::string category;
    int part = 0;
    int index = 1;
    int contactIndex = 1;
    int parentPart = 0;
    std::vector<int> childParts;
};

class WindbellLayer : public QDLayer {
public:
    static constexpr const char* CONFIG_FILE = "game/p006_toy/windbell_config.plist";

    ~WindbellLayer() override;

    static WindbellLayer* createWithDataFile(const char* arrangement, const eng::Vec2& position);
    bool initWithFile(const char* arrangement, const eng::Vec2& position);

    // Shows another variant of a part; a variant outside 1..count is skipped with a log line.
    void switchWinbellPart(_eWinbellPart part, int variant);
    void makeWindbellShake();
    // The part of that category whose sprite lies nearest to the world point, closer than maxDistance.
    _PartInfo* dragEndWithPart(const eng::Vec2& worldPoint, const std::string& category, float maxDistance);
    _PartInfo* getPart(int part);
    _CategoryInfo* getCategoryInfo(const std::string& key);

    void createTreeSprites();
    void createSprite(_PartInfo* info);
    void updatePartChildrenPosition(_PartInfo* info);
    // An arrangement plist of "part_N" entries with their "index".
    void refreshWithDataFile(const char* plist);

    // The picture of a category's variant: "<directory>NN.png".
    static std::string partPicture(const _CategoryInfo& category, int variant);
    // "{x,y}" (spaces allowed); false for anything else or a number that is not finite.
    static bool parsePoint(const std::string& text, eng::Vec2* point);

    const std::map<int, QDSprite*>& getPartSprites() const { return partSprites; }
    const std::vector<_CategoryInfo>& getCategories() const { return categories; }
    const std::vector<_PartInfo>& getParts() const { return parts; }
    const eng::Vec2& getRootPosition() const { return rootPosition; }

private:
    WindbellLayer() = default;
    void readConfiguration();

    std::map<int, QDSprite*> partSprites;
    std::vector<_CategoryInfo> categories;
    std::vector<_PartInfo> parts;
    eng::Vec2 rootPosition;
};
