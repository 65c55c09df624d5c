// Sound effects: every sound is a short-lived copy of the "SoundObject" template that plays one
// clip and, as a rule, removes itself when the clip has ended. Nothing is pooled.
#pragma once

#include <string>

#include "engine/engine.h"

namespace qm {

// The single entry point that makes sound objects.
class CreateSoundManager : public Component {
    QM_COMPONENT(CreateSoundManager, Component)
  public:
    static CreateSoundManager* instance(Device& d) { return InstanceOf<CreateSoundManager>(d); }
    static void BindMethods(MethodTable& t);

    void CreateSound(Vec3 position, std::string filename, ClipRef Sound, float Valume, bool loop,
                     float StartSound, bool destroy);
    void PlaySoundFile(std::string filename, ClipRef audiofile);
    void Remove_SoundObject(std::string name);
    // "file|loop|delay|remove", as animation events send it.
    void CallFromAnimation(std::string command);

  protected:
    void Awake() override { SetInstance(device(), this); }
};

// On each sound object: plays the clip and removes the object when done.
class CreateSoundObject : public Component {
    QM_COMPONENT(CreateSoundObject, Component)
  public:
    static void BindMethods(MethodTable& t);
    ClipRef Sound;
    std::string filename;
    bool Loop = false;
    float MaxValume = 1;
    float StartAfterSeconds = 0;
    bool DestroyWhenDone = false;

    bool started() const { return startSound; }

  protected:
    void Start() override;
    void Update() override;
    // Follows changes that input, the network or timed calls make; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    void PlaySoundNow();
    bool startSound = false;
};

// Removes its object DestroyTime seconds after the object starts.
class DestroyUrSelf : public Component {
    QM_COMPONENT(DestroyUrSelf, Component)
  public:
    float DestroyTime = 2;

  protected:
    void Start() override;
};

// The "SoundObject" template: an audio source, a CreateSoundObject and the tag "SoundObject".
void RegisterSoundObjectTemplate(Device& d);

}  // namespace qm
