// What a device owns besides its objects: settings, log, input, audio, resources and platform.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/peer_lines.h"

namespace qm {

// Stored key-value settings: int, float or text. An absent key reads as 0 or "".
// Stored as JSON in the data folder, replaced atomically at every change. Several copies of the
// application may share the file: a save merges the keys this copy changed since its last save
// into what is on disk, under the folder's lock. A file that cannot be read as settings (too
// large, too deep, not a JSON object) is moved aside and the defaults are used.
class Settings {
  public:
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr int kMaxDepth = 32;

    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Loads the file if present; later changes are written to it.
    void Open(std::string path);
    int32_t GetInt(const std::string& key, int32_t fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    bool HasKey(const std::string& key) const;
    void SetInt(const std::string& key, int32_t v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);
    void DeleteKey(const std::string& key);
    // A value for this run only: it reads like a setting, hides a stored one and is never saved.
    void SetForThisRun(const std::string& key, const std::string& v);
    // The reason of the last failed load or save; "" after a good save.
    const std::string& lastError() const;
    // Told of every problem: a file moved aside, a failed save (with failedSave set).
    std::function<void(const std::string& text, bool failedSave)> onProblem;

  private:
    // The values and the file behind them. Only services.cpp knows that they are JSON, so the
    // JSON library's headers stay out of every file that includes the engine.
    struct Store;
    std::unique_ptr<Store> store_;
};

// What the user must see once: failed saves, files moved aside, another copy on the folder.
// The main menu shows the pending texts in its message window; headless runs turn a failed save
// into a failing exit status.
class Notices {
  public:
    // A text already posted in this run is not posted again.
    void Post(std::string text);
    // The texts not shown yet, oldest first; they count as shown afterwards.
    std::vector<std::string> Take();
    bool pending() const { return !pending_.empty(); }
    void FailedSave(std::string text);
    size_t failedSaves() const { return failedSaves_; }
    const std::string& firstFailedSave() const { return firstFailedSave_; }

  private:
    std::vector<std::string> pending_, posted_;
    size_t failedSaves_ = 0;
    std::string firstFailedSave_;
};

// Plain log lines; kept for tests and handed to a sink (stderr in the app). Safe to write from
// any thread: the ad service's and the messaging client's handlers log from theirs. The sink runs
// under the log's lock, so lines never interleave and arrive in the order they are kept.
class Log {
  public:
    enum class Level { Info, Warning, Error };
    struct Line {
        Level level;
        std::string text;
    };
    void Info(std::string text) { Write(Level::Info, std::move(text)); }
    void Warning(std::string text) { Write(Level::Warning, std::move(text)); }
    void Error(std::string text) { Write(Level::Error, std::move(text)); }
    void Write(Level level, std::string text);
    // A line that a peer's message caused, under its sender ("player 5") and the kind of line
    // (the caller's name for the place that logs): a few a window of each, then one warning
    // with how many more were left out (PeerLines).
    void InfoFrom(std::string_view sender, std::string_view kind, std::string text) {
        WriteFrom(Level::Info, sender, kind, std::move(text));
    }
    void WarningFrom(std::string_view sender, std::string_view kind, std::string text) {
        WriteFrom(Level::Warning, sender, kind, std::move(text));
    }
    void WriteFrom(Level level, std::string_view sender, std::string_view kind, std::string text);
    // The time of the peers' windows, in seconds (the device's, each frame); the counts of
    // windows that ended are written then.
    void Tick(double now);
    // The newest lines kept; older ones are dropped, so that a peer who makes a device log line
    // after line cannot grow its memory without bound. The sink sees every line.
    static constexpr size_t kMaxLines = 10000;
    // A copy: other threads may be writing meanwhile.
    std::vector<Line> lines() const;
    bool Contains(std::string_view text) const;
    size_t Count(std::string_view text) const;
    void Clear();
    // Set before other threads write (at start-up); it must not write to this log.
    std::function<void(const Line&)> sink;
    // Lines below this level are dropped unseen, before any counting: a device that keeps no
    // info lines (a headless seat among hundreds) spends nothing on them.
    Level least = Level::Info;

  private:
    void Keep(Level level, std::string text);  // under mu_
    void KeepHeld(std::vector<std::string>& due);

