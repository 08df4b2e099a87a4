// QDTrackBar: a row of page-indicator dots, one of them shown selected.
#pragma once

#include "framework/widgets/QDLayer.h"

class QDSprite;

// Dots are children tagged by index; the selected-dot sprite (tag -1, z 1) covers the selected one.
class QDTrackBar : public QDLayer {
public:
    static QDTrackBar* create();
    bool init() override;

    // The names are kept, not copied (string literals).
    void setSpriteFile(const char* normalFile, const char* selectedFile, float scale, float space);
    // Ignored for n <= 0; rebuilds and selects index 1.
    void setCount(int n);
    int getCount() const { return count; }
    // Ignored outside 0..count - 1.
    void setSelectIndex(int index);
    int getSelectedIndex() const { return selectedIndex; }
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;

protected:
    QDTrackBar() = default;
    void rebuild();

    int selectedIndex = -1;
    int count = 0;
    const char* normalFile = nullptr;
    const char* selectedFile = nullptr;
    float dotScale = 1.0f;
    float dotSpace = 0;
    QDSprite* selectedSprite = nullptr;  // a child
};
