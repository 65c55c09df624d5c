// Pointer and keyboard input of the frontend fed into a device's object tree: clicks (down and
// up on the same button), hover and press for the tints, drags and wheel on scroll views,
// sliders, and the focused input field with its editing. Points are in reference units, y up.
// No SDL here: the window translates its events into these calls.
#pragma once

#include <string_view>

#include "engine/engine.h"

namespace qm {

class PointerInput {
  public:
    // Pointer travel (reference units) after which a press on a scroll view becomes a drag.
    static constexpr float kDragThreshold = 8;
    // Reference units one wheel notch scrolls.
    static constexpr float kWheelStep = 60;

    explicit PointerInput(Device& d) : d_(d) {}

    void Move(Vec2 p);
    void Down(Vec2 p);
    void Up(Vec2 p);
    void Wheel(Vec2 p, float notches);  // positive: away from the user, showing earlier content
    void Leave();                       // the pointer left the window (or a finger lifted)

    // Editing the focused field; without one these do nothing.
    void Type(std::string_view utf8);
    void Backspace();
    void Delete();
    // The caret: -1 one character left on screen, +1 right (in logical steps for now).
    void Arrow(int visualStep);
    void Home();  // the logical start
    void End();
    void Paste(std::string_view utf8);
    void EndEdit();  // Enter, or focus lost

    Button* hovered() const { return hovered_.get(); }
    // The button held down, while the pointer is still over it.
    Button* pressed() const;
    InputField* focused() const { return focused_.get(); }
    bool dragging() const { return dragging_; }

  private:
    void DragSlider(Vec2 p);
    Device& d_;
    Ref<Button> hovered_, down_;
    Ref<InputField> focused_;
    Ref<ScrollRect> scroll_;
    Ref<Slider> slider_;
    Vec2 downAt_, last_;
    bool isDown_ = false, dragging_ = false, overDown_ = false;
};

// The nearest component of type T on the object under the point or its parents.
template <typename T>
T* TopmostAt(Device& d, Vec2 p) {
    for (GameObject* o = Raycast(d, p); o; o = o->parent())
        if (auto* c = o->GetComponent<T>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

}  // namespace qm
