/*
 * Drives the application frame by frame on a virtual clock that moves only in Frame. Each frame
 * takes in outside events, then runs starts, updates, timed calls, animations and audio, and
 * leaves destruction and scene changes to its end. The work lists hold handles that read null once
 * their target is gone, so callbacks may destroy objects while a list is being walked. Instantiate
 * and BuildScene raise a loading depth, which holds back waking until the whole set of new objects
 * exists. The sleeper alone deals with wall-clock time, between frames.
 */
#include "engine/device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace qm {

// An environment variable that is set but empty counts as unset and falls through to the next
// choice.
std::string ResolveDataDir(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* d = std::getenv("QUILLMARK_DATA_DIR"); d && *d) return d;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        return std::string(x) + "/Quillmark";
    // Without a HOME the folder lands below the current working directory.
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/Quillmark";
}

namespace {

class ClockSleeper : public Sleeper {
  public:
    bool Sleep(double seconds) override {
        std::unique_lock lock(mu_);
        // The flag is tested before waiting, so a Wake that came earlier returns at once, and a
        // spurious wakeup goes back to waiting.
        bool woken =
            cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return woken_; });
        // Used up here: one Wake ends one Sleep, and several Wakes before it count as one.
        woken_ = false;
        return woken;
    }
    void Wake() override {
        {
            // Setting the flag under the mutex keeps a sleeper from missing it between testing the
            // flag and starting to wait.
            std::lock_guard lock(mu_);
            woken_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}  // namespace

// Services left null in the options get a default, so the accessors can dereference them
// unchecked.
Device::Device(DeviceOptions options)
    : dataDir_(std::move(options.dataDir)),
      audio_(options.audio ? std::move(options.audio) : std::make_unique<AudioOutput>()),
      platform_(options.platform ? std::move(options.platform) : std::make_unique<Platform>()),
      permissions_(options.permissions ? std::move(options.permissions)
                                       : std::make_unique<TestPermissions>()),
      ads_(options.ads ? std::move(options.ads) : std::make_unique<TestAdService>()),
      messaging_(options.messaging ? std::move(options.messaging)
                                   : std::make_unique<TestMessaging>()),
      rng_(options.seed),
      sleeper_(std::make_unique<ClockSleeper>()) {
    if (!dataDir_.empty()) {
        // The folder comes first because the lock, the clean-up and the settings all use it. A
        // failure is reported and construction goes on.
        if (auto made = MakePrivateFolder(dataDir_); !made)
            ReportFileProblem("the data folder: " + made.error(), true);
        runningLock_ = std::make_unique<RunningCopyLock>(dataDir_);
        // Left by writes that a kill or a power cut interrupted; a minute is past any write.
        RemoveStaleTemporaries(dataDir_, std::chrono::minutes(1));
        // Set before Open, so that a problem reported while opening already has a listener.
        settings_.onProblem = [this](const std::string& text, bool failedSave) {
            ReportFileProblem(text, failedSave);
        };
        settings_.Open(dataDir_ + "/settings.json");
    }
    // The services receive this device only now, when every member is constructed.
    permissions_->Attach(*this);
    ads_->Attach(*this);
    messaging_->Attach(*this);
}

void Device::ReportFileProblem(std::string text, bool failedSave) {
    // Logged first, since the text is moved away below.
    log_.Error(text);
    if (failedSave)
        notices_.FailedSave(std::move(text));
    else
        notices_.Post(std::move(text));
}

Device::~Device() {
    posted_->Close();  // a thread that still holds the queue now posts into nothing
    // Their threads stop before anything they could touch (the log, the objects) goes.
    messaging_->Shutdown();
    ads_->Shutdown();
    permissions_->Shutdown();
    // Objects go first: their components may still hold voices and timed calls.
    timed_.clear();
    pendingStart_.clear();
    // Members are destroyed in reverse order of declaration, which would end the audio, log and
    // settings before the objects. Clearing here keeps those alive while components are torn down.
    roots_.clear();
}

// ---- frames

void Device::Frame(int64_t dtMicros, bool outsideInput) {
    // The clock moves first, so calls due at exactly this frame's time still run in it.
    nowMicros_ += dtMicros;
    ++frames_;
    lastDelta_ = static_cast<double>(dtMicros) / 1e6;
    log_.Tick(Time());
    input_.BeginFrame();
    if (outsideInput) {
        posted_->Drain();
        for (size_t i = 0; i < frameSteps.size(); ++i) frameSteps[i]();
    }
    // Starts precede updates, so a component started here can have its first Update in the same
    // frame.
    RunStarts();
    RunUpdates();
    RunTimedCalls();
    RunAnimations(lastDelta_);
    audio_->Advance(lastDelta_);
    EndOfFrame();
}

void Device::Run(double seconds) {
    // Rounded to the nearest frame: 1 second is 59.999 frames and runs 60, while 5 ms runs none.
    int64_t frames = std::llround(seconds * 1e6 / static_cast<double>(kFrameMicros));
    for (int64_t i = 0; i < frames; ++i) Frame();
}

bool Device::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    int64_t end = nowMicros_ + std::llround(maxSeconds * 1e6);
    // The condition is tested before the time limit, so it also counts when the last frame fulfils
    // it, and a limit of 0 tests it once without running a frame.
    while (!pred()) {
        if (nowMicros_ >= end) return false;
        Frame();
    }
    return true;
}

