// The desktop sound output: the engine's virtual voices (their accounting stays the base
// class's, so the game sees the same voices as in tests) also played through SDL2_mixer.
// Without an audio device the output runs silently after one line on stderr. The device opens
// with Open(), which the window calls once its first frame is on screen: a machine without a
// sound card makes SDL wait on its hotplug thread, and the window should not wait with it.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>
#include <vector>

#include "engine/services.h"

namespace qm {

class SdlAudioOutput : public AudioOutput {
  public:
    static constexpr int kChannels = 32;

    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;
    // Opens the audio device, once; until then sounds are accounted for but silent.
    void Open();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    int Play(ClipRef clip, float volume, bool loop, double now) override;
    void SetMasterVolume(float volume) override;
    void Stop(int voice) override;
    void SetPaused(bool paused) override;
    bool open() const { return open_; }

  private:
    struct Converted {
        ClipRef clip;  // keeps the clip, so its address is not reused while cached
        std::vector<uint8_t> bytes;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* ChunkFor(const ClipRef& clip);

    bool open_ = false, tried_ = false;
    int frequency_ = 0, channels_ = 0;
    Uint16 format_ = 0;
    std::map<const AudioClip*, Converted> chunks_;
    std::vector<int> channelVoice_;  // which voice a mixer channel last played
    std::map<int, int> voiceChannel_;
};

}  // namespace qm
