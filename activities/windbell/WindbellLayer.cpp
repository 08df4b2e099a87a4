// WindbellLayer: reading the configuration, building the part tree, changing variants, the swing, drop targets.
#include "activities/windbell/WindbellLayer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDSprite.h"

namespace {

// Empty pieces are kept: "4##5" gives "4", "" and "5", and an empty text gives one empty piece.
// Without a further separator, end becomes the text's size, so start passes it and the loop stops.
std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The whole text as a decimal integer; false for anything else.
bool parseInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Each test catches its own case: errno an overflow of long, end == text.c_str() a text
    // without digits, *end a tail as in "12a". out is written only on success, so callers keep
    // their preset value.
    if (errno || end == text.c_str() || *end != '\0' || v < -1000000 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

// A missing key and an empty value look the same to callers: both give "".
std::string textOf(const eng::ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second.asString();
}

int intOf(const eng::ValueMap& map, const char* key, int fallback) {
    int v = fallback;
    return parseInt(textOf(map, key), &v) ? v : fallback;
}

// The number after the first "_" of a key.
bool numberAfterUnderscore(const std::string& key, int* out) {
    // "part_12" gives 12; "part_" and "part_1_2" fail, because everything after the first
    // underscore has to be one integer.
    size_t at = key.find('_');
    return at != std::string::npos && parseInt(key.substr(at + 1), out);
}

std::vector<eng::Vec2> pointsOf(const std::string& text, const std::string& owner) {
    std::vector<eng::Vec2> points;
    // splitAt would turn an empty text into one empty piece, which would then be logged as a bad
    // point.
    if (text.empty()) return points;
    for (const std::string& piece : splitAt(text, '#')) {
        eng::Vec2 p;
        if (WindbellLayer::parsePoint(piece, &p))
            points.push_back(p);
        else
            QD_LOG("WindbellLayer: %s: bad point \"%s\" skipped", owner.c_str(), piece.c_str());
    }
    return points;
}

}  // namespace

WindbellLayer::~WindbellLayer() = default;

WindbellLayer* WindbellLayer::createWithDataFile(const char* arrangement, const eng::Vec2& position) {
    auto* layer = new WindbellLayer();
    // A layer whose init fails is deleted before it reaches autorelease, so the caller gets either
    // a finished layer or null.
    if (!layer->initWithFile(arrangement, position)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool WindbellLayer::parsePoint(const std::string& text, eng::Vec2* point) {
    float x = 0, y = 0;
    char close = 0;
    int used = 0;
    // %n is not counted in sscanf's result, so 3 stands for x, y and the closing character. used
    // is then the offset just past that character.
    if (std::sscanf(text.c_str(), " { %f , %f %c%n", &x, &y, &close, &used) != 3 || close != '}') return false;
    // Only blanks may follow the brace: "{0.5,1} " passes, "{0.5,1}x" does not.
    if (text.find_first_not_of(" \t", static_cast<size_t>(used)) != std::string::npos) return false;
    // %f also reads "nan" and "inf", which would spoil every position computed from the point.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    *point = eng::Vec2(x, y);
    return true;
}

std::string WindbellLayer::partPicture(const _CategoryInfo& category, int variant) {
    char name[16];
    // Variant 3 of directory "x/a" gives "x/a03.png": the directory is a bare prefix and no slash
    // is added. Sixteen characters hold even the longest 32-bit int with its sign, ".png" and the
    // terminator.
    std::snprintf(name, sizeof name, "%02i.png", variant);
    return category.directory + name;
}

// Fills categories and parts. When the file cannot be read both stay empty, and initWithFile still
// succeeds with a layer that has no sprites.
void WindbellLayer::readConfiguration() {
    bool failed = false;
    eng::ValueMap config = eng::FileUtils::getInstance()->getValueMapFromFile(CONFIG_FILE, &failed);
    if (failed) {
        QD_LOG("WindbellLayer: cannot read %s", CONFIG_FILE);
        return;
    }
    // The dictionary has no order of its own: categories by key and parts by number keep every bell alike.
    std::vector<std::string> keys;
    for (const auto& entry : config) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    // Addresses, not copies, are kept here, so config has to stay alive and unchanged until the
    // last loop has filled parts.
    std::vector<std::pair<int, const eng::ValueMap*>> partEntries;
    for (const std::string& key : keys) {
        const eng::Value& value = config.at(key);
        if (value.getType() != eng::Value::Type::MAP) continue;
        const eng::ValueMap& map = value.asValueMap();
        if (key.rfind("category_", 0) == 0) {
            _CategoryInfo c;
            c.name = key;
            c.count = intOf(map, "count", 0);
            c.directory = textOf(map, "directory");
            c.anchorPoints = pointsOf(textOf(map, "anchorpoints"), key);
            c.contactPoints = pointsOf(textOf(map, "contactPoints"), key);
            // A category without variants is still stored; createSprite is what refuses its parts.
            if (c.count <= 0) QD_LOG("WindbellLayer: %s has no variants", key.c_str());
            categories.push_back(c);
        } else if (key.rfind("part_", 0) == 0) {
            int number = 0;
            if (!numberAfterUnderscore(key, &number)) {
                QD_LOG("WindbellLayer: \"%s\" names no part number", key.c_str());
                continue;
            }
            partEntries.emplace_back(number, &map);
        }
    }
    // Sorted as text, "part_10" comes before "part_2", hence this second sort by number. Being
    // stable, it leaves entries of equal number in key order, and getPart finds the first of them.
    std::stable_sort(partEntries.begin(), partEntries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : partEntries) {
        const eng::ValueMap& map = *entry.second;
        _PartInfo p;
        p.part = entry.first;
        p.category = textOf(map, "category");
        p.index = intOf(map, "index", 1);
        p.contactIndex = intOf(map, "contact_index", 1);
        // 0 means no parent: createTreeSprites starts from such a part.
        p.parentPart = intOf(map, "parent_part", 0);
        const std::string children = textOf(map, "child_parts");
        if (!children.empty()) {
            for (const std::string& piece : splitAt(children, '#')) {
                int child = 0;
                // A part that lists itself is refused, or updatePartChildrenPosition would move it
                // to its own contact point.
                if (parseInt(piece, &child) && child != p.part)
                    p.childParts.push_back(child);
                else
                    QD_LOG("WindbellLayer: part %i: bad child \"%s\" skipped", p.part, piece.c_str());
            }
        }
        // parts grows only here, so the pointers getPart hands out later stay valid for the
        // layer's life.
        parts.push_back(p);
    }
}

// The order matters: sprites need the configuration, and the arrangement needs the sprites,
// because switchWinbellPart ignores a part that has none.
bool WindbellLayer::initWithFile(const char* arrangement, const eng::Vec2& position) {
    if (!QDLayer::init()) return false;
    rootPosition = position;
    readConfiguration();
    createTreeSprites();
    // The arrangement is a list of "part-variant" pairs joined by "#". Up to 10 characters it is
    // ignored: "1-3#2-5" (7) changes nothing, "1-3#2-5#3-1" (11) is applied. Malformed pairs are
    // skipped without a log line.
    if (arrangement && std::string(arrangement).size() > 10) {
        for (const std::string& piece : splitAt(arrangement, '#')) {
            std::vector<std::string> fields = splitAt(piece, '-');
            int part = 0, variant = 0;
            if (fields.size() != 2 || !parseInt(fields[0], &part) || !parseInt(fields[1], &variant)) continue;
            switchWinbellPart(part, variant);
        }
    }
    return true;
}

_PartInfo* WindbellLayer::getPart(int part) {
    for (_PartInfo& p : parts)
        if (p.part == part) return &p;
    return nullptr;
}

_CategoryInfo* WindbellLayer::getCategoryInfo(const std::string& key) {
    for (_CategoryInfo& c : categories)
        if (c.name == key) return &c;
    return nullptr;
}

// Starts at the lowest-numbered part without a parent and stops there; the other parts are reached
// only through child lists, by the recursion in createSprite.
void WindbellLayer::createTreeSprites() {
    for (_PartInfo& p : parts) {
        if (p.parentPart == 0) {
            createSprite(&p);
            return;
        }
    }
}

void WindbellLayer::createSprite(_PartInfo* info) {
    if (!info || info->sprite) return;  // made once: a part named twice in the tree is not made again
    _CategoryInfo* c = getCategoryInfo(info->category);
    // Variants count from 1. A part refused here, or one whose picture fails to load, returns
    // before the recursion, so its children are not made from it.
    if (!c || c->count <= 0 || info->index < 1 || info->index > c->count) {
        QD_LOG("WindbellLayer: part %i has no picture (category \"%s\", variant %i)", info->part,
               info->category.c_str(), info->index);
        return;
    }
    QDSprite* sprite = QDSprite::create(partPicture(*c, info->index).c_str(), true);
    if (!sprite) {
        QD_LOG("WindbellLayer: part %i: cannot load %s", info->part, partPicture(*c, info->index).c_str());
        return;
    }
    // With one anchor per variant, variant 3 takes entry 2. With any other number of anchors the
    // first serves all variants, and with none the sprite keeps the anchor it was created with.
    if (static_cast<int>(c->anchorPoints.size()) == c->count)
        sprite->setAnchorPoint(c->anchorPoints[static_cast<size_t>(info->index - 1)]);
    else if (!c->anchorPoints.empty())
        sprite->setAnchorPoint(c->anchorPoints[0]);
    // Has to be set before the parent places its children below, since that skips a child without
    // a sprite.
    info->sprite = sprite;
    partSprites.emplace(info->part, sprite);

    // The sprite is attached by its own parent_part, not by the list that led here, so the two
    // settings have to agree. If that parent has no sprite yet, the part hangs from the top
    // instead.
    _PartInfo* parent = info->parentPart ? getPart(info->parentPart) : nullptr;
    if (parent && parent->sprite) {
        const int z = info->category == "category_b" ? 2 : info->category == "category_c" ? 1 : -1;
        parent->sprite->addChild(sprite, z);
        // Places all the parent's children again; siblings not made yet are skipped there and
        // placed on their own turn.
        updatePartChildrenPosition(parent);
    } else {
        if (info->parentPart) QD_LOG("WindbellLayer: part %i hangs from the top: no parent part %i", info->part,
                                     info->parentPart);
        const eng::Size win = eng::Director::getInstance()->getWinSize();
        sprite->setPosition(rootPosition);
        // The layer's anchor becomes the hanging point as a fraction of the window: (480,160) in
        // 960 by 640 gives (0.5,0.25). The test avoids dividing by zero.
        if (win.width > 0 && win.height > 0)
            setAnchorPoint(eng::Vec2(rootPosition.x / win.width, rootPosition.y / win.height));
        addChild(sprite);
        QDLayer* frame = QDLayer::create();
        if (frame) {
            frame->setContentSize(eng::Size(130, 420));
            frame->setIgnoreAnchorPointForPosition(false);
            frame->setAnchorPoint(sprite->getAnchorPoint());
            frame->setPosition(sprite->getPosition());
            addChild(frame);
        }
    }
    // Copied: making a child may not move this record, but the list is read from the copy either way.
    const std::vector<int> children = info->childParts;
    // Goes depth first, so a parent's sprite exists before its children ask for it. An unknown
    // child number gives null, which createSprite ignores.
    for (int child : children) createSprite(getPart(child));
}

// Moves only direct children. Deeper parts are attached to those children's sprites, at positions
// relative to them.
void WindbellLayer::updatePartChildrenPosition(_PartInfo* info) {
    if (!info || !info->sprite) return;
    _CategoryInfo* c = getCategoryInfo(info->category);
    if (!c || c->count <= 0 || c->contactPoints.empty()) {
        if (!info->childParts.empty())
            QD_LOG("WindbellLayer: part %i: no contact points for its children", info->part);
        return;
    }
    // Contact points per variant, rounded down. 0 means fewer points than variants, and then every
    // child uses the first point.
    const int n = static_cast<int>(c->contactPoints.size()) / c->count;
    const eng::Size size = info->sprite->getContentSize();
    for (int number : info->childParts) {
        _PartInfo* child = getPart(number);
        if (!child || !child->sprite || !getCategoryInfo(child->category)) continue;
        // The list holds one block of n points per variant. With 7 variants and 21 points n is 3,
        // so variant 2 and contact_index 3 give 3 * 1 + 3 - 1 = 5. With one point per variant
        // contact_index is not used.
        int at = 0;
        if (n == 1)
            at = info->index - 1;
        else if (n > 1)
            at = n * (info->index - 1) + child->contactIndex - 1;
        if (at < 0 || at >= static_cast<int>(c->contactPoints.size())) {
            QD_LOG("WindbellLayer: part %i: no contact point %i for part %i", info->part, at + 1, number);
            continue;
        }
        const eng::Vec2& contact = c->contactPoints[static_cast<size_t>(at)];
        // Contact points are fractions of the parent's size: (0.5,0.1) on a 200 by 300 picture is
        // (100,30).
        child->sprite->setPosition(eng::Vec2(contact.x * size.width, contact.y * size.height));
    }
}

void WindbellLayer::switchWinbellPart(_eWinbellPart part, int variant) {
    // The lookup adds a null entry for a number without a sprite, so readers of getPartSprites may
    // meet null.
    QDSprite* sprite = partSprites[part];
    if (!sprite) return;
    _PartInfo* info = getPart(part);
    _CategoryInfo* c = info ? getCategoryInfo(info->category) : nullptr;
    if (!c || variant < 1 || variant > c->count) {
        QD_LOG("WindbellLayer: part %i has no variant %i", part, variant);
        return;
    }
    // The index and the picture both change before the children are placed, because their contact
    // points depend on the variant and the sprite's size.
    info->index = variant;
    sprite->loadSpriteTexture(partPicture(*c, variant).c_str(), false, true);
    updatePartChildrenPosition(info);
}

void WindbellLayer::makeWindbellShake() {
    // One swing lasts 1 + 2 + 1 = 4 seconds, to a, over to -a and back to 0, the same timing as
    // the layer's own rotation below.
    auto swing = [](float a) {
        return eng::Sequence::create(eng::EaseSineInOut::create(eng::RotateTo::create(1, a)),
                                     eng::EaseSineInOut::create(eng::RotateTo::create(2, -a)),
                                     eng::EaseSineInOut::create(eng::RotateTo::create(1, 0)), nullptr);
    };
    // Ends a swing still running, so that a repeated call does not leave two rotations working on
    // one node.
    stopAllActions();
    runAction(eng::Sequence::create(eng::RotateTo::create(1, 3), eng::RotateTo::create(2, -3),
                                    eng::RotateTo::create(1, 0), nullptr));
    // The swinging children are those of part number 1; without that part only the layer itself
    // moves.
    _PartInfo* top = getPart(1);
    if (!top) return;
    for (int number : top->childParts) {
        _PartInfo* child = getPart(number);
        if (!child || !child->sprite) continue;
        child->sprite->stopAllActions();
        // The angle is drawn anew for each child, so they need not swing alike.
        child->sprite->runAction(swing(static_cast<float>(QDUtils::randomInt(4) + 2)));
    }
}

_PartInfo* WindbellLayer::dragEndWithPart(const eng::Vec2& worldPoint, const std::string& category,
                                          float maxDistance) {
    _PartInfo* best = nullptr;
    // Starting from maxDistance makes it the limit, and a sprite exactly that far away is not
    // taken. Between equal distances the lower part number wins. With a limit of 50, distances 60,
    // 40 and 40 pick the second part; null means none was close enough.
    float bestDistance = maxDistance;
    for (_PartInfo& p : parts) {
        if (!p.sprite || p.category != category) continue;
        // Sprites hang from different parents, so their own positions are not comparable; world
        // positions are.
        const float d = p.sprite->getPositionWorld().distance(worldPoint);
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return best;
}

// Applies an arrangement to a bell already built. Parts the plist does not name keep their
// variant, and an unreadable plist changes nothing.
void WindbellLayer::refreshWithDataFile(const char* plist) {
    if (!plist) return;
    bool failed = false;
    eng::ValueMap map = eng::FileUtils::getInstance()->getValueMapFromFile(plist, &failed);
    if (failed) {
        QD_LOG("WindbellLayer: cannot read %s", plist);
        return;
    }
    for (const auto& entry : map) {
        int part = 0;
        // The text before the underscore is not checked, only the number after it.
        if (!numberAfterUnderscore(entry.first, &part) || entry.second.getType() != eng::Value::Type::MAP) continue;
        int variant = 0;
        if (!parseInt(textOf(entry.second.asValueMap(), "index"), &variant)) {
            QD_LOG("WindbellLayer: %s: no index for %s", plist, entry.first.c_str());
            continue;
        }
        switchWinbellPart(part, variant);
    }
}
