// What a mobile platform gives the game beside the screen: runtime permissions, an ad service
// and a push messaging client. Each is an interface with a test backend here, which tests drive
// (answers, load results, events, on whichever thread the test chooses); the desktop backends
// live with the frontend. Events marked "any thread" may arrive on a thread other than the
// device's main thread: a handler that touches the game posts to the device (Device::posted()).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/post_queue.h"

namespace qm {

class Device;

// Handlers added from any thread, raised on the raising thread, in the order they were added.
// A latched value (a registration token) also reaches the handlers added after it was raised.
template <typename... A>
class Signal {
  public:
    using Handler = std::function<void(A...)>;
    void Add(Handler h) {
        auto shared = std::make_shared<const Handler>(std::move(h));
        std::optional<std::tuple<std::decay_t<A>...>> latched;
        {
            std::lock_guard lock(mu_);
            handlers_.push_back(shared);
            latched = latched_;
        }
        if (latched) std::apply(*shared, *latched);
    }
    void Raise(A... args) const {
        std::vector<std::shared_ptr<const Handler>> now;
        {
            std::lock_guard lock(mu_);
            now = handlers_;
        }
        for (auto& h : now) (*h)(args...);
    }
    void RaiseLatched(A... args) {
        std::vector<std::shared_ptr<const Handler>> now;
        {
            std::lock_guard lock(mu_);
            latched_.emplace(args...);
            now = handlers_;
        }
        for (auto& h : now) (*h)(args...);
    }
    size_t count() const {
        std::lock_guard lock(mu_);
        return handlers_.size();
    }

  private:
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<const Handler>> handlers_;
    std::optional<std::tuple<std::decay_t<A>...>> latched_;
};

// The common part of a device's platform services.
class PlatformService {
  public:
    virtual ~PlatformService() = default;
    // Called once the device exists, on its main thread.
    virtual void Attach(Device&) {}
    // Called first when the device dies: threads stop here, before any of the device goes.
    virtual void Shutdown() {}
};

// ---- runtime permissions

namespace permission {
inline constexpr const char* kWriteExternalStorage = "WRITE_EXTERNAL_STORAGE";
inline constexpr const char* kReadExternalStorage = "READ_EXTERNAL_STORAGE";
inline constexpr const char* kInternet = "INTERNET";
inline constexpr const char* kAccessCoarseLocation = "ACCESS_COARSE_LOCATION";
inline constexpr const char* kAccessNetworkState = "ACCESS_NETWORK_STATE";
inline constexpr const char* kCamera = "CAMERA";
}  // namespace permission

class PermissionService : public PlatformService {
  public:
    virtual bool IsGranted(const std::string& permission) = 0;
    // Returns at once; one of the handlers runs later on the main thread, with the user's answer.
    virtual void Request(const std::string& permission, std::function<void()> onGranted,
                         std::function<void()> onDenied) = 0;
    // Whether a directory exists at this device path.
    virtual bool DirectoryExists(const std::string& path) = 0;
};

// Grants what `granted` holds; requests wait in `pending` until the test answers them.
class TestPermissions : public PermissionService {
  public:
    struct PendingRequest {
        std::string permission;
        std::function<void()> onGranted, onDenied;
    };
    std::set<std::string> granted;
    std::set<std::string> directories;   // the device paths that exist
    std::vector<std::string> requested;  // every request, in order
    std::vector<PendingRequest> pending;

    bool IsGranted(const std::string& p) override { return granted.count(p) > 0; }
    void Request(const std::string& p, std::function<void()> onGranted,
                 std::function<void()> onDenied) override;
    bool DirectoryExists(const std::string& path) override { return directories.count(path) > 0; }
    // The user answers the oldest request waiting for this permission; false when none waits.
    bool Answer(const std::string& permission, bool grant);
};

// ---- advertising

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// An ad request: no keywords, no test devices, no extras.
struct AdRequest {};
struct Reward {
    std::string type;
    double amount = 0;
};

// A banner of the service's standard size at its anchor; once loaded it stays on screen.
// Events: any thread.
class BannerView {
  public:
    virtual ~BannerView() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    Signal<> OnAdLoaded;
    Signal<std::string> OnAdFailedToLoad;
    Signal<> OnAdOpening, OnAdClosed, OnAdLeavingApplication;
};

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;  // main thread
    Signal<> OnAdLoaded;
    Signal<std::string> OnAdFailedToLoad;
    Signal<> OnAdClosed, OnAdLeavingApplication;
};

