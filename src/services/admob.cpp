/*
 * Loads and shows three kinds of ads through the device's ad service. Start initializes the
 * service and requests each kind that has a unit id; a request attaches handlers and then loads.
 * The handlers go through OnMain, so flags and ad pointers are changed on the main thread. The
 * Show methods show an ad that is ready, and a failure flag set by a handler makes the next Show
 * call request again.
 */
#include "services/admob.h"

namespace qm {

void Admob::BindMethods(MethodTable& t) {
    t.Bind("ShowBannerAd", &Admob::ShowBannerAd);
    t.Bind("RequestInterstitialAds", &Admob::RequestInterstitialAds);
    t.Bind("ShowInterstitial", &Admob::ShowInterstitial);
    t.Bind("RequestRewardBasedVideo", &Admob::RequestRewardBasedVideo);
    t.Bind("ShowRewardBasedVideo", &Admob::ShowRewardBasedVideo);
}

void Admob::Start() {
    AdService& ads = device().ads();
    ads.Initialize(Android.AndroidAppID);  // never a test value
    // The test ids replace all three configured ones before the checks for empty ids below, so
    // they decide which kinds are requested.
    if (TestAds) {
        AdUnitIds test = ads.TestUnitIds();
        Android.Banner = test.banner;
        Android.Interstitial = test.interstitial;
        Android.Rewarded = test.rewarded;
    }
    if (!Android.Banner.empty()) ShowBannerAd();
    if (!Android.Interstitial.empty()) RequestInterstitialAds();
    if (!Android.Rewarded.empty()) RequestRewardBasedVideo();
}

// The poster is taken now, so the returned function need not touch the component on the thread
// that raises the event. The Ref is resolved only inside the posted job, because the component may
// be destroyed while the job waits.
std::function<void()> Admob::OnMain(void (Admob::*handler)()) {
    Ref<Admob> self(this);
    Poster poster = device().poster();
    return [self, poster, handler] {
        poster->Post([self, handler] {
            if (Admob* a = self.get()) (a->*handler)();
        });
    };
}

// Adapts a handler without parameters to an event that passes some, and drops the values. A cannot
// be deduced from `f`, so callers name it, as in Ignoring<std::string>.
template <typename... A>
static std::function<void(A...)> Ignoring(std::function<void()> f) {
    return [f = std::move(f)](A...) { f(); };
}

void Admob::ShowBannerAd() {
    std::shared_ptr<BannerView> banner = device().ads().CreateBanner(Android.Banner, BannerPos);
    banner->OnAdLoaded.Add(OnMain(&Admob::HandleOnAdLoaded));
    banner->OnAdFailedToLoad.Add(Ignoring<std::string>(OnMain(&Admob::HandleOnAdFailedToLoad)));
    banner->OnAdOpening.Add(OnMain(&Admob::HandleOnAdOpened));
    banner->OnAdClosed.Add(OnMain(&Admob::HandleOnAdClosed));
    banner->OnAdLeavingApplication.Add(OnMain(&Admob::HandleOnAdLeavingApplication));
    // Loading comes after the handlers are attached, so that no event is missed.
    banner->LoadAd(AdRequest{});
}

void Admob::RequestInterstitialAds() {
    interstitial = device().ads().CreateInterstitial(Android.Interstitial);
    interstitial->OnAdLoaded.Add(OnMain(&Admob::Interstitial_OnAdLoaded));
    interstitial->OnAdFailedToLoad.Add(
        Ignoring<std::string>(OnMain(&Admob::Interstitial_OnAdFailedToLoad)));
    interstitial->OnAdClosed.Add(OnMain(&Admob::Interstitial_OnAdClosed));
    interstitial->OnAdLeavingApplication.Add(OnMain(&Admob::Interstitial_OnAdLeavingApplication));
    interstitial->LoadAd(AdRequest{});
}

// A loaded ad is shown and its successor requested. After a failed load this call shows nothing
// but requests again, clearing the flag first so that one failure gives one retry. While an ad is
// still loading, nothing happens.
void Admob::ShowInterstitial() {
    if (!interstitial) return;  // interstitials are off
    if (interstitial->IsLoaded()) {
        interstitial->Show();
        RequestInterstitialAds();  // the next one loads while this one is on screen
    } else if (FailedToLoadInterstitial) {
        FailedToLoadInterstitial = false;
        RequestInterstitialAds();
    }
}

void Admob::Interstitial_OnAdLoaded() {
    // The handler runs later than the event, and `interstitial` may by then be a newer object, so
    // its state is asked again.
    if (interstitial && interstitial->IsLoaded() && InterstitialShowWhenLoad) interstitial->Show();
}

void Admob::RequestRewardBasedVideo() {
    // The service owns this shared object; the pointer only borrows it.
    rewardBasedVideo = &device().ads().RewardBasedVideo();
    // Once for the wrapper's life: the shared object keeps its handlers, and a second set would
    // handle every event twice.
    if (!rewardedHandlersAttached_) {
        rewardedHandlersAttached_ = true;
        RewardBasedVideoAd& v = *rewardBasedVideo;
        v.OnAdLoaded.Add(OnMain(&Admob::HandleRewardBasedVideoLoaded));
        v.OnAdFailedToLoad.Add(
            Ignoring<std::string>(OnMain(&Admob::HandleRewardBasedVideoFailedToLoad)));
        v.OnAdOpening.Add(OnMain(&Admob::HandleRewardBasedVideoOpened));
        v.OnAdStarted.Add(OnMain(&Admob::HandleRewardBasedVideoStarted));
        v.OnAdRewarded.Add(Ignoring<Reward>(OnMain(&Admob::HandleRewardBasedVideoRewarded)));
        v.OnAdClosed.Add(OnMain(&Admob::HandleRewardBasedVideoClosed));
        v.OnAdLeavingApplication.Add(OnMain(&Admob::HandleRewardBasedVideoLeftApplication));
    }
    rewardBasedVideo->LoadAd(AdRequest{}, Android.Rewarded);
}

void Admob::ShowRewardBasedVideo() {
    if (!rewardBasedVideo) return;  // rewarded videos are off
    if (rewardBasedVideo->IsLoaded()) {
        rewardBasedVideo->Show();  // the rewarded event asks for the next one
    } else if (FailedToLoadRewardVideo) {
        FailedToLoadRewardVideo = false;
        RequestRewardBasedVideo();
    }
}

void Admob::HandleRewardBasedVideoLoaded() {
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded() && RewardBasedVideShowWhenLoad)
        rewardBasedVideo->Show();
}

// The flag lets the next ShowRewardBasedVideo call request again. The first failure opens no
// window; the second opens VideoFaildWindow if one is set.
void Admob::HandleRewardBasedVideoFailedToLoad() {
    FailedToLoadRewardVideo = true;
    if (FirstStart_FailedLoadVideo) {
        FirstStart_FailedLoadVideo = false;  // the start's own request failing stays silent
    } else if (VideoFaildWindow) {
        VideoFaildWindow->SetActive(true);
    }
}

void Admob::HandleRewardBasedVideoRewarded() {
    UserCompletedTheVideo();
    RequestRewardBasedVideo();
}

}  // namespace qm
