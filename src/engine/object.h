// Objects, components, handles and calls by name: the engine's object model.
// The engine knows nothing of SDL and nothing of the game; everything here runs on one thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace qm {

class Device;
class GameObject;
class Component;

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // y grows upwards, as the layout arithmetic assumes
    bool operator==(const Rect&) const = default;
};
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const Quat&) const = default;
};

// Anything a handle can point at. Its liveness token expires when it is deleted.
class Object {
  public:
    Object() = default;
    Object(const Object&) {}  // a copy is a new object with its own token
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;
    std::weak_ptr<const void> Token() const { return alive_; }

  private:
    std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

namespace detail {
// Set while a template is copied, so that handles inside the copy point into the copy.
using RemapTable = std::unordered_map<const Object*, Object*>;
// constinit: no dynamic initialisation, so reads need no TLS init wrapper (which UBSan flags).
extern constinit thread_local const RemapTable* tls_remap;
}  // namespace detail

// A handle to something that can die: a dead target reads as null, never dangles.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Set(p); }
    Ref(const Ref& o) : ptr_(o.ptr_), alive_(o.alive_) { Remap(); }
    Ref& operator=(const Ref& o) {
        ptr_ = o.ptr_;
        alive_ = o.alive_;
        Remap();
        return *this;
    }
    Ref& operator=(T* p) {
        Set(p);
        return *this;
    }
    T* get() const { return alive_.expired() ? nullptr : ptr_; }
    T* operator->() const {
        T* p = get();
        QM_ASSERT(p != nullptr, "use of a null or destroyed reference");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }

  private:
    void Set(T* p) {
        ptr_ = p;
        alive_ = p ? static_cast<const Object*>(p)->Token() : std::weak_ptr<const void>();
    }
    void Remap() {
        if (!detail::tls_remap || !ptr_ || alive_.expired()) return;
        auto it = detail::tls_remap->find(static_cast<const Object*>(ptr_));
        if (it != detail::tls_remap->end()) Set(static_cast<T*>(it->second));
    }
    T* ptr_ = nullptr;
    std::weak_ptr<const void> alive_;
};

// Arguments of a call by name: texts, int32, floats, bools and the game's records.
using Args = std::vector<std::any>;

enum MethodFlags : uint32_t {
    kMethodNone = 0,
    kMethodRemote = 1,    // may be run from the network
    kMethodHostOnly = 2,  // runs from the network only when the host sent it
};

struct Method {
    std::string name;
    std::vector<std::type_index> argTypes;
    uint32_t flags = kMethodNone;
    std::function<void(Component&, const Args&)> call;
};

// The operations a component class publishes by name; a class's table chains to its base's.
class MethodTable {
  public:
    explicit MethodTable(const MethodTable* base = nullptr) : base_(base) {}