void Device::RunStarts() {
    std::vector<Ref<Component>> due;
    // Swapped out so that components created by a Start wait for the next frame instead of growing
    // the list being walked.
    due.swap(pendingStart_);
    for (auto& r : due) {
        Component* c = r.get();
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        // Marked before the call, so a second entry for the same component is skipped.
        c->started_ = true;
        c->Start();
    }
}

void Device::AddFrameWork(Component& c) {
    // The flag keeps a component on the list at most once; a duplicate would be updated twice a
    // frame.
    if (c.inFrameWork_ || (c.noUpdate_ && c.noAnimate_)) return;
    c.inFrameWork_ = true;
    frameWork_.emplace_back(&c);
}

void Device::RunUpdates() {
    // Only what is on the list now: components that become active during the walk wait for the
    // next frame, as they did when the tree was walked.
    const size_t n = frameWork_.size();
    // Walked by index because an Update may append to the vector and move its storage.
    for (size_t i = 0; i < n; ++i) {
        Component* c = frameWork_[i].get();
        if (c && c->started_ && !c->noUpdate_ && c->isActiveAndEnabled()) c->Update();
    }
}

void Device::RunTimedCalls() {
    std::vector<TimedCall> due;
    // At time 1000, calls due at 900 and 1000 are taken and one due at 1200 stays. Taking them out
    // first means that a zero-delay call made by one of them waits for the next frame.
    auto split = std::stable_partition(timed_.begin(), timed_.end(),
                                       [&](const TimedCall& t) { return t.due > nowMicros_; });
    std::move(split, timed_.end(), std::back_inserter(due));
    timed_.erase(split, timed_.end());
    // Calls that fall due in the same frame run in the order in which they were made.
    std::sort(due.begin(), due.end(),
              [](const TimedCall& a, const TimedCall& b) { return a.seq < b.seq; });
    for (auto& t : due) {
        Component* c = t.target.get();
        if (!c) continue;  // its object died meanwhile
        // A function marks a wait made by After; otherwise it is a named call from Invoke.
        if (t.fn)
            t.fn();
        else
            Call(*c, t.method, std::move(t.args));
    }
}

void Device::RunAnimations(double dt) {
    const size_t n = frameWork_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = frameWork_[i].get();
        // Unlike updates, animations do not require the component to have started.
        if (c && !c->noAnimate_ && c->isActiveAndEnabled()) c->Animate(dt);
    }
    // Leaving the list: the dead, the disabled (they come back when enabled again) and those
    // that have shown they have no per-frame work.
    std::erase_if(frameWork_, [](const Ref<Component>& r) {
        Component* c = r.get();
        if (c && c->enableCalled_ && !(c->noUpdate_ && c->noAnimate_)) return false;
        // Cleared so that AddFrameWork can list the component again later.
        if (c) c->inFrameWork_ = false;
        return true;
    });
}

void Device::EndOfFrame() {
    // Destroying an object may request further destructions; the loop finishes them all in this
    // frame.
    while (!pendingDestroy_.empty()) {
        std::vector<Ref<GameObject>> list;
        list.swap(pendingDestroy_);
        for (auto& r : list)
            if (GameObject* o = r.get()) DestroyNow(*o);
    }
    if (!pendingScene_.empty()) {
        std::string name;
        // Emptied before building, so a LoadScene made during the build is kept for the end of a
        // later frame.
        name.swap(pendingScene_);
        BuildScene(name);
    }
}

void Device::DestroyNow(GameObject& o) {
    // An object whose topmost ancestor is not among the roots is outside the scene, so it is
    // destroyed without being deactivated first.
    bool world = false;
    const GameObject* root = &o;
    while (root->parent_) root = root->parent_;
    for (auto& r : roots_) world = world || r.get() == root;
    if (world && o.activeInHierarchy()) o.Deactivated();
    o.DestroyedNow();
    auto& list = o.parent_ ? o.parent_->children_ : roots_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &o) {
            list.erase(it);  // frees the subtree; every handle to it now reads null
            break;
        }
}

