// The interface components: rect transforms, texts, images, buttons, input fields, sliders,
// scrollbars, scroll views, canvas groups, animations and audio sources. They hold state and
// raise events; drawing them is the frontend's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/device.h"
#include "engine/object.h"

namespace qm {

// Four floats, compared for exact equality of all four components.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    static Color Rgb(int r, int g, int b, float a = 1) {
        return {r / 255.f, g / 255.f, b / 255.f, a};
    }
};

// A handler list: calls by name bound in the scene (copied with templates), plus code listeners.
// A persistent call either carries its own arguments or, when dynamic, receives the event's.
struct UIEvent {
    struct PersistentCall {
        Ref<Component> target;
        std::string method;
        Args args;
        bool dynamic = false;
    };
    std::vector<PersistentCall> calls;
    std::vector<std::function<void(const Args&)>> listeners;

    void AddCall(Component& target, std::string method, Args args = {}) {
        calls.push_back({&target, std::move(method), std::move(args), false});
    }
    void AddDynamicCall(Component& target, std::string method) {
        calls.push_back({&target, std::move(method), {}, true});
    }
    void AddListener(std::function<void(const Args&)> fn) { listeners.push_back(std::move(fn)); }
    void Invoke(const Args& eventArgs = {}) const;
};

class RectTransform : public Component {
    QM_COMPONENT(RectTransform, Component)
  public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0}, sizeDelta{100, 100};
    Vec3 localScale{1, 1, 1};

    // In the parent's rectangle; mirrored left to right when the device's layout is.
    Rect ComputeRect(const Rect& parent) const;
    // The rectangle in screen units, from the root's screen size down through the parents.
    Rect WorldRect() const;
    // Fills the parent: anchors 0..1, no size delta.
    void Stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta = {0, 0};
        anchoredPosition = {0, 0};
    }
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Component {
    QM_COMPONENT(Text, Component)
  public:
    std::string text;
    Color color{0.1f, 0.1f, 0.1f, 1};
    int fontSize = 28;
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    // One line at its own size, cut with an ellipsis where it does not fit, rather than wrapped
    // and drawn smaller: a name in a grid of names, where every name reads alike.
    bool oneLine = false;
};

class Image : public Component {
    QM_COMPONENT(Image, Component)
  public:
    Color color;
    TextureRef sprite;
    float cornerRadius = 0;
    bool raycastTarget = true;  // takes pointer presses, shielding what lies below
};

class RawImage : public Component {
    QM_COMPONENT(RawImage, Component)
  public:
    Color color;
    TextureRef texture;
    float cornerRadius = 0;
    bool raycastTarget = true;
};

// Alpha and interactivity for a whole subtree (what window fades animate).
class CanvasGroup : public Component {
    QM_COMPONENT(CanvasGroup, Component)
  public:
    float alpha = 1;
    bool interactable = true;
};

class Button : public Component {
    QM_COMPONENT(Button, Component)
  public:
    bool interactable = true;
    UIEvent onClick;
    Color normalColor{1, 1, 1, 1}, highlightedColor{0.92f, 0.92f, 0.92f, 1},
        pressedColor{0.78f, 0.78f, 0.78f, 1}, disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    // A press: runs the handlers when the button is interactable, active and enabled.
    bool Click();
};

class InputField : public Component {
    QM_COMPONENT(InputField, Component)
  public:
    std::string placeholder;
    int characterLimit = 0;  // in characters; 0 for none
    bool interactable = true;
    UIEvent onValueChanged, onEndEdit;  // both receive the text
    Color color{0.1f, 0.1f, 0.1f, 1};
    int fontSize = 28;

    const std::string& text() const { return text_; }
    void SetText(std::string value);  // raises onValueChanged when it changes
    void SetTextWithoutNotify(std::string value);
    void EndEdit();  // raises onEndEdit, as leaving the field does

    // The caret: a code point index into the logical text, 0..length. Setting the text puts it
    // at the end. Editing at the caret keeps the character limit and raises onValueChanged.
    size_t caret() const { return caret_; }
    size_t length() const;           // in code points
    void SetCaret(size_t index);     // clamped to the text
    void MoveCaret(int codePoints);  // logical direction
    void Insert(std::string_view utf8);
    void Backspace();  // removes the code point before the caret
    void Delete();     // removes the code point after the caret

  private:
    size_t ByteAt(size_t index) const;  // byte offset of a code point index
    void Edit(std::string value, size_t caret);
    std::string text_;
    size_t caret_ = 0;
};

class Slider : public Component {
    QM_COMPONENT(Slider, Component)
  public:
    bool wholeNumbers = false;
    bool interactable = true;
    UIEvent onValueChanged;  // receives the value as float

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetValue(float v);
    void SetValueWithoutNotify(float v);  // shows a value that is in force already
    float normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0; }

  private:
    float Clamp(float v) const;
    float min_ = 0, max_ = 1, value_ = 0;
};

class Scrollbar : public Component {
    QM_COMPONENT(Scrollbar, Component)
  public:
    float size = 1;  // the visible share, 0..1
    UIEvent onValueChanged;
    float value() const { return value_; }
    void SetValue(float v);

  private:
    float value_ = 0;
};

// A viewport showing a taller content rectangle; the vertical position 1 is the top.
class ScrollRect : public Component {
    QM_COMPONENT(ScrollRect, Component)
  public:
    Ref<RectTransform> content, viewport;
    Ref<Scrollbar> verticalScrollbar;
    bool vertical = true, horizontal = false;

    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    void ScrollBy(float units);  // positive scrolls down the content
};

struct AnimationTrack {
    enum class Property { Scale, ScaleX, ScaleY, Alpha, PosX, PosY };
    Property property;
    std::vector<std::pair<float, float>> keys;  // (time, value), time ascending
    float Sample(float t) const;
};

struct AnimationEvent {
    float time;
    std::string function;
    Args args;
};

struct AnimationClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // sent as messages to the animated object
};

// Named clips with a speed and a time each; a clip animates scale, alpha or position.
class Animation : public Component {
    QM_COMPONENT(Animation, Component)
  public:
    struct State {
        std::string name;
        float length = 0;
        float speed = 1;
        float time = 0;
        bool playing = false;
    };
    std::vector<AnimationClip> clips;
    std::string defaultClip;

    void AddClip(AnimationClip clip);
    State* operator[](std::string_view name);
    // Plays a clip from its state's time (the default clip for ""); false if there is none.
    bool Play(std::string_view name = {});
    void Stop();
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const;

  protected:
    void Animate(double dt) override;
    // A hidden object's plays end: when it is shown again, nothing is still running.
    void OnDisable() override { Stop(); }

  private:
    void Apply(const AnimationClip& clip, float t);
    const AnimationClip* Clip(std::string_view name) const;
    std::vector<State> states_;
};

class AudioSource : public Component {
    QM_COMPONENT(AudioSource, Component)
  public:
    ClipRef clip;
    float volume = 1;
    bool loop = false;

    void Play();
    void Stop();
    bool isPlaying() const;

  protected:
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

  private:
    int voice_ = 0;
};

// The topmost object under a screen point that takes presses (an active image or raw image with
// raycastTarget), in drawing order: later siblings and children lie above. Null for none.
GameObject* Raycast(Device& d, Vec2 point);

// The button a press at the point reaches: the nearest Button on the hit object or its parents.
Button* ButtonAt(Device& d, Vec2 point);

}  // namespace qm
