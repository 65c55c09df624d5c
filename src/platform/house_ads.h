// The desktop's ad service: an offline one that serves the project's own house ads, bundled in
// assets/house_ads/. No tracking, no network. Loads run on a worker thread and raise their
// events there, as a real ad service's would; what is shown lives in an overlay kept above every
// scene: a banner strip that the scenes leave room for, an interstitial whose close button
// comes after 3 s, and a rewarded "video", a short countdown card.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/engine.h"

namespace qm {

// Set to 1 to make every load fail, for trying the failure paths by hand.
inline constexpr const char* kAdHouseFailLoadsKey = "ad_house_fail_loads";

struct HouseAd {
    std::string title, body;
};

class HouseAdService : public AdService {
  public:
    static constexpr double kCloseAfter = 3;   // seconds before an interstitial may be closed
    static constexpr double kVideoLength = 5;  // seconds of the rewarded countdown
    static constexpr float kBannerHeight = 64;

    HouseAdService();
    ~HouseAdService() override;
    void Attach(Device& d) override;
    void Shutdown() override;

    void Initialize(const std::string&) override {}
    std::shared_ptr<BannerView> CreateBanner(const std::string& unitId,
                                             AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
    RewardBasedVideoAd& RewardBasedVideo() override;
    AdUnitIds TestUnitIds() const override {
        return {"house-test-banner", "house-test-interstitial", "house-test-rewarded"};
    }

    // Main thread: runs `done` on the worker with an ad or why there is none.
    void Load(std::function<void(Result<HouseAd>)> done);
    Device& device() { return *device_; }
    GameObject& Overlay();  // made on first use

  private:
    void Work();
    Device* device_ = nullptr;
    std::unique_ptr<RewardBasedVideoAd> rewarded_;
    // A banner stays on screen for the application's life, whoever made it.
    std::vector<std::shared_ptr<BannerView>> banners_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread worker_;
    unsigned next_ = 0;  // worker only: which ad comes next
};

// The ads in a list file: one "title|body" per line; "#" lines and blank lines are skipped.
std::vector<HouseAd> ParseHouseAds(const std::string& text);

}  // namespace qm
