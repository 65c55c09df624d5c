// Advertising: a banner that stays, interstitials between levels and rewarded videos, through the
// device's ad service. Every unit id is empty by default, which switches its kind of ad off.
// The ad service raises its events on any thread; every handler here runs on the main thread,
// through the device's posting queue, in the order the events were raised.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace qm {

class Admob : public Component {
    QM_COMPONENT(Admob, Component)
  public:
    struct Admob_IDs {
        std::string AndroidAppID;
        std::string Banner;        // "" switches the banner off
        std::string Interstitial;  // "" switches interstitials off
        std::string Rewarded;      // "" switches rewarded videos off
    };

    static void BindMethods(MethodTable& t);
    static Admob* instance(Device& d) { return InstanceOf<Admob>(d); }

    bool TestAds = false;
    bool InterstitialShowWhenLoad = false;
    bool RewardBasedVideShowWhenLoad = false;
    Admob_IDs Android;
    Ref<GameObject> VideoFaildWindow;
    AdPosition BannerPos = AdPosition::Bottom;

    void ShowBannerAd();
    void RequestInterstitialAds();
    void ShowInterstitial();
    void RequestRewardBasedVideo();
    void ShowRewardBasedVideo();

  protected:
    void Awake() override { SetInstance(device(), this); }
    void Start() override;

  private:
    // Runs `handler` on this object on the main thread, if it is still alive then.
    std::function<void()> OnMain(void (Admob::*handler)());

    void HandleOnAdLoaded() {}
    void HandleOnAdFailedToLoad() {}
    void HandleOnAdOpened() { UserClickedOnBannar(); }
    void HandleOnAdClosed() {}
    void HandleOnAdLeavingApplication() {}
    void Interstitial_OnAdLoaded();
    void Interstitial_OnAdFailedToLoad() { FailedToLoadInterstitial = true; }
    void Interstitial_OnAdClosed() {}
    void Interstitial_OnAdLeavingApplication() { UserClickedOnInterstitial(); }
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad();
    void HandleRewardBasedVideoOpened() {}
    void HandleRewardBasedVideoStarted() {}
    void HandleRewardBasedVideoRewarded();
    void HandleRewardBasedVideoClosed() { UserCancelTheVideo(); }
    void HandleRewardBasedVideoLeftApplication() {}

    void UserCompletedTheVideo() { device().log().Info("UserCompletedTheVideo"); }
    void UserCancelTheVideo() { device().log().Info("UserCancelTheVideo"); }
    void UserClickedOnInterstitial() { device().log().Info("UserClickedOnInterstitial"); }
    void UserClickedOnBannar() { device().log().Info("UserClickedOnBannar"); }

    std::shared_ptr<InterstitialAd> interstitial;
    RewardBasedVideoAd* rewardBasedVideo = nullptr;
    bool FailedToLoadInterstitial = false;
    bool FailedToLoadRewardVideo = false;
    bool FirstStart_FailedLoadVideo = true;
    bool rewardedHandlersAttached_ = false;
};

}  // namespace qm
