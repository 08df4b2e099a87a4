// The workshop's table: its five categories of parts, their item pictures and the parts a tap changes.
#pragma once

#include <string>
#include <vector>

struct WindbellWorkshopCategory {
    const char* level1Key;     // the category's sprite in the level-1 list
    int items;                 // pictures in its level-2 list
    const char* pictureFolder;
    const char* dropCategory;  // the bell category a dragged item may land on
};

namespace windbell_workshop {

constexpr int CATEGORY_COUNT = 5;
constexpr const char* ITEM_PICTURES = "game/p006_toy/UI/windbell_UI/";

// The row of a level-1 index; null (one log line) outside 0..4.
const WindbellWorkshopCategory* category(int index);
// The level-1 keys in index order.
std::vector<std::string> level1Keys();
// The level-2 pictures of a category, 1..items; empty outside 0..4.
std::vector<std::string> itemFiles(int index);
// The part a tap of a category's item changes: 1, 2 or 3, or the next of the category's eight cords or
// pendants (the cursors are process-wide and never reset). -1 outside 0..4.
int partForTap(int index);

}  // namespace windbell_workshop
