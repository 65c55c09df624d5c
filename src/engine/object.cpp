/*
 * Keeps the object tree and runs component hooks as parts of it become active or inactive. Each
 * GameObject owns its children and components; SetActive and Attach start hooks only in trees that
 * hang from the device's roots, and not while the device is loading. The flags awoken_,
 * enableCalled_ and started_ record how far each component has come, so a later activation resumes
 * from there. Start and removal are only queued on the device here.
 */
#include "engine/object.h"

#include <algorithm>
#include <unordered_map>

#include "engine/device.h"

namespace qm {

namespace detail {
constinit thread_local const RemapTable* tls_remap = nullptr;
}

// The nearest class wins: a name bound again in a derived table hides the base's entry.
const Method* MethodTable::Find(std::string_view name) const {
    for (const MethodTable* t = this; t; t = t->base_) {
        auto it = t->methods_.find(name);
        if (it != t->methods_.end()) return &it->second;
    }
    return nullptr;
}

Result<void> CallMethod(Component& target, const Method& m, const Args& args) {
    if (args.size() != m.argTypes.size())
        return Error{m.name + " takes " + std::to_string(m.argTypes.size()) + " arguments, got " +
                     std::to_string(args.size())};
    // Types must match exactly, with no conversion: an int given for a float is refused here,
    // before any_cast in the bound call could throw.
    for (size_t i = 0; i < args.size(); ++i)
        if (std::type_index(args[i].type()) != m.argTypes[i])
            return Error{m.name + ": argument " + std::to_string(i + 1) + " has the wrong type"};
    m.call(target, args);
    return {};
}

// ---- Component

Device& Component::device() const {
    return owner_->device();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!owner_ || !awoken_ || !owner_->activeInHierarchy()) return;
    if (on && !enableCalled_) {
        // Set before the hook, so that an OnEnable that disables its own component still gets the
        // matching OnDisable.
        enableCalled_ = true;
        device().AddFrameWork(*this);
        OnEnable();
        if (!started_) device().pendingStart_.push_back(this);
    } else if (!on && enableCalled_) {
        enableCalled_ = false;
        OnDisable();
    }
}

void Component::Invoke(std::string_view method, double delaySeconds) {
    device().Invoke(*this, method, delaySeconds);
}
void Component::CancelInvoke(std::string_view method) {
    device().CancelInvoke(*this, method);
}
bool Component::IsInvoking(std::string_view method) const {
    return device().IsInvoking(*this, method);
}
void Component::After(double delaySeconds, std::function<void()> fn) {
    device().After(*this, delaySeconds, std::move(fn));
}

// ---- GameObject

GameObject::GameObject(Device& device, std::string n) : name(std::move(n)), device_(&device) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    if (activeInHierarchy_ < 0)
        activeInHierarchy_ = active_ && (!parent_ || parent_->activeInHierarchy()) ? 1 : 0;
    return activeInHierarchy_ == 1;
}

void GameObject::ForgetHierarchyState() {
    // An object whose own flag is off is known as 0 without asking its parent, so it can be known
    // below an unknown one. That 0, and those beneath it, hold whatever changes above, so stopping
    // here leaves no stale value.
    if (activeInHierarchy_ < 0) return;  // nothing below can be known either
    activeInHierarchy_ = -1;
    for (auto& ch : children_) ch->ForgetHierarchyState();
}

static bool InWorld(const GameObject& o) {
    const GameObject* root = &o;
    while (root->parent()) root = root->parent();
    for (auto& r : root->device().roots())
        if (r.get() == root) return true;
    return false;
}

void GameObject::SetActive(bool on) {
    if (on == active_) return;
    // Read before active_ changes. Under an inactive parent both values are false and no hook
    // runs; the parent's own activation reaches this object later.
    bool was = activeInHierarchy();
    active_ = on;
    ForgetHierarchyState();
    bool now = activeInHierarchy();
    if (device_->loading() || !InWorld(*this)) return;
    if (!was && now) Activated();
    if (was && !now) Deactivated();
}

void GameObject::Activated() {
    // Indexed loops, since a hook may add components or children, and a growing vector would
    // invalidate iterators. One added meanwhile may have been through Attach already, hence the
    // flag tests.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
        // Awake may have switched off the component or the object, so both are tested again.
        if (c->enabled_ && !c->enableCalled_ && activeInHierarchy()) {
            c->enableCalled_ = true;
            device_->AddFrameWork(*c);
            c->OnEnable();
        }
        if (!c->started_ && c->enabled_) device_->pendingStart_.push_back(c);
    }
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->active_) children_[i]->Activated();
}

void GameObject::Deactivated() {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->active_) children_[i]->Deactivated();
}

// Runs hooks and frees nothing: children first, then this object's components, leaving out those
// that never had Awake.
void GameObject::DestroyedNow() {
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->DestroyedNow();
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->awoken_) components_[i]->OnDestroy();
}

// Takes the first child of each name and never backtracks: with two children named "Image",
// "Image/Text" looks only in the first. An empty path gives this object.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name == seg) {
                next = ch.get();
                break;
            }
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

std::string GameObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name : name;
}

GameObject& GameObject::CreateChild(std::string childName) {
    auto child = std::make_unique<GameObject>(*device_, std::move(childName));
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

size_t GameObject::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : device_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

void GameObject::MoveChildrenToEnd(const std::vector<GameObject*>& order) {
    std::unordered_map<const GameObject*, size_t> rank;
    // Ranks start at 1, so unlisted children share 0 and the stable sort keeps them in front: A B
    // C D with order {C, A} becomes B D C A.
    for (size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], i + 1);
    auto rankOf = [&](const std::unique_ptr<GameObject>& c) {
        auto it = rank.find(c.get());
        return it == rank.end() ? size_t{0} : it->second;
    };
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& x, const auto& y) { return rankOf(x) < rankOf(y); });
}

void GameObject::SetParent(GameObject* newParent) {
    if (newParent == parent_) return;
    auto& from = parent_ ? parent_->children_ : device_->roots_;
    std::unique_ptr<GameObject> self;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (it->get() == this) {
            // Takes ownership before the erase, which would otherwise delete the object.
            self = std::move(*it);
            from.erase(it);
            break;
        }
    QM_ASSERT(self != nullptr, "object not found under its parent");
    parent_ = newParent;
    ForgetHierarchyState();
    (newParent ? newParent->children_ : device_->roots_).push_back(std::move(self));
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(std::move(c));
    if (device_->loading() || !InWorld(*this) || !activeInHierarchy()) return;
    // A plain pointer, as Awake may add further components and move the vector's storage.
    Component* added = components_.back().get();
    added->awoken_ = true;
    added->Awake();
    if (added->enabled_ && activeInHierarchy()) {
        added->enableCalled_ = true;
        device_->AddFrameWork(*added);
        added->OnEnable();
        device_->pendingStart_.push_back(added);
    }
}

void GameObject::Destroy() {
    if (destroyPending_) return;
    // The object stays in the tree for now; the flag keeps it from being queued twice.
    destroyPending_ = true;
    device_->pendingDestroy_.push_back(this);
}

}  // namespace qm
