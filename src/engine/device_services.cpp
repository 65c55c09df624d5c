/*
 * Notes what callers ask of permissions, ads and messaging, and runs their handlers when a test
 * drives the matching method. A request is only recorded; Answer, Load, Fail, WatchToTheEnd or
 * CompleteCheck later calls the handlers on the calling thread, before returning. Flags and lists
 * change before the handlers run, so a handler sees the new state.
 */
#include "engine/device_services.h"

namespace qm {

void TestPermissions::Request(const std::string& p, std::function<void()> onGranted,
                              std::function<void()> onDenied) {
    requested.push_back(p);
    pending.push_back({p, std::move(onGranted), std::move(onDenied)});
}

bool TestPermissions::Answer(const std::string& permission, bool grant) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->permission != permission) continue;
        // The entry leaves the list before its handler runs: a handler that calls Request again
        // appends to pending, which could invalidate the iterator.
        PendingRequest r = std::move(*it);
        pending.erase(it);
        // A denial only runs its handler; a permission granted earlier stays in the set.
        if (grant) granted.insert(permission);
        if (grant && r.onGranted) r.onGranted();
        if (!grant && r.onDenied) r.onDenied();
        return true;
    }
    return false;
}

void TestAdService::Interstitial::Show() {
    ++shows;
    // Showing uses up the load: IsLoaded is false from here until the next Load.
    loaded = false;
}

void TestAdService::Interstitial::Load() {
    loaded = true;
    OnAdLoaded.Raise();
}

void TestAdService::Interstitial::Fail(const std::string& why) {
    loaded = false;
    OnAdFailedToLoad.Raise(why);
}

void TestAdService::RewardedVideo::LoadAd(const AdRequest&, const std::string& unitId) {
    // loads() takes the same mutex, so another thread can poll the count while this one appends.
    std::lock_guard lock(mu_);
    loadedUnits.push_back(unitId);
}

size_t TestAdService::RewardedVideo::loads() const {
    std::lock_guard lock(mu_);
    return loadedUnits.size();
}

void TestAdService::RewardedVideo::Show() {
    ++shows;
    loaded = false;
}

void TestAdService::RewardedVideo::Load() {
    loaded = true;
    OnAdLoaded.Raise();
}

void TestAdService::RewardedVideo::Fail(const std::string& why) {
    loaded = false;
    OnAdFailedToLoad.Raise(why);
}

void TestAdService::RewardedVideo::WatchToTheEnd() {
    OnAdOpening.Raise();
    OnAdStarted.Raise();
    OnAdRewarded.Raise(Reward{"coins", 1});
    OnAdClosed.Raise();
}

std::shared_ptr<BannerView> TestAdService::CreateBanner(const std::string& unitId,
                                                        AdPosition position) {
    auto b = std::make_shared<Banner>();
    b->unitId = unitId;
    b->position = position;
    // The list shares ownership, so a test can still raise events on a banner its caller has let
    // go.
    banners.push_back(b);
    return b;
}

std::shared_ptr<InterstitialAd> TestAdService::CreateInterstitial(const std::string& unitId) {
    auto i = std::make_shared<Interstitial>();
    i->unitId = unitId;
    interstitials.push_back(i);
    return i;
}

const char* DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    return "UnavailableOther";
}

void TestMessaging::CheckAndFixDependencies(std::function<void(DependencyStatus)> continuation) {
    std::lock_guard lock(mu_);
    ++checks_;
    waiting_.push_back(std::move(continuation));
}

size_t TestMessaging::CompleteCheck(DependencyStatus status) {
    std::vector<std::function<void(DependencyStatus)>> due;
    {
        std::lock_guard lock(mu_);
        // Taken out under the lock and run without it: a continuation that calls
        // CheckAndFixDependencies would otherwise deadlock on mu_. A check it starts waits for the
        // next call, so with two waiting this returns 2 even if one asks again.
        due.swap(waiting_);
    }
    for (auto& c : due) c(status);
    return due.size();
}

size_t TestMessaging::checks() const {
    std::lock_guard lock(mu_);
    return checks_;
}

}  // namespace qm
