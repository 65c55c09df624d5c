#include "platform/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/app_log.h"

namespace qm {

void SdlAudioOutput::Open() {
    if (tried_) return;
    tried_ = true;
    // Without a sound card ALSA prints a dozen lines of its own: they go to the log file, and
    // the terminal gets the one line below.
    std::string why;
    TheAppLog().Library(CatchStderr([&] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            why = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }));
    if (!why.empty()) {
        // A machine without sound (a projector's PC, a server) needs nobody to act.
        TheAppLog().Library("No audio device (" + why + "); sounds are off");
        return;
    }
    int channels = 0;
    Mix_QuerySpec(&frequency_, &format_, &channels);
    channels_ = channels;
    Mix_AllocateChannels(kChannels);
    channelVoice_.assign(kChannels, 0);
    open_ = true;
}

SdlAudioOutput::~SdlAudioOutput() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [clip, c] : chunks_) Mix_FreeChunk(c.chunk);  // the bytes are ours, not the chunk's
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudioOutput::ChunkFor(const ClipRef& clip) {
    if (auto it = chunks_.find(clip.get()); it != chunks_.end()) return it->second.chunk;
    if (clip->samples.empty() || clip->sampleRate <= 0) return nullptr;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip->sampleRate, format_,
                          static_cast<Uint8>(channels_), frequency_) < 0)
        return nullptr;
    Converted c;
    c.clip = clip;
    const size_t inBytes = clip->samples.size() * sizeof(int16_t);
    c.bytes.resize(inBytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::copy_n(reinterpret_cast<const uint8_t*>(clip->samples.data()), inBytes, c.bytes.begin());
    cvt.buf = c.bytes.data();
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;
    c.bytes.resize(cvt.needed ? static_cast<size_t>(cvt.len_cvt) : inBytes);
    c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(c.bytes.size()));
    if (!c.chunk) return nullptr;
    Mix_Chunk* chunk = c.chunk;
    chunks_.emplace(clip.get(), std::move(c));
    return chunk;
}

int SdlAudioOutput::Play(ClipRef clip, float volume, bool loop, double now) {
    int voice = AudioOutput::Play(clip, volume, loop, now);
    if (!open_ || !clip) return voice;
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return voice;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels)
        return voice;  // all channels busy: this one stays silent
    Mix_Volume(channel, static_cast<int>(std::lround(HeardVolume(volume) * MIX_MAX_VOLUME)));
    if (paused_) Mix_Pause(channel);
    if (int previous = channelVoice_[channel]) voiceChannel_.erase(previous);
    channelVoice_[channel] = voice;
    voiceChannel_[voice] = channel;
    return voice;
}

void SdlAudioOutput::SetMasterVolume(float volume) {
    AudioOutput::SetMasterVolume(volume);
    if (!open_) return;
    // Voices already sounding follow the new volume at once.
    for (auto& [voice, channel] : voiceChannel_) {
        auto it = voices_.find(voice);
        if (it == voices_.end()) continue;
        Mix_Volume(channel,
                   static_cast<int>(std::lround(HeardVolume(it->second.volume) * MIX_MAX_VOLUME)));
    }
}

void SdlAudioOutput::Stop(int voice) {
    AudioOutput::Stop(voice);
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return;
    // A channel that has since been taken by another voice plays on.
    if (open_ && channelVoice_[it->second] == voice) Mix_HaltChannel(it->second);
    voiceChannel_.erase(it);
}

void SdlAudioOutput::SetPaused(bool paused) {
    AudioOutput::SetPaused(paused);
    if (!open_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

}  // namespace qm