// ---- objects

GameObject& Device::CreateObject(std::string name) {
    // Below the overlays, which stay last.
    auto at = roots_.end();
    while (at != roots_.begin() && (*std::prev(at))->onTop_) --at;
    return **roots_.insert(at, std::make_unique<GameObject>(*this, std::move(name)));
}

Rect Device::RootRect(const GameObject& root) const {
    if (root.onTop_) return {0, 0, screenSize.x, screenSize.y};
    // The top strip is clamped first and the bottom one gets what remains, so the height never
    // turns negative. On a screen 800 high, strips of 50 above and 100 below leave y = 100 and
    // height 650.
    float top = std::clamp(reservedTop, 0.f, screenSize.y);
    float bottom = std::clamp(reservedBottom, 0.f, screenSize.y - top);
    return {0, bottom, screenSize.x, screenSize.y - top - bottom};
}

GameObject* Device::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_)
        if (r->name == first) {
            if (slash == std::string_view::npos) return r.get();
            // Top-level names may repeat: if the rest of the path is not under this root, the next
            // one of that name is tried.
            if (GameObject* found = r->Find(path.substr(slash + 1))) return found;
        }
    return nullptr;
}

static void CollectTagged(GameObject& o, std::string_view tag, std::vector<GameObject*>& out) {
    // An inactive object hides its whole subtree from the search.
    if (!o.activeSelf()) return;
    if (o.tag == tag) out.push_back(&o);
    for (auto& ch : o.children()) CollectTagged(*ch, tag, out);
}

std::vector<GameObject*> Device::FindObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& r : roots_) CollectTagged(*r, tag, out);
    return out;
}

GameObject& Device::Instantiate(const GameObject& original, GameObject* parent) {
    detail::RemapTable map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    ++loadingDepth_;
    // First the copies exist, so that handles into the template can be pointed at them.
    std::function<void(const GameObject&, GameObject&)> copy = [&](const GameObject& src,
                                                                   GameObject& dst) {
        // Records each original with its copy, objects and components alike, for redirecting
        // handles in the second pass.
        map[&src] = &dst;
        dst.tag = src.tag;
        dst.position = src.position;
        dst.rotation = src.rotation;
        dst.active_ = src.active_;
        dst.ForgetHierarchyState();
        for (auto& c : src.components_) {
            auto clone = c->Clone();
            map[c.get()] = clone.get();
            pairs.emplace_back(c.get(), clone.get());
            dst.Attach(std::move(clone));
        }
        for (auto& ch : src.children_) copy(*ch, dst.CreateChild(ch->name));
    };
    GameObject* dst;
    if (parent) {
        dst = &parent->CreateChild(original.name);
    } else {
        dst = &CreateObject(original.name);
    }
    copy(original, *dst);
    // Set only around the field copies: it points at a local map and must be null again before
    // that map goes away.
    detail::tls_remap = &map;
    for (auto& [src, cl] : pairs) cl->CopyFrom(*src);
    detail::tls_remap = nullptr;
    --loadingDepth_;
    // Inside a scene builder loading still holds, and BuildScene wakes the copy together with the
    // rest of the scene.
    if (!loading() && dst->activeInHierarchy()) {
        bool world = false;
        const GameObject* root = dst;
        while (root->parent_) root = root->parent_;
        for (auto& r : roots_) world = world || r.get() == root;
        if (world) dst->Activated();
    }
    return *dst;
}

// ---- calls by name

void Device::Invoke(Component& target, std::string_view method, double delaySeconds, Args args) {
    // Checked when scheduled, so a wrong name fails at the caller and not later in RunTimedCalls.
    QM_ASSERT(target.Methods().Find(method) != nullptr,
              std::string("no operation ") + std::string(method) + " on " + target.Kind());
    // A zero delay is due now: requested from an Update, it still runs in this frame, as timed
    // calls come after updates.
    timed_.push_back({nowMicros_ + std::llround(delaySeconds * 1e6), nextSeq_++, &target,
                      std::string(method), std::move(args), nullptr});
}

void Device::After(Component& owner, double delaySeconds, std::function<void()> fn) {
    timed_.push_back(
        {nowMicros_ + std::llround(delaySeconds * 1e6), nextSeq_++, &owner, "", {}, std::move(fn)});
}

void Device::CancelInvoke(const Component& target, std::string_view method) {
    std::erase_if(timed_, [&](const TimedCall& t) {
        // An empty method cancels all of the target's named calls; waits made by After are left in
        // place.
        return t.target.get() == &target && !t.fn && (method.empty() || t.method == method);
    });
}

