// The device services of the main menu: permissions (asked at every start of the menu), and the
// advertising and push components, made once per device and kept across scene loads so that the
// banner, the interstitial in loading and the push handlers stay single.
#include "scenes/game.h"
#include "scenes/ui_kit.h"
#include "services/admob.h"
#include "services/firebase_cloud_message.h"
#include "services/runtime_permission.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

AdPosition ParseAdPosition(const std::string& name) {
    static const std::pair<const char*, AdPosition> kNames[] = {
        {"top", AdPosition::Top},
        {"bottom", AdPosition::Bottom},
        {"top-left", AdPosition::TopLeft},
        {"top-right", AdPosition::TopRight},
        {"bottom-left", AdPosition::BottomLeft},
        {"bottom-right", AdPosition::BottomRight},
        {"center", AdPosition::Center}};
    for (auto& [n, p] : kNames)
        if (name == n) return p;
    return AdPosition::Bottom;
}

// Shown when a rewarded video cannot be loaded (not for the first failure).
static GameObject& VideoFailedWindow(GameObject& parent) {
    return CardWindow(parent,
                      {"VideoFailedWindow",
                       {"The video could not be loaded. Try again later.",
                        "تعذر تحميل الفيديو. حاول لاحقاً."},
                       Fill(0.25f, 0.32f, 0.75f, 0.68f),
                       Fill(0.06f, 0.38f, 0.94f, 0.62f),
                       Fill(0.05f, 0.45f, 0.95f, 0.92f),
                       28,
                       std::nullopt,
                       false},
                      {CardButton("Close", Fill(0.3f, 0.1f, 0.7f, 0.38f), {"Close", "إغلاق"},
                                  pal::kPrimary)
                           .Closes()})
        .window;
}

void AddDeviceServices(Device& d) {
    d.CreateObject("RuntimePermission").AddComponent<RuntimePermission>();

    if (!d.Find("Admob")) {
        Settings& s = d.settings();
        GameObject& o = d.CreateObject("Admob");
        o.DontDestroyOnLoad();
        o.KeepOnTop();
        auto& ads = o.AddComponent<Admob>();
        ads.Android.AndroidAppID = s.GetString(kAdAppIdKey);
        ads.Android.Banner = s.GetString(kAdBannerKey);
        ads.Android.Interstitial = s.GetString(kAdInterstitialKey);
        ads.Android.Rewarded = s.GetString(kAdRewardedKey);
        ads.TestAds = s.GetInt(kAdTestAdsKey) != 0;
        ads.BannerPos = ParseAdPosition(s.GetString(kAdBannerPositionKey));
        ads.VideoFaildWindow = &VideoFailedWindow(o);
    }
    if (!d.Find("FirebaseCloudMessage")) {
        GameObject& o = d.CreateObject("FirebaseCloudMessage");
        o.DontDestroyOnLoad();
        o.AddComponent<FirebaseCloudMessage>();
    }
}

}  // namespace qm
