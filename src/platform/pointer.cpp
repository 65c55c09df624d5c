/*
 * Turns pointer and keyboard events into calls on the buttons, sliders, scroll views and input
 * fields they concern. Down records what was hit, Move drives the slider or scroll view from that
 * record, and Up runs a last Move before it decides on a click. The editing calls act on the
 * focused field, which Down sets and EndEdit clears.
 */
#include "platform/pointer.h"

#include <algorithm>
#include <cmath>

#include "platform/layout.h"
#include "text/arabic.h"

namespace qm {

Button* PointerInput::pressed() const {
    return isDown_ && overDown_ ? down_.get() : nullptr;
}

void PointerInput::DragSlider(Vec2 p) {
    auto* rt = slider_->gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->WorldRect();
    if (r.w <= 0) return;
    // With a slider from x 100 and 200 wide, a pointer at 150 gives u = 0.25; on a range of 0 to 8
    // that sets 2, or 6 when mirrored. The clamp holds the end value when the pointer travels
    // beyond the slider.
    float u = std::clamp((p.x - r.x) / r.w, 0.f, 1.f);
    if (d_.mirrorLayout) u = 1 - u;  // a mirrored slider grows leftwards
    slider_->SetValue(slider_->minValue() + u * (slider_->maxValue() - slider_->minValue()));
}

void PointerInput::Down(Vec2 p) {
    isDown_ = true;
    dragging_ = false;
    downAt_ = last_ = p;

    InputField* field = TopmostAt<InputField>(d_, p);
    if (field && !field->interactable) field = nullptr;
    if (focused_ && focused_.get() != field) EndEdit();
    if (field) {
        focused_ = field;
        field->SetCaret(field->length());
    }

    Slider* slider = TopmostAt<Slider>(d_, p);
    slider_ = slider && slider->interactable ? slider : nullptr;
    if (slider_) DragSlider(p);
    scroll_ = TopmostAt<ScrollRect>(d_, p);

    down_ = ButtonAt(d_, p);
    hovered_ = down_;
    overDown_ = true;
}

void PointerInput::Move(Vec2 p) {
    hovered_ = ButtonAt(d_, p);
    if (isDown_) {
        if (slider_) DragSlider(p);
        if (scroll_ && !dragging_ &&
            std::hypot(p.x - downAt_.x, p.y - downAt_.y) > kDragThreshold) {
            // A drag scrolls instead of pressing what it started on.
            dragging_ = true;
            down_ = nullptr;
            last_ = downAt_;  // the content follows the pointer from where it went down
        }
        if (dragging_ && scroll_) scroll_->ScrollBy(p.y - last_.y);
        overDown_ = down_ && hovered_.get() == down_.get();
    }
    last_ = p;
}

void PointerInput::Up(Vec2 p) {
    // The release point may differ from the last move, so hover, drag and overDown_ are brought up
    // to date before the click is decided.
    Move(p);
    Ref<Button> target = isDown_ && !dragging_ && overDown_ ? down_ : nullptr;
    // The press is cleared before Click, so that whatever the click sets off finds no button,
    // slider or scroll view still held.
    isDown_ = dragging_ = overDown_ = false;
    down_ = nullptr;
    scroll_ = nullptr;
    slider_ = nullptr;
    if (target) target->Click();
}

void PointerInput::Wheel(Vec2 p, float notches) {
    if (ScrollRect* s = TopmostAt<ScrollRect>(d_, p)) s->ScrollBy(-notches * kWheelStep);
}

void PointerInput::Leave() {
    hovered_ = nullptr;
}

void PointerInput::Type(std::string_view utf8) {
    InputField* f = focused_.get();
    if (!f || !f->interactable || utf8.empty()) return;
    f->Insert(utf8);  // keeps the character limit
}

void PointerInput::Backspace() {
    InputField* f = focused_.get();
    if (f && f->interactable) f->Backspace();
}

void PointerInput::Delete() {
    InputField* f = focused_.get();
    if (f && f->interactable) f->Delete();
}

void PointerInput::Arrow(int visualStep) {
    InputField* f = focused_.get();
    // Logical order runs leftwards in a right-to-left field.
    if (f) f->MoveCaret(IsRightToLeft(f->text()) ? -visualStep : visualStep);
}

void PointerInput::Home() {
    if (InputField* f = focused_.get()) f->SetCaret(0);
}

void PointerInput::End() {
    if (InputField* f = focused_.get()) f->SetCaret(f->length());
}

void PointerInput::Paste(std::string_view utf8) {
    Type(OneLine(utf8));
}

void PointerInput::EndEdit() {
    Ref<InputField> f = focused_;
    focused_ = nullptr;
    if (f) f->EndEdit();
}

}  // namespace qm
