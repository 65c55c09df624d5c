/*
 * Gives the user interface components their behaviour: layout, text editing, sliders, scrolling,
 * clip animation, pointer hits and sound sources. Rectangles are worked out on demand from the
 * parents' rectangles, and both scrolling and pointer tests rest on them. Controls store their new
 * state first and then invoke their event, so handlers read the finished value. Animate moves
 * playing clips on, writes the sampled pose into the object's components and then sends the clip
 * events that were passed. A sound source holds at most one voice of the device's audio output.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace qm {

void UIEvent::Invoke(const Args& eventArgs) const {
    // Copies: a handler may change the handler list it was called from.
    auto callsCopy = calls;
    // Both lists are copied before anything runs, so a listener added by one of the calls is first
    // invoked the next time. A dynamic call receives the event's arguments, others the ones stored
    // with them.
    auto listenersCopy = listeners;
    for (auto& c : callsCopy)
        if (Component* t = c.target.get())
            t->device().Call(*t, c.method, c.dynamic ? eventArgs : c.args);
    for (auto& l : listenersCopy) l(eventArgs);
}

// ---- RectTransform

Rect RectTransform::ComputeRect(const Rect& p) const {
    // Mirroring flips only the horizontal values within the parent. The anchors also swap roles:
    // 0.2 to 0.5 becomes 0.5 to 0.8, so that the lower one still comes first.
    const bool mirror = device().mirrorLayout;
    const float a0 = mirror ? 1 - anchorMax.x : anchorMin.x;
    const float a1 = mirror ? 1 - anchorMin.x : anchorMax.x;
    const float px = mirror ? 1 - pivot.x : pivot.x;
    const float dx = mirror ? -anchoredPosition.x : anchoredPosition.x;
    float minX = p.x + p.w * a0, maxX = p.x + p.w * a1;
    float minY = p.y + p.h * anchorMin.y, maxY = p.y + p.h * anchorMax.y;
    // sizeDelta is added to the span between the anchors. In a parent 100 wide at x 0, anchors 0
    // and 1 with a sizeDelta of -20 give 80; with the pivot at 0.5 and no offset, the left edge is
    // at 50 - 40 = 10.
    float w = (maxX - minX) + sizeDelta.x, h = (maxY - minY) + sizeDelta.y;
    float pivotX = minX + (maxX - minX) * px + dx;
    float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return {pivotX - px * w, pivotY - pivot.y * h, w, h};
}

// Recurses through the nearest ancestor that has a RectTransform, passing over those without one.
// When there is none, the topmost object decides which root rectangle is used. Nothing is cached,
// so a changed parent shows at once, and localScale plays no part.
Rect RectTransform::WorldRect() const {
    const GameObject* root = &gameObject();
    for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
        if (auto* rt = o->GetComponent<RectTransform>()) return ComputeRect(rt->WorldRect());
        root = o;
    }
    return ComputeRect(device().RootRect(*root));
}

// ---- Button, InputField

bool Button::Click() {
    // The result tells the caller whether the click was taken.
    if (!interactable || !isActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

void InputField::SetText(std::string value) {
    if (characterLimit > 0) {
        // Cut at a character boundary, never inside a UTF-8 sequence.
        size_t chars = 0, i = 0;
        while (i < value.size() && chars < static_cast<size_t>(characterLimit)) {
            unsigned char c = static_cast<unsigned char>(value[i]);
            // The lead byte tells the length of the sequence. With a limit of 2, "aéb" is walked
            // to byte 3 and cut to "aé".
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++chars;
        }
        if (i < value.size()) value.resize(i);
    }
    // Compared after the cut, so text that differs only beyond the limit raises no event; the
    // caret still goes to the end.
    if (value == text_) {
        caret_ = length();
        return;
    }
    text_ = std::move(value);
    caret_ = length();
    onValueChanged.Invoke({text_});
}

void InputField::SetTextWithoutNotify(std::string value) {
    text_ = std::move(value);
    caret_ = length();
}

// Counts code points, the unit of caret_ and characterLimit, whereas text_ is indexed in bytes.
size_t InputField::length() const {
    size_t n = 0;
    for (size_t i = 0; i < text_.size(); ++n) i += DecodeUtf8(text_, i).size;
    return n;
}

// Turns a caret position into a byte offset: in "aéb", index 2 is byte 3. An index past the end
// gives the size of the text.
size_t InputField::ByteAt(size_t index) const {
    size_t i = 0;
    for (size_t n = 0; n < index && i < text_.size(); ++n) i += DecodeUtf8(text_, i).size;
    return i;
}

// The common end of Insert, Backspace and Delete. The caret must be a valid code point index in
// the new text, and it is set before the event so that a handler sees both in step.
void InputField::Edit(std::string value, size_t caret) {
    text_ = std::move(value);
    caret_ = caret;
    onValueChanged.Invoke({text_});
}

void InputField::SetCaret(size_t index) {
    caret_ = std::min(index, length());
}

void InputField::MoveCaret(int codePoints) {
    // Moving left past the start is caught first, as the unsigned sum below would wrap to a huge
    // index and land at the end.
    if (codePoints < 0 && static_cast<size_t>(-static_cast<long>(codePoints)) > caret_)
        caret_ = 0;
    else
        SetCaret(caret_ + static_cast<size_t>(static_cast<long>(codePoints)));
}

void InputField::Insert(std::string_view utf8) {
    // Without a limit the byte count serves as the room, since no character takes less than one
    // byte.
    size_t room = utf8.size();
    if (characterLimit > 0) {
        size_t limit = static_cast<size_t>(characterLimit);
        // The inner min keeps the subtraction from wrapping when the text is already longer than
        // the limit: length 7 under limit 5 leaves room 0.
        room = limit - std::min(length(), limit);
    }
    size_t bytes = 0, count = 0;
    while (bytes < utf8.size() && count < room) bytes += DecodeUtf8(utf8, bytes).size, ++count;
    // No room or nothing to insert: the text is unchanged, so no event is raised.
    if (count == 0) return;
    std::string value = text_;
    value.insert(ByteAt(caret_), utf8.substr(0, bytes));
    Edit(std::move(value), caret_ + count);
}

void InputField::Backspace() {
    if (caret_ == 0) return;
    // With the caret at 2 in "aéb", bytes 1 to 3 go, leaving "ab" and the caret at 1.
    size_t from = ByteAt(caret_ - 1), to = ByteAt(caret_), c = caret_ - 1;
    std::string value = text_;
    value.erase(from, to - from);
    Edit(std::move(value), c);
}

void InputField::Delete() {
    size_t from = ByteAt(caret_), c = caret_;
    // At the end of the text there is nothing to remove. Otherwise the character after the caret
    // goes and the caret keeps its index.
    if (from >= text_.size()) return;
    std::string value = text_;
    value.erase(from, DecodeUtf8(text_, from).size);
    Edit(std::move(value), c);
}

void InputField::EndEdit() {
    onEndEdit.Invoke({text_});
}

// ---- Slider, Scrollbar

float Slider::Clamp(float v) const {
    // std::clamp needs its upper bound not below the lower one, and the two are set one at a time,
    // so they may cross for a while. The minimum then wins: min 5 with max 1 gives 5.
    v = std::clamp(v, min_, std::max(min_, max_));
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetMinValue(float v) {
    min_ = v;
    // The value is brought into the new range silently; onValueChanged is not invoked here or in
    // SetMaxValue.
    value_ = Clamp(value_);
}

void Slider::SetMaxValue(float v) {
    max_ = v;
    value_ = Clamp(value_);
}

void Slider::SetValue(float v) {
    float c = Clamp(v);
    // Tested after clamping, so dragging on past an end stays quiet, and a handler that sets the
    // same value again does not call itself forever.
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke({value_});
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamp(v);
}

void Scrollbar::SetValue(float v) {
    float c = std::clamp(v, 0.f, 1.f);
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke({value_});
}

// ---- ScrollRect

float ScrollRect::verticalNormalizedPosition() const {
    if (!content || !viewport) return 1;
    float overflow = content->WorldRect().h - viewport->WorldRect().h;
    // Content that fits has nowhere to scroll and counts as being at the top, which is 1; this
    // also avoids dividing by zero.
    if (overflow <= 0) return 1;
    // Content hangs from the viewport's top; scrolled down means a larger y.
    return std::clamp(1 - content->anchoredPosition.y / overflow, 0.f, 1.f);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    if (!content || !viewport) return;
    float overflow = content->WorldRect().h - viewport->WorldRect().h;
    // The inverse of the getter: with content 300 high in a viewport of 100, 0.75 gives y = 0.25 *
    // 200 = 50. Content that fits is put back to the top.
    content->anchoredPosition.y = overflow > 0 ? (1 - std::clamp(v, 0.f, 1.f)) * overflow : 0;
    // Read back from the content, so the bar shows the clamped position, or 1 when nothing
    // overflows.
    if (verticalScrollbar) verticalScrollbar->SetValue(verticalNormalizedPosition());
}

void ScrollRect::ScrollBy(float units) {
    if (!content || !viewport) return;
    float overflow = content->WorldRect().h - viewport->WorldRect().h;
    if (overflow <= 0) return;
    // Positive units scroll down: 20 units over an overflow of 200 lower the position by 0.1. The
    // setter stops it at either end.
    SetVerticalNormalizedPosition(verticalNormalizedPosition() - units / overflow);
}

// ---- Animation

float AnimationTrack::Sample(float t) const {
    if (keys.empty()) return 0;
    // Keys must be in order of time. Before the first key its value holds, and after the last key
    // that one's.
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].first) {
            auto [t0, v0] = keys[i - 1];
            auto [t1, v1] = keys[i];
            // Between keys (0, 0) and (2, 10), time 0.5 gives u = 0.25 and the value 2.5.
            float u = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
            return v0 + (v1 - v0) * u;
        }
    return keys.back().second;
}

void Animation::AddClip(AnimationClip clip) {
    // The first clip added becomes the default unless one was already named.
    if (defaultClip.empty()) defaultClip = clip.name;
    clips.push_back(std::move(clip));
}

const AnimationClip* Animation::Clip(std::string_view name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

Animation::State* Animation::operator[](std::string_view name) {
    for (auto& s : states_)
        if (s.name == name) return &s;
    // A state is made the first time its clip is asked for, and starts out stopped. An unknown
    // name gives null and adds nothing.
    const AnimationClip* c = Clip(name);
    if (!c) return nullptr;
    states_.push_back({c->name, c->length, 1, 0, false});
    return &states_.back();
}

bool Animation::Play(std::string_view name) {
    State* s = (*this)[name.empty() ? std::string_view(defaultClip) : name];
    if (!s) return false;
    // Playing one clip ends the others.
    for (auto& other : states_) other.playing = false;
    s->playing = true;
    // Shows the pose at once, without waiting for the next Animate. The state's time is not reset,
    // so playback begins wherever the caller or an earlier run left it.
    if (const AnimationClip* c = Clip(s->name)) Apply(*c, std::clamp(s->time, 0.f, s->length));
    return true;
}

void Animation::Stop() {
    for (auto& s : states_) {
        s.playing = false;
        // Rewinds the time only; the object keeps the pose it has.
        s.time = 0;
    }
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const State& s) { return s.playing; });
}

bool Animation::IsPlaying(std::string_view name) const {
    for (auto& s : states_)
        if (s.name == name) return s.playing;
    return false;
}

void Animation::Apply(const AnimationClip& clip, float t) {
    // Either component may be absent; tracks that need it are then skipped. When two tracks drive
    // the same property, the later one wins.
    auto* rt = gameObject().GetComponent<RectTransform>();
    auto* group = gameObject().GetComponent<CanvasGroup>();
    for (auto& track : clip.tracks) {
        float v = track.Sample(t);
        using P = AnimationTrack::Property;
        switch (track.property) {
            case P::Scale:
                if (rt) rt->localScale = {v, v, 1};
                break;
            case P::ScaleX:
                if (rt) rt->localScale.x = v;
                break;
            case P::ScaleY:
                if (rt) rt->localScale.y = v;
                break;
            case P::PosX:
                if (rt) rt->anchoredPosition.x = v;
                break;
            case P::PosY:
                if (rt) rt->anchoredPosition.y = v;
                break;
            case P::Alpha:
                if (group) group->alpha = v;
                break;
        }
    }
}

void Animation::Animate(double dt) {
    for (size_t i = 0; i < states_.size(); ++i) {
        if (!states_[i].playing) continue;
        const AnimationClip* clip = Clip(states_[i].name);
        if (!clip) continue;
        State& s = states_[i];
        float before = s.time;
        s.time += static_cast<float>(dt) * s.speed;
        // The end depends on direction: the clip's length when running forwards, 0 when running
        // backwards.
        bool ended = (s.speed >= 0 && s.time >= s.length) || (s.speed < 0 && s.time <= 0);
        if (ended && clip->loop) {
            // Carries the overshoot into the next round: at length 2, time 2.3 becomes 0.3.
            // Running backwards, fmod keeps the sign, so -0.3 needs the length added and becomes
            // 1.7.
            s.time = std::fmod(s.time, s.length);
            if (s.time < 0) s.time += s.length;
            ended = false;
        }
        // An overshoot is held at the end, so the last pose is exact and an event placed at the
        // clip's very end is still reached.
        float t = std::clamp(s.time, 0.f, s.length);
        std::vector<const AnimationEvent*> fired;
        for (auto& e : clip->events) {
            // Running forwards, a step from 0.4 to 0.6 fires an event at 0.5, and one at 0.6 is
            // not repeated by the next step because the start is excluded. An event at 0 would
            // then never fire, hence the extra case for a step starting there.
            bool crossed = s.speed >= 0
                               ? (e.time > before || (before == 0 && e.time == 0)) && e.time <= t
                               : e.time < before && e.time >= t;
            if (crossed) fired.push_back(&e);
        }
        // The pose is applied and the state settled before any event is sent, so a handler that
        // calls Play is not undone by the rewind below.
        Apply(*clip, t);
        if (ended) {
            // A clip that has run out stops and rewinds, keeping its last pose.
            s.playing = false;
            s.time = 0;
        }
        Ref<Animation> self(this);
        for (auto* e : fired) {
            if (!self) return;
            device().SendMessage(gameObject(), e->function, e->args);
        }
    }
}

// ---- pointer

static void RaycastInto(GameObject& o, Vec2 p, GameObject*& hit) {
    // An inactive object hides its whole subtree, while one scaled to zero is only passed over
    // itself and its children are still tried.
    if (!o.activeSelf()) return;
    auto* rt = o.GetComponent<RectTransform>();
    if (rt && rt->localScale.x != 0 && rt->localScale.y != 0) {
        auto* img = o.GetComponent<Image>();
        auto* raw = o.GetComponent<RawImage>();
        bool target = (img && img->isActiveAndEnabled() && img->raycastTarget) ||
                      (raw && raw->isActiveAndEnabled() && raw->raycastTarget);
        if (target) {
            Rect r = rt->WorldRect();
            // The far edges are excluded, so two rectangles that touch do not both claim the
            // shared edge. Later matches overwrite hit: children win over their parent and later
            // siblings over earlier ones.
            if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) hit = &o;
        }
    }
    for (auto& ch : o.children()) RaycastInto(*ch, p, hit);
}

GameObject* Raycast(Device& d, Vec2 point) {
    GameObject* hit = nullptr;
    for (auto& r : d.roots()) RaycastInto(*r, point, hit);
    return hit;
}

Button* ButtonAt(Device& d, Vec2 point) {
    // Climbs from the object hit, so a picture inside a button finds that button, while an
    // unrelated picture on top keeps the click from what lies behind. The button may be disabled;
    // Click tests that.
    for (GameObject* o = Raycast(d, point); o; o = o->parent())
        if (auto* b = o->GetComponent<Button>()) return b;
    return nullptr;
}

// ---- AudioSource

void AudioSource::Play() {
    // Ends the previous voice first; otherwise its id would be overwritten and it could no longer
    // be stopped from here.
    Stop();
    voice_ = device().audio().Play(clip, volume, loop, device().Time());
}

void AudioSource::Stop() {
    if (voice_) device().audio().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    // voice_ stays set after a clip has run out, so the output is asked whether that voice is
    // still going.
    return voice_ && device().audio().IsPlaying(voice_);
}

}  // namespace qm