    mutable std::mutex mu_;
    std::deque<Line> lines_;
    PeerLines peers_;
    double now_ = 0;
};

// Undo is the platform's undo chord (Ctrl+Z); Answer1-4 are the keys 1-4 and A-D.
enum class Key {
    Escape,
    Enter,
    Backspace,
    Tab,
    Up,
    Down,
    Left,
    Right,
    Undo,
    Answer1,
    Answer2,
    Answer3,
    Answer4
};

// Keys that went down in the current frame; the frontend or a script presses them before it.
class Input {
  public:
    void Press(Key k) { pending_.push_back(k); }
    bool GetKeyDown(Key k) const;
    void BeginFrame() {
        down_ = std::move(pending_);
        pending_.clear();
    }

  private:
    std::vector<Key> pending_, down_;
};

struct AudioClip {
    std::string name;
    double length = 0;       // seconds
    int sampleRate = 44100;  // the samples are mono int16, for backends that mix
    std::vector<int16_t> samples;
};
using ClipRef = std::shared_ptr<const AudioClip>;

// Where sounds go. Voices advance on the device clock; a voice plays until its clip has run out
// (never, when looping), and not at all while the global pause is on.
class AudioOutput {
  public:
    struct Voice {
        ClipRef clip;
        float volume = 1;
        bool loop = false;
        double played = 0;
        bool stopped = false;
    };
    struct PlayRecord {
        std::string clip;  // "" for none
        float volume;
        bool loop;
        double time;  // device clock
    };
    virtual ~AudioOutput() = default;
    virtual int Play(ClipRef clip, float volume, bool loop, double now);
    virtual void Stop(int voice);
    bool IsPlaying(int voice) const;
    virtual void SetPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // The settings' sound volume, 0..1, scaling every voice (out-of-range values are clamped).
    virtual void SetMasterVolume(float volume);
    float masterVolume() const { return master_; }
    // What a voice of `volume` is heard at under the master volume.
    float HeardVolume(float volume) const;
    void Advance(double dt);
    // The latest plays (tests read them); a long session keeps at most kHistoryLimit.
    const std::vector<PlayRecord>& history() const { return history_; }
    static constexpr size_t kHistoryLimit = 4096;

  protected:
    std::map<int, Voice> voices_;
    std::vector<PlayRecord> history_;
    bool paused_ = false;
    float master_ = 1;
    int next_ = 1;
};

struct TextureData {
    std::string name;
    int width = 0, height = 0;
    // A two-tone picture of width x height cells, dark where set (a QR code), when not empty:
    // drawn square, crisp and unmirrored in the middle of its rectangle, dark on white.
    std::vector<bool> cells;
};
using TextureRef = std::shared_ptr<const TextureData>;

// Resources by path: sound clips, textures and object templates.
class Resources {
  public:
    void AddClip(ClipRef clip) { clips_[clip->name] = std::move(clip); }
    ClipRef Clip(const std::string& name) const;
    TextureRef Texture(const std::string& name);  // made on first use
    // Templates live outside the scene; they are copied, never run.
    GameObject& AddTemplate(std::unique_ptr<GameObject> t);
    GameObject* Template(const std::string& name) const;

  private:
    std::map<std::string, ClipRef> clips_;
    std::map<std::string, TextureRef> textures_;
    std::map<std::string, std::unique_ptr<GameObject>> templates_;
};

// The platform's services. The default records what was asked, for tests and headless runs.
class Platform {
  public:
    virtual ~Platform() = default;
    virtual void OpenURL(const std::string& url) { openedUrls.push_back(url); }
    // Shows a file in the platform's viewer for its kind; the path is never interpreted.
    virtual void OpenFile(const std::string& path) { openedFiles.push_back(path); }
    virtual void Quit() { quitRequested = true; }
    // Asks the window for full screen or back; the window takes it up after the frame, and
    // keeps `fullScreen` true while it is so. Headless runs only record it.
    void RequestFullScreen(bool on) { fullScreenRequest = on; }
    std::optional<bool> fullScreenRequest;
    bool fullScreen = false;
    // Asked before quitting at the user's request (the window's close, a Quit button): false
    // keeps the application open, the guard having asked the user what to do instead.
    std::function<bool()> quitGuard;
    bool MayQuit() { return !quitGuard || quitGuard(); }
    std::vector<std::string> openedUrls, openedFiles;
    bool quitRequested = false;
};

}  // namespace qm