bool Device::IsInvoking(const Component& target, std::string_view method) const {
    for (auto& t : timed_)
        if (t.target.get() == &target && !t.fn && t.method == method) return true;
    return false;
}

void Device::Call(Component& target, std::string_view method, Args args) {
    const Method* m = target.Methods().Find(method);
    QM_ASSERT(m != nullptr,
              std::string("no operation ") + std::string(method) + " on " + target.Kind());
    auto r = CallMethod(target, *m, args);
    QM_ASSERT(r.ok(), r.error());
}

void Device::SendMessage(GameObject& target, std::string_view method, Args args) {
    // Receivers are collected as handles first, because a call may change the object's components
    // or destroy it.
    std::vector<Ref<Component>> receivers;
    for (auto& c : target.components_)
        if (c->Methods().Find(method)) receivers.emplace_back(c.get());
    for (auto& r : receivers)
        if (Component* c = r.get()) Call(*c, method, args);
}

// ---- scenes

void Device::RegisterScene(std::string name, std::function<void(Device&)> builder) {
    scenes_[std::move(name)] = std::move(builder);
}

void Device::LoadScene(std::string name) {
    QM_ASSERT(scenes_.count(name), "unknown scene " + name);
    // A later request in the same frame replaces this one; only the last named scene is built.
    pendingScene_ = std::move(name);
}

void Device::LoadSceneNow(std::string name) {
    QM_ASSERT(scenes_.count(name), "unknown scene " + name);
    // Drops a scene still waiting for the end of the frame, which would otherwise replace this
    // one.
    pendingScene_.clear();
    BuildScene(name);
}

void Device::BuildScene(const std::string& name) {
    // Collected first, since DestroyNow erases from roots_.
    std::vector<GameObject*> old;
    for (auto& r : roots_)
        if (!r->persistent_) old.push_back(r.get());
    for (GameObject* o : old) DestroyNow(*o);
    std::erase_if(timed_, [](const TimedCall& t) { return !t.target; });
    // The surviving roots are noted so that, after the builder has run, the new ones can be told
    // apart and only they are woken.
    std::vector<const GameObject*> kept;
    for (auto& r : roots_) kept.push_back(r.get());
    ++loadingDepth_;
    scenes_.at(name)(*this);
    --loadingDepth_;
    // Set before waking, so components that ask for the active scene then get the new name.
    activeScene_ = name;
    // The new objects sit below any overlay; every component of them exists before any wakes.
    std::vector<Ref<GameObject>> made;
    for (auto& r : roots_)
        if (std::find(kept.begin(), kept.end(), r.get()) == kept.end()) made.emplace_back(r.get());
    for (auto& r : made)
        if (GameObject* o = r.get(); o && o->active_) o->Activated();
}

int32_t Device::RandomRange(int32_t minInclusive, int32_t maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both ends, hence the minus one: (0, 3) yields 0, 1 or 2. An empty
    // range draws nothing from the generator.
    std::uniform_int_distribution<int32_t> d(minInclusive, maxExclusive - 1);
    return d(rng_);
}

}  // namespace qm

namespace qm {

void Device::SetSleeper(std::unique_ptr<Sleeper> sleeper) {
    // Null brings back the plain clock sleeper, so sleeper_ is never empty.
    sleeper_ = sleeper ? std::move(sleeper) : std::make_unique<ClockSleeper>();
}

int64_t Device::NextWorkMicros() const {
    if (!pendingStart_.empty() || !pendingDestroy_.empty() || !pendingScene_.empty() ||
        posted_->pending() > 0)
        return nowMicros_;
    int64_t next = INT64_MAX;
    for (const TimedCall& c : timed_) next = std::min(next, c.due);
    for (const Ref<Component>& r : frameWork_) {
        const Component* c = r.get();
        // Components that only animate are passed over and do not keep the device awake.
        if (!c || c->noUpdate_ || !c->started_ || !c->isActiveAndEnabled()) continue;
        next = std::min(next, c->NextUpdateMicros());
        if (next <= nowMicros_) return nowMicros_;
    }
    // An overdue call reads as now, never as a time in the past. At 5 s, with a call due at 7 s
    // and an update at 6 s, the result is 6 s.
    return std::max(next, nowMicros_);
}

double Device::SecondsToNextTimedCall() const {
    if (posted_->pending() > 0) return 0;  // posted work is due at the next frame
    int64_t next = INT64_MAX;
    for (const TimedCall& c : timed_) next = std::min(next, c.due);
    // Stands for no timed call at all, as a wait long enough to be cut short by something else.
    if (next == INT64_MAX) return 1e9;
    return std::max<int64_t>(0, next - nowMicros_) / 1e6;
}

}  // namespace qm
