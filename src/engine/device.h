// A Device is one running copy of the application: clock, timed calls, scenes, settings, data
// folder, log, input, audio, platform services and the per-device statics. There is no
// process-wide mutable state, so one process can run several devices side by side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/device_services.h"
#include "engine/files.h"
#include "engine/object.h"
#include "engine/post_queue.h"
#include "engine/services.h"

namespace qm {

// The application's persistent data folder: the option if given, else $QUILLMARK_DATA_DIR,
// else $XDG_DATA_HOME/Quillmark, else ~/.local/share/Quillmark.
std::string ResolveDataDir(const std::string& option);

// How a device waits on the wall clock between frames when it has nothing to do. The network
// layer puts in one that also returns when a network event arrives.
class Sleeper {
  public:
    virtual ~Sleeper() = default;
    // Returns after about `seconds`, or earlier, with true, when Wake() was called (before or
    // meanwhile) or something else arrived that the next frame should take.
    virtual bool Sleep(double seconds) = 0;
    // From any thread.
    virtual void Wake() = 0;
};

struct DeviceOptions {
    std::string dataDir;  // created if missing; "" for none (settings then live in memory)
    uint32_t seed = 0;
    std::unique_ptr<AudioOutput> audio;  // default: the virtual output
    std::unique_ptr<Platform> platform;  // default: the recording platform
    // Defaults: the test backends, inert until a test drives them.
    std::unique_ptr<PermissionService> permissions;
    std::unique_ptr<AdService> ads;
    std::unique_ptr<MessagingClient> messaging;
};

class Device {
  public:
    static constexpr int64_t kFrameMicros = 16667;  // 1/60 s, rounded up so whole seconds land
                                                    // on exact frames

    explicit Device(DeviceOptions options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- clock and frames
    double Time() const { return static_cast<double>(nowMicros_) / 1e6; }
    int64_t TimeMicros() const { return nowMicros_; }
    uint64_t frameCount() const { return frames_; }
    // With outsideInput false the frame steps (network events, work posted from other threads)
    // wait for a later frame: a device that slept runs the frames it owes first and takes what
    // woke it in the last of them, so that it meets the clock where it would have.
    void Frame(int64_t dtMicros = kFrameMicros, bool outsideInput = true);
    // Runs frames of 1/60 s covering the given virtual time.
    void Run(double seconds);
    // Runs frames until pred holds or maxSeconds of virtual time pass; true when it held.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds);
    double lastFrameDelta() const { return lastDelta_; }

    // --- objects
    GameObject& CreateObject(std::string name);  // at the top level of the scene
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // An object by its path from a top-level object, "Canvas/Panel/Button"; inactive ones too.
    GameObject* Find(std::string_view path) const;
    std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
    // A deep copy of a template (or any object) with its components and field values.
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);

    // --- calls by name
    void Invoke(Component& target, std::string_view method, double delaySeconds, Args args = {});
    void After(Component& owner, double delaySeconds, std::function<void()> fn);
    void CancelInvoke(const Component& target, std::string_view method = {});
    bool IsInvoking(const Component& target, std::string_view method) const;
    // Virtual seconds until the earliest timed call or wait is due (0 while posted work waits);
    // a large value when none is.
    double SecondsToNextTimedCall() const;
    // The device's time (microseconds) of the next frame that has work others may see: now when
    // something is pending (a start, a destruction, a scene load, an update that runs every
    // frame), else the earliest timed call or update that said when (INT64_MAX for none).
    int64_t NextWorkMicros() const;

    // --- waiting on the wall clock (headless runners)
    void SetSleeper(std::unique_ptr<Sleeper> sleeper);
    bool Sleep(double wallSeconds) { return sleeper_->Sleep(wallSeconds); }
    // Ends a Sleep early; safe from any thread.
    void Wake() { sleeper_->Wake(); }
    // Every component of the object that has the operation receives it; none need to.
    void SendMessage(GameObject& target, std::string_view method, Args args = {});
    // Runs a named operation now; unknown names are programmer errors.
    void Call(Component& target, std::string_view method, Args args = {});

