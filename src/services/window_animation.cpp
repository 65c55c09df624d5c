/*
 * Plays a window's clip in either direction and tells a receiver when the clip's time has passed.
 * Both public methods do nothing while a clip is playing or when the name is unknown; otherwise
 * they schedule the message and then start the play. The ping-pong call takes its direction from a
 * stored flag and flips it, while the other takes it from the caller and leaves the flag alone.
 */
#include "services/window_animation.h"

namespace qm {

void ReverseAnimation::BindMethods(MethodTable& t) {
    t.Bind("PlayAnimation_PingPong", &ReverseAnimation::PlayAnimation_PingPong);
    t.Bind("PlayAnimation_ForwardOrBackward", &ReverseAnimation::PlayAnimation_ForwardOrBackward);
}

void ReverseAnimation::PlayAnimation_PingPong(std::string animationName) {
    auto* anim = gameObject().GetComponent<Animation>();
    if (!anim || anim->isPlaying()) return;
    bool forward = gotoforward;
    if (!(*anim)[animationName]) return;  // not one of this window's clips
    AnimationFinished(animationName, forward);
    gotoforward = !forward;
    Play(animationName, forward);
}

void ReverseAnimation::PlayAnimation_ForwardOrBackward(std::string animationName, bool forward) {
    auto* anim = gameObject().GetComponent<Animation>();
    if (!anim || anim->isPlaying() || !(*anim)[animationName]) return;
    AnimationFinished(animationName, forward);
    Play(animationName, forward);
}

// The callers have already checked the component and the clip, so neither pointer is tested here.
bool ReverseAnimation::Play(const std::string& animationName, bool forward) {
    auto* anim = gameObject().GetComponent<Animation>();
    Animation::State* s = (*anim)[animationName];
    s->speed = forward ? 1.f : -1.f;
    // Backward play has to begin at the end: a clip of 0.5 seconds starts at 0.5 with speed -1.
    s->time = forward ? 0.f : s->length;
    return anim->Play(animationName);
}

void ReverseAnimation::AnimationFinished(const std::string& animationName, bool isforward) {
    // Timed by the clip's length, not by watching the play.
    Animation::State* s = (*gameObject().GetComponent<Animation>())[animationName];
    After(s->length, [this, animationName, isforward] {
        if (GameObject* r = ReceivedEvent.get())
            device().SendMessage(*r, "AnimationHasBeenFinished",
                                 {animationName + "|" + (isforward ? "True" : "False")});
    });
}

}  // namespace qm