    template <typename C, typename... A>
    MethodTable& Bind(std::string name, void (C::*fn)(A...), uint32_t flags = kMethodNone) {
        Method m;
        m.name = name;
        m.argTypes = {std::type_index(typeid(std::decay_t<A>))...};
        m.flags = flags;
        m.call = [fn](Component& c, const Args& args) {
            CallWith(static_cast<C&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        methods_[std::move(name)] = std::move(m);
        return *this;
    }

    const Method* Find(std::string_view name) const;

  private:
    template <typename C, typename... A, size_t... I>
    static void CallWith(C& c, void (C::*fn)(A...), const Args& args, std::index_sequence<I...>) {
        (c.*fn)(std::any_cast<const std::decay_t<A>&>(args[I])...);
    }
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    const MethodTable* base_;
    std::unordered_map<std::string, Method, NameHash, std::equal_to<>> methods_;
};

// Checks the arguments against the method's types; a mismatch is an error, not a crash.
Result<void> CallMethod(Component& target, const Method& m, const Args& args);

// Declares a component class: its method table (filled by a static BindMethods), its kind name
// and its copy for instantiation.
#define QM_COMPONENT(Class, Base)                             \
  public:                                                     \
    static const ::qm::MethodTable& StaticMethods() {         \
        static const ::qm::MethodTable table = [] {           \
            ::qm::MethodTable t(&Base::StaticMethods());      \
            Class::BindMethods(t);                            \
            return t;                                         \
        }();                                                  \
        return table;                                         \
    }                                                         \
    const ::qm::MethodTable& Methods() const override {       \
        return StaticMethods();                               \
    }                                                         \
    const char* Kind() const override {                       \
        return #Class;                                        \
    }                                                         \
    std::unique_ptr<::qm::Component> Clone() const override { \
        return std::make_unique<Class>(*this);                \
    }                                                         \
    void CopyFrom(const ::qm::Component& o) override {        \
        *this = static_cast<const Class&>(o);                 \
    }                                                         \
                                                              \
  private:

// Behaviour attached to a GameObject. Lifecycle: Awake (when first active), OnEnable, Start
// (once, before the first Update), Update (every frame while active and enabled), OnDisable,
// OnDestroy. All hooks run on the main thread.
class Component : public Object {
  public:
    Component() = default;
    // Copies carry field values, never the owner or the lifecycle state.
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    Component& operator=(const Component& o) {
        enabled_ = o.enabled_;
        return *this;
    }
    ~Component() override = default;

    static const MethodTable& StaticMethods() {
        static const MethodTable table;
        return table;
    }
    static void BindMethods(MethodTable&) {}
    virtual const MethodTable& Methods() const { return StaticMethods(); }
    virtual const char* Kind() const = 0;
    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual void CopyFrom(const Component& other) = 0;

    GameObject& gameObject() const { return *owner_; }
    Device& device() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Calls by name on this component, through the device's scheduler.
    void Invoke(std::string_view method, double delaySeconds);
    void CancelInvoke(std::string_view method = {});
    bool IsInvoking(std::string_view method) const;
    // A wait inside a running step: fn runs after the delay unless this component has died.
    void After(double delaySeconds, std::function<void()> fn);

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() { noUpdate_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Advances time-driven state (animations) by dt seconds, after the timed calls of a frame.
    virtual void Animate(double dt) { noAnimate_ = true; }
    // The device's time (microseconds) at which Update next has work that others may see (a
    // send, a line of output); a device running on the wall clock may sleep until then. 0, the
    // default, means every frame; INT64_MAX never, for updates that only follow changes made by
    // input, network events or timed calls, which wake a device anyway.
    virtual int64_t NextUpdateMicros() const { return 0; }

  private:
    friend class GameObject;
    friend class Device;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;
    bool started_ = false;
    // Learnt at the first call: the base hooks were reached, so there is no per-frame work.
    bool noUpdate_ = false, noAnimate_ = false;
    bool inFrameWork_ = false;  // on the device's list of components with per-frame work
};

// A node of the object tree: name, tag, active flag, ordered children, components.
class GameObject : public Object {
  public:
    std::string name;
    std::string tag;
    Vec3 position;
    Quat rotation;

    GameObject(Device& device, std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Device& device() const { return *device_; }
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject* Child(size_t i) const {
        return i < children_.size() ? children_[i].get() : nullptr;
    }
    size_t ChildCount() const { return children_.size(); }
    // The child at a relative path such as "Image/Text"; inactive objects are found too.
    GameObject* Find(std::string_view path) const;
    // The path from its root, such as "Canvas/Panel/Button".
    std::string Path() const;

    bool activeSelf() const { return active_; }
    // Cached; a change of an active flag or of a parent invalidates the subtree below it.
    bool activeInHierarchy() const;
    void SetActive(bool on);

    // A new child at the end of the children; components are added by the caller.
    GameObject& CreateChild(std::string childName);
    // Moves this object under newParent (nullptr: to the top level of the scene).
    void SetParent(GameObject* newParent);
    size_t SiblingIndex() const;
    // Moves these children, in this order, behind the others (which keep theirs).
    void MoveChildrenToEnd(const std::vector<GameObject*>& order);

    template <typename T>
    T& AddComponent() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Removal is deferred to the end of the frame.
    void Destroy();
    bool destroyPending() const { return destroyPending_; }
    // A top-level object marked so survives scene loads.
    void DontDestroyOnLoad() { persistent_ = true; }
    bool persistent() const { return persistent_; }
    // A top-level overlay (an ad over the game): it stays above every scene's objects and
    // takes the whole screen, the room kept for a banner included.
    void KeepOnTop() { onTop_ = true; }
    bool onTop() const { return onTop_; }

  private:
    friend class Device;
    void Attach(std::unique_ptr<Component> c);
    void Activated();    // this subtree became active in hierarchy
    void Deactivated();  // this subtree stopped being active in hierarchy
    void DestroyedNow();
    void ForgetHierarchyState();
    Device* device_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_ = true;
    mutable int8_t activeInHierarchy_ = -1;  // -1 not known, else 0 or 1
    bool destroyPending_ = false;
    bool persistent_ = false;
    bool onTop_ = false;
};

}  // namespace qm