// One per application, shared by everything that shows rewarded videos.
class RewardBasedVideoAd {
  public:
    virtual ~RewardBasedVideoAd() = default;
    virtual void LoadAd(const AdRequest& request, const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;  // main thread
    Signal<> OnAdLoaded;
    Signal<std::string> OnAdFailedToLoad;
    Signal<> OnAdOpening, OnAdStarted;
    Signal<Reward> OnAdRewarded;
    Signal<> OnAdClosed, OnAdLeavingApplication;
};

struct AdUnitIds {
    std::string banner, interstitial, rewarded;
};

// Operations on the main thread; the ads' events on any thread.
class AdService : public PlatformService {
  public:
    virtual void Initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unitId,
                                                     AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
    virtual RewardBasedVideoAd& RewardBasedVideo() = 0;
    // The unit ids this service publishes for testing.
    virtual AdUnitIds TestUnitIds() const = 0;
};

// Ads that load, fail and raise their events only when the test says, on the test's thread.
class TestAdService : public AdService {
  public:
    class Banner : public BannerView {
      public:
        std::string unitId;
        AdPosition position = AdPosition::Bottom;
        std::atomic<int> loads{0};
        void LoadAd(const AdRequest&) override { ++loads; }
    };
    class Interstitial : public InterstitialAd {
      public:
        std::string unitId;
        std::atomic<int> loads{0}, shows{0};
        std::atomic<bool> loaded{false};
        void LoadAd(const AdRequest&) override { ++loads; }
        bool IsLoaded() const override { return loaded; }
        void Show() override;
        void Load();  // the load succeeds: loaded, then the event
        void Fail(const std::string& why = "No fill");
    };
    class RewardedVideo : public RewardBasedVideoAd {
      public:
        std::vector<std::string> loadedUnits;  // one per LoadAd, main thread
        std::atomic<int> shows{0};
        std::atomic<bool> loaded{false};
        void LoadAd(const AdRequest&, const std::string& unitId) override;
        bool IsLoaded() const override { return loaded; }
        void Show() override;
        void Load();
        void Fail(const std::string& why = "No fill");
        // A whole viewing: opening, started, rewarded, closed.
        void WatchToTheEnd();
        size_t loads() const;

      private:
        mutable std::mutex mu_;
    };

    std::vector<std::string> initialized;  // the application ids, in order
    std::vector<std::shared_ptr<Banner>> banners;
    std::vector<std::shared_ptr<Interstitial>> interstitials;
    RewardedVideo rewarded;

    void Initialize(const std::string& appId) override { initialized.push_back(appId); }
    std::shared_ptr<BannerView> CreateBanner(const std::string& unitId,
                                             AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
    RewardBasedVideoAd& RewardBasedVideo() override { return rewarded; }
    AdUnitIds TestUnitIds() const override {
        return {"test-banner", "test-interstitial", "test-rewarded"};
    }
};

// ---- push messages

// Outcome of the messaging client's dependency check; the names are the client's own.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther,
};
const char* DependencyStatusName(DependencyStatus s);

struct TokenReceivedEventArgs {
    std::string Token;
};
struct FirebaseMessage {
    std::string From;  // the sender
    std::string Text;
};
struct MessageReceivedEventArgs {
    FirebaseMessage Message;
};

class MessagingClient : public PlatformService {
  public:
    // Starts the check in the background; `continuation` runs on a worker thread when it completes.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> continuation) = 0;
    // Any thread. The sender is this client. The token is latched: a handler attached after it
    // came still receives it.
    Signal<MessagingClient*, const TokenReceivedEventArgs&> TokenReceived;
    Signal<MessagingClient*, const MessageReceivedEventArgs&> MessageReceived;
};

// The check completes when the test says so; the test raises the events itself.
class TestMessaging : public MessagingClient {
  public:
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> continuation) override;
    // Runs the waiting continuations with this status, on the calling thread; how many ran.
    size_t CompleteCheck(DependencyStatus status);
    size_t checks() const;

  private:
    mutable std::mutex mu_;
    std::vector<std::function<void(DependencyStatus)>> waiting_;
    size_t checks_ = 0;
};

}  // namespace qm