    // --- scenes
    void RegisterScene(std::string name, std::function<void(Device&)> builder);
    void LoadScene(std::string name);     // at the end of this frame
    void LoadSceneNow(std::string name);  // at once (start-up, tests)
    const std::string& activeScene() const { return activeScene_; }
    bool sceneLoadPending() const { return !pendingScene_.empty(); }

    // --- services
    Settings& settings() { return settings_; }
    Notices& notices() { return notices_; }
    // A problem with the device's files: one log line, and the text once on screen.
    void ReportFileProblem(std::string text, bool failedSave);
    // Another running copy of the application uses the same data folder.
    bool othersOnDataFolder() const { return runningLock_ && runningLock_->othersRunning(); }
    Log& log() { return log_; }
    Input& input() { return input_; }
    AudioOutput& audio() { return *audio_; }
    Platform& platform() { return *platform_; }
    PermissionService& permissions() { return *permissions_; }
    AdService& ads() { return *ads_; }
    MessagingClient& messaging() { return *messaging_; }
    Resources& resources() { return resources_; }
    // Work from other threads comes through here; it runs at the start of the next frame. Hand
    // the Poster to a thread (it outlives the device); set its wake hook where a loop sleeps.
    PostQueue& posted() { return *posted_; }
    Poster poster() const { return posted_; }
    const std::string& dataDir() const { return dataDir_; }
    std::mt19937& random() { return rng_; }
    // Uniform in [minInclusive, maxExclusive); returns minInclusive for an empty range.
    int32_t RandomRange(int32_t minInclusive, int32_t maxExclusive);
    Vec2 screenSize{1280, 800};
    // The interface reads right to left: every rectangle takes the mirror place of its anchors in
    // its parent, so rows, bars and button orders run from the right.
    bool mirrorLayout = false;
    // Strips at the top and bottom of the screen that the scenes leave free (a banner ad sits
    // there); overlays kept on top still take the whole screen.
    float reservedTop = 0, reservedBottom = 0;
    // The rectangle a top-level object lays out in.
    Rect RootRect(const GameObject& root) const;
    // Steps run first in every frame (the network layer raises its events here).
    std::vector<std::function<void()>> frameSteps;

    // --- per-device statics: one T per device, made on first use
    template <typename T>
    T& Statics() {
        auto& slot = statics_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

  private:
    friend class GameObject;
    friend class Component;
    struct TimedCall {
        int64_t due;
        uint64_t seq;
        Ref<Component> target;
        std::string method;  // "" for a wait
        Args args;
        std::function<void()> fn;
    };
    void ComponentAttached(Component& c);
    void AddFrameWork(Component& c);
    void RunStarts();
    void RunUpdates();
    void RunTimedCalls();
    void RunAnimations(double dt);
    void EndOfFrame();
    void DestroyNow(GameObject& o);
    void BuildScene(const std::string& name);
    bool loading() const { return loadingDepth_ > 0; }

    int64_t nowMicros_ = 0;
    uint64_t frames_ = 0;
    double lastDelta_ = 0;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<GameObject>> pendingDestroy_;
    std::vector<TimedCall> timed_;
    uint64_t nextSeq_ = 0;
    std::map<std::string, std::function<void(Device&)>> scenes_;
    std::string activeScene_, pendingScene_;
    int loadingDepth_ = 0;
    // Active components that may have per-frame work, in the order they became active; those
    // that turn out to have none, or are disabled or gone, leave it when next walked.
    std::vector<Ref<Component>> frameWork_;
    std::map<std::type_index, std::shared_ptr<void>> statics_;

    std::string dataDir_;
    std::unique_ptr<RunningCopyLock> runningLock_;
    Settings settings_;
    Notices notices_;
    Log log_;
    Poster posted_ = std::make_shared<PostQueue>();
    Input input_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<PermissionService> permissions_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<MessagingClient> messaging_;
    Resources resources_;
    std::mt19937 rng_;
    std::unique_ptr<Sleeper> sleeper_;
};

// The component of type T registered as "the instance" on this device (the last one created).
template <typename T>
struct InstanceSlot {
    Ref<T> instance;
};
template <typename T>
T* InstanceOf(Device& d) {
    return d.Statics<InstanceSlot<T>>().instance.get();
}
template <typename T>
void SetInstance(Device& d, T* c) {
    d.Statics<InstanceSlot<T>>().instance = c;
}

}  // namespace qm
