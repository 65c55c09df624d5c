// Windows that open and close with one clip, played forward to open and backward to close; the
// end of each play is told to a receiver by the message AnimationHasBeenFinished("clip|True").
#pragma once

#include "engine/engine.h"

namespace qm {

class ReverseAnimation : public Component {
    QM_COMPONENT(ReverseAnimation, Component)
  public:
    static void BindMethods(MethodTable& t);
    Ref<GameObject> ReceivedEvent;

    void PlayAnimation_PingPong(std::string animationName);
    void PlayAnimation_ForwardOrBackward(std::string animationName, bool forward);
    bool gotoForward() const { return gotoforward; }

  protected:
    void Awake() override { SetInstance(device(), this); }

  private:
    void AnimationFinished(const std::string& animationName, bool isforward);
    bool Play(const std::string& animationName, bool forward);
    bool gotoforward = true;
};

}  // namespace qm
