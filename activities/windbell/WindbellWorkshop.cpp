// The workshop's table and its two rotating cursors.
#include "activities/windbell/WindbellWorkshop.h"

#include <cstdio>

#include "framework/platform/QDLog.h"

namespace {

// The row's position is the index that category(), itemFiles and partForTap take, so moving a row
// means changing the cases in partForTap too. Note that "windbell_e" is 3 and "windbell_d" is 4.
const WindbellWorkshopCategory kCategories[windbell_workshop::CATEGORY_COUNT] = {
    {"windbell_a", 7, "windbell_a/a", "category_a"},
    {"windbell_b", 7, "windbell_b/b", "category_b"},
    {"windbell_c", 7, "windbell_c/c", "category_c"},
    {"windbell_e", 33, "windbell_e/e", "category_e"},
    {"windbell_d", 32, "windbell_d/d", "category_d"},
};

// Together with parts 1 to 3 from partForTap, the two lists cover 1 to 19 once each.
const int kCords[8] = {4, 6, 8, 10, 12, 14, 16, 18};
const int kPendants[8] = {5, 7, 9, 11, 13, 15, 17, 19};
// The cursors belong to the program, not to one bell, and run on from call to call.
int s_cordCursor = 0;
int s_pendantCursor = 0;

// Returns the current part, then steps on; after the eighth entry it wraps, so 18 is followed by
// 4.
int next(const int (&parts)[8], int* cursor) {
    const int part = parts[*cursor];
    *cursor = (*cursor + 1) % 8;
    return part;
}

}  // namespace

namespace windbell_workshop {

const WindbellWorkshopCategory* category(int index) {
    if (index < 0 || index >= CATEGORY_COUNT) {
        QD_LOG("WindbellWorkshop: no category %i", index);
        return nullptr;
    }
    // Points into the constant table; the caller must not delete it.
    return &kCategories[index];
}

std::vector<std::string> level1Keys() {
    std::vector<std::string> keys;
    for (const WindbellWorkshopCategory& c : kCategories) keys.emplace_back(c.level1Key);
    return keys;
}

std::vector<std::string> itemFiles(int index) {
    std::vector<std::string> files;
    const WindbellWorkshopCategory* c = category(index);
    // category() has already logged the bad index.
    if (!c) return files;
    for (int i = 1; i <= c->items; ++i) {
        char name[160];
        std::snprintf(name, sizeof name, "%s%s%02i.png", ITEM_PICTURES, c->pictureFolder, i);
        files.emplace_back(name);
    }
    return files;
}

// Tapping index 3 or 4 moves a cursor, so call this once per tap.
int partForTap(int index) {
    switch (index) {
        case 0:
        case 1:
        case 2:
            return index + 1;
        case 3:
            return next(kCords, &s_cordCursor);
        case 4:
            return next(kPendants, &s_pendantCursor);
        default:
            QD_LOG("WindbellWorkshop: no category %i", index);
            return -1;
    }
}

}  // namespace windbell_workshop
