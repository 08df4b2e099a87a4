// Menus of text items (the test menu): a press selects an item, the release on it calls its callback.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/nodes/Layer.h"

namespace eng {

class Label;

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;
    void setCallback(const Callback& cb) { _callback = cb; }
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return _selected; }
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    // In the parent's space.
    Rect rect() const { return getBoundingBox(); }

protected:
    MenuItem() = default;
    Callback _callback;
    bool _selected = false;
    bool _enabled = true;
};

// A label item; pressed it is drawn 1.2 times larger.
class MenuItemText : public MenuItem {
public:
    static MenuItemText* create(const std::string& text, const Callback& cb);
    static void setFontName(const std::string& name);
    static const std::string& getFontName();
    static void setFontSize(float size);
    static float getFontSize();

    Label* getLabel() const { return _label; }
    void setString(const std::string& text);
    void selected() override;
    void unselected() override;

private:
    MenuItemText() = default;
    Label* _label = nullptr;  // child
    float _originalScale = 1;
};

// Window-sized, scene-graph priority, swallows the touches it claims.
class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <class... Items>
    static Menu* create(MenuItem* first, Items*... rest) {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }

    void addChild(Node* child, int z, int tag) override;
    using Layer::addChild;
    // Stacks the items top to bottom around the centre.
    void alignItemsVertically(float padding = 5);
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    MenuItem* getSelectedItem() const { return _selected; }

protected:
    Menu() = default;
    bool initWithArray(const std::vector<MenuItem*>& items);
    MenuItem* itemAt(const Vec2& world) const;

    MenuItem* _selected = nullptr;
    bool _enabled = true;
};

}  // namespace eng
