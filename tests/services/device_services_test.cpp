// Storage permissions, advertising and push messages, driven through the test backends. The
// threaded cases also run in the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <thread>

#include "services/admob.h"
#include "services/firebase_cloud_message.h"
#include "services/runtime_permission.h"

namespace qm {
namespace {

// A device whose test backends the test keeps hold of.
struct Backends {
    // Filled from get() before ownership moves into the options, so these three pointers stay
    // usable only as long as device keeps the backends.
    TestPermissions* permissions;
    TestAdService* ads;
    TestMessaging* messaging;
    std::unique_ptr<Device> device;
    Backends() {
        DeviceOptions o;
        auto p = std::make_unique<TestPermissions>();
        auto a = std::make_unique<TestAdService>();
        auto m = std::make_unique<TestMessaging>();
        // The addresses have to be taken here, because the moves below leave p, a and m null.
        permissions = p.get();
        ads = a.get();
        messaging = m.get();
        o.permissions = std::move(p);
        o.ads = std::move(a);
        o.messaging = std::move(m);
        device = std::make_unique<Device>(std::move(o));
    }
    Device& d() { return *device; }
};

// ---- storage permissions

TEST(RuntimePermissionTest, FindsTheFirstExistingRootInOrderWhenWriteAccessIsGranted) {
    // An empty root means that no candidate directory exists.
    struct Case {
        const char* name;
        std::set<std::string> directories;
        std::string root;
    };
    // The set sorts "/sdcard/" ahead of "/storage/sdcard0/", yet the second row expects the
    // latter, so the result follows the component's own candidate order and not the order of the
    // set. "/data/" exists but is no candidate.
    const Case cases[] = {
        {"sdcard before emulated", {"/sdcard/", "/storage/emulated/0/"}, "/sdcard/"},
        {"the first candidate", {"/storage/sdcard0/", "/sdcard/"}, "/storage/sdcard0/"},
        {"the last candidate", {"/storage/emulated/legacy/"}, "/storage/emulated/legacy/"},
        {"none", {"/data/"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backends b;
        // Grant and directories must be in place before AddComponent: detection happens during
        // creation, and no frame is run here.
        b.permissions->granted = {permission::kWriteExternalStorage};
        b.permissions->directories = c.directories;
        auto& rp = b.d().CreateObject("Permissions").AddComponent<RuntimePermission>();
        EXPECT_EQ(RuntimePermission::instance(b.d()), &rp);
        EXPECT_EQ(rp.currentStorageName, c.root);
        // The text must match the logged spelling exactly. It appears once when no root was found
        // and not at all otherwise.
        EXPECT_EQ(b.d().log().Count("Sotage Name Unknown"), c.root.empty() ? 1u : 0u);
        EXPECT_EQ(rp.RequestStoragePermissions(), c.root);
    }
}

TEST(RuntimePermissionTest, AsksForFivePermissionsAtCreationAndDetectsOnlyOnTheNextCreation) {
    Backends b;
    b.permissions->directories = {"/sdcard/"};
    auto& first = b.d().CreateObject("Permissions").AddComponent<RuntimePermission>();
    // Comparing whole vectors fixes the order of the requests as well as their number.
    EXPECT_EQ(b.permissions->requested,
              (std::vector<std::string>{permission::kWriteExternalStorage,
                                        permission::kReadExternalStorage, permission::kInternet,
                                        permission::kAccessCoarseLocation,
                                        permission::kAccessNetworkState}));
    EXPECT_EQ(first.currentStorageName, "");
    // Without write access the search isn't made at all, so not even the unknown-name line is
    // logged.
    EXPECT_TRUE(b.d().log().lines().empty());

    // The user grants write access: the root stays unknown until the object is created again.
    ASSERT_TRUE(b.permissions->Answer(permission::kWriteExternalStorage, true));
    EXPECT_EQ(first.currentStorageName, "");
    auto& second = b.d().CreateObject("Permissions").AddComponent<RuntimePermission>();
    EXPECT_EQ(second.currentStorageName, "/sdcard/");
    // The newest component takes over as the instance, although the first one still exists.
    EXPECT_EQ(RuntimePermission::instance(b.d()), &second);
}

TEST(RuntimePermissionTest, FlagRequestsReturnTheGrantStateAtTheMomentOfAsking) {
    Backends b;
    auto& rp = b.d().CreateObject("Permissions").AddComponent<RuntimePermission>();
    // The call returns at once with the current state, false here, and the user's answer shows
    // only in the next call.
    EXPECT_FALSE(rp.RequestCameraPermission());
    ASSERT_TRUE(b.permissions->Answer(permission::kCamera, true));
    EXPECT_TRUE(rp.RequestCameraPermission());
    ASSERT_TRUE(b.permissions->Answer(permission::kInternet, false));  // a denial shows nothing
    EXPECT_FALSE(rp.RequestInternetPermission());
    EXPECT_TRUE(b.d().log().lines().empty());
}

// ---- advertising

class AdmobTest : public ::testing::Test {
  protected:
    // Builds the wrapper and runs its first frame. The ids, the test flag and the window are
    // assigned between AddComponent and that frame, because Start already requests ads with them.
    // The window begins inactive, so finding it active later proves that a failure handler opened
    // it.
    Admob& Make(Admob::Admob_IDs ids, bool testAds = false) {
        GameObject& o = b.d().CreateObject("Admob");
        window = &b.d().CreateObject("VideoFailed");
        window->SetActive(false);
        Admob& a = o.AddComponent<Admob>();
        a.Android = std::move(ids);
        a.TestAds = testAds;
        a.VideoFaildWindow = window;
        b.d().Frame();  // Start
        return a;
    }
    TestAdService& ads() { return *b.ads; }
    // The most recently requested interstitial. At least one request must exist, since back() on
    // an empty vector is undefined.
    TestAdService::Interstitial& last() { return *ads().interstitials.back(); }
    Backends b;
    // Stays null in a test that doesn't go through Make.
    GameObject* window = nullptr;
};

// Order of the fields: application, banner, interstitial, rewarded video.
const Admob::Admob_IDs kAll{"app-1", "banner-1", "inter-1", "reward-1"};

TEST_F(AdmobTest, TestAdsReplacesTheUnitIdsBeforeAnyRequestButNotTheApplicationId) {
    Admob& a = Make(kAll, true);
    EXPECT_EQ(ads().initialized, (std::vector<std::string>{"app-1"}));
    ASSERT_EQ(ads().banners.size(), 1u);
    // The ids given were "banner-1", "inter-1" and "reward-1". Seeing the test ids in the very
    // first requests shows that the swap came before loading.
    EXPECT_EQ(ads().banners[0]->unitId, "test-banner");
    EXPECT_EQ(ads().banners[0]->loads, 1);
    EXPECT_EQ(ads().banners[0]->position, AdPosition::Bottom);
    ASSERT_EQ(ads().interstitials.size(), 1u);
    EXPECT_EQ(last().unitId, "test-interstitial");
    EXPECT_EQ(ads().rewarded.loadedUnits, (std::vector<std::string>{"test-rewarded"}));
    EXPECT_EQ(a.Android.AndroidAppID, "app-1");
}

TEST_F(AdmobTest, EmptyUnitIdsSwitchTheirAdsOff) {
    Admob& a = Make({"app-1", "", "", ""});
    // Showing must also do nothing: with no id there is neither an ad to show nor a failed one to
    // retry.
    a.ShowInterstitial();
    a.ShowRewardBasedVideo();
    b.d().Frame();
    EXPECT_TRUE(ads().banners.empty());
    EXPECT_TRUE(ads().interstitials.empty());
    EXPECT_TRUE(ads().rewarded.loadedUnits.empty());
    EXPECT_EQ(ads().rewarded.shows, 0);
}

TEST_F(AdmobTest, ALoadedInterstitialIsShownAndTheNextRequestedInTheSameCall) {
    Admob& a = Make(kAll);
    // Held separately because ShowInterstitial appends a second request, after which last() refers
    // to the new one.
    auto first = ads().interstitials.back();
    first->Load();
    // The load event is handled in this frame; until then the wrapper doesn't count the ad as
    // loaded.
    b.d().Frame();
    a.ShowInterstitial();
    EXPECT_EQ(first->shows, 1);
    // One request from Start and one made by the show itself.
    ASSERT_EQ(ads().interstitials.size(), 2u);
    EXPECT_EQ(last().loads, 1);
    a.ShowInterstitial();  // the next one is still loading: nothing
    EXPECT_EQ(ads().interstitials.size(), 2u);
    EXPECT_EQ(last().shows, 0);
}

TEST_F(AdmobTest, AfterAFailedLoadTheNextShowRetriesSilentlyAndTheOneAfterShows) {
    Admob& a = Make(kAll);
    last().Fail();
    b.d().Frame();
    // Nothing is loaded, so this call only replaces the failed request. The user sees no ad until
    // a later call.
    a.ShowInterstitial();
    ASSERT_EQ(ads().interstitials.size(), 2u);
    EXPECT_EQ(ads().interstitials[0]->shows, 0);
    a.ShowInterstitial();  // the failure was cleared: no second retry
    EXPECT_EQ(ads().interstitials.size(), 2u);
    last().Load();
    b.d().Frame();
    a.ShowInterstitial();
    EXPECT_EQ(ads().interstitials[1]->shows, 1);
}

TEST_F(AdmobTest, ShowWhenLoadShowsOnTheLoadEventWithoutANewRequest) {
    // Assembled by hand because Make runs the first frame itself, and both flags are to be set
    // before Start. No window is assigned, and no failure is raised in this test.
    GameObject& o = b.d().CreateObject("Admob");
    Admob& a = o.AddComponent<Admob>();
    a.Android = kAll;
    a.InterstitialShowWhenLoad = true;
    a.RewardBasedVideShowWhenLoad = true;
    b.d().Frame();
    last().Load();
    ads().rewarded.Load();
    EXPECT_EQ(last().shows, 0) << "the handlers run on the main thread, at the next frame";
    b.d().Frame();
    EXPECT_EQ(last().shows, 1);
    EXPECT_EQ(ads().rewarded.shows, 1);
    // Showing from the load event requests no successor, unlike a successful ShowInterstitial
    // call, so the count stays at one.
    EXPECT_EQ(ads().interstitials.size(), 1u);
    a.ShowInterstitial();  // that one was shown: nothing is loaded and nothing failed
    EXPECT_EQ(ads().interstitials.size(), 1u);
}

TEST_F(AdmobTest, TheFirstRewardedFailureIsSilentAndLaterOnesShowTheWindow) {
    Admob& a = Make(kAll);
    ads().rewarded.Fail();
    b.d().Frame();
    EXPECT_FALSE(window->activeSelf());
    a.ShowRewardBasedVideo();  // retries, shows nothing
    // Start's load plus this retry.
    EXPECT_EQ(ads().rewarded.loads(), 2u);
    EXPECT_EQ(ads().rewarded.shows, 0);
    ads().rewarded.Fail();
    b.d().Frame();
    // The retry doesn't reset the count of failures: the second one opens the window even though a
    // new request lay between them.
    EXPECT_TRUE(window->activeSelf());
}

TEST_F(AdmobTest, EveryRewardedVideoIsHandledOnceAndTheNextRequestedAfterTheReward) {
    Admob& a = Make(kAll);
    // Three rounds reveal handlers that are attached again with each request, since their log
    // lines would then multiply from round to round.
    for (int i = 0; i < 3; ++i) {
        ads().rewarded.Load();
        b.d().Frame();
        a.ShowRewardBasedVideo();
        ads().rewarded.WatchToTheEnd();
        b.d().Frame();
    }
    EXPECT_EQ(ads().rewarded.shows, 3);
    // 1 + 3 = 4, so the last reward has already requested a video that nobody watches here.
    EXPECT_EQ(ads().rewarded.loads(), 4u);  // the start's and one per reward
    std::vector<std::string> texts;
    for (auto& l : b.d().log().lines()) texts.push_back(l.text);
    std::vector<std::string> once{"UserCompletedTheVideo", "UserCancelTheVideo"};
    // Closing is logged after a completed video too, so each round gives the completed line
    // followed by the cancelled one.
    EXPECT_EQ(texts,
              (std::vector<std::string>{once[0], once[1], once[0], once[1], once[0], once[1]}));
}

TEST_F(AdmobTest, AVideoClosedWithoutARewardAsksForNoNextOne) {
    Admob& a = Make(kAll);
    ads().rewarded.Load();
    b.d().Frame();
    a.ShowRewardBasedVideo();
    // Only the close event is raised. The next load hangs on the reward, so the count of loads
    // below stays at Start's one.
    ads().rewarded.OnAdClosed.Raise();
    b.d().Frame();
    EXPECT_EQ(b.d().log().Count("UserCancelTheVideo"), 1u);
    EXPECT_EQ(ads().rewarded.loads(), 1u);
    // The only video has been used up and none was requested, so shows doesn't rise to 2.
    a.ShowRewardBasedVideo();
    EXPECT_EQ(ads().rewarded.shows, 1);
}

TEST_F(AdmobTest, ClicksAreLoggedFromEventsRaisedOnSeveralThreadsAtOnce) {
    Make(kAll);
    // Both ads are looked up before the threads start, so the workers don't index the vectors
    // themselves.
    auto banner = ads().banners[0];
    auto inter = ads().interstitials[0];
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    // Odd threads click the banner and even ones the interstitial. Each also raises one rewarded
    // failure halfway, at i = 25. The index t is captured by value because the loop goes on
    // changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (t % 2)
                    banner->OnAdOpening.Raise();
                else
                    inter->OnAdLeavingApplication.Raise();
                if (i == kEach / 2) ads().rewarded.Fail();
            }
        });
    // The main thread keeps running frames meanwhile.
    for (int i = 0; i < 20; ++i) b.d().Frame();
    // Joining comes before the last frame, so that events raised after the twentieth frame are
    // still handled before the counts are read.
    for (auto& th : threads) th.join();
    b.d().Frame();
    // Two threads of 50 clicks each give 100 for either kind, so a lost or doubled event changes
    // the total.
    EXPECT_EQ(b.d().log().Count("UserClickedOnBannar"), size_t{kThreads / 2 * kEach});
    EXPECT_EQ(b.d().log().Count("UserClickedOnInterstitial"), size_t{kThreads / 2 * kEach});
    EXPECT_TRUE(window->activeSelf()) << "four failures: all but the first show the window";
}

TEST_F(AdmobTest, EventsOfADestroyedWrapperAreSkipped) {
    Admob& a = Make(kAll);
    a.gameObject().Destroy();
    b.d().Frame();
    // Two failures are needed: the first is silent even for a live wrapper, so one alone would
    // prove nothing about the window.
    ads().rewarded.Fail();
    ads().rewarded.Fail();
    ads().banners[0]->OnAdOpening.Raise();
    b.d().Frame();
    // The window is an object of its own and outlives the wrapper, so it can still be inspected.
    EXPECT_FALSE(window->activeSelf());
    EXPECT_TRUE(b.d().log().lines().empty());
}

// ---- push messages

class PushTest : public ::testing::Test {
  protected:
    // Running one frame attaches the handlers before a test raises events.
    PushTest() {
        b.d().CreateObject("Messaging").AddComponent<FirebaseCloudMessage>();
        b.d().Frame();
    }
    Backends b;
};

TEST(PushCheckTest, TheDependencyCheckWritesOneErrorLineEndingWithAnUnavailableState) {
    const DependencyStatus statuses[] = {
        DependencyStatus::Available, DependencyStatus::UnavailableMissing,
        DependencyStatus::UnavailablePermission, DependencyStatus::UnavailableOther};
    for (DependencyStatus s : statuses) {
        SCOPED_TRACE(DependencyStatusName(s));
        Backends b;
        b.d().CreateObject("Messaging").AddComponent<FirebaseCloudMessage>();
        b.d().Frame();
        // The handlers are attached without waiting for the check.
        EXPECT_EQ(b.messaging->TokenReceived.count(), 1u);
        EXPECT_EQ(b.messaging->MessageReceived.count(), 1u);
        // The check finishes on another thread, and no frame follows the join: the error line must
        // be written by then, not queued for the main thread as the ad events are.
        std::thread worker([&] { EXPECT_EQ(b.messaging->CompleteCheck(s), 1u); });
        worker.join();
        auto lines = b.d().log().lines();
        if (s == DependencyStatus::Available) {
            // An available state leaves no trace in the log.
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, Log::Level::Error);
        EXPECT_EQ(lines[0].text,
                  FirebaseCloudMessage::kDependencyLine + std::string(DependencyStatusName(s)));
    }
}

TEST_F(PushTest, TokensAndMessagesFromSeveralThreadsAreLoggedWithoutTheToken) {
    const std::string token = "f00dfeedc0ffee0123456789abcdef42";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                b.messaging->TokenReceived.Raise(b.messaging, {token});
                b.messaging->MessageReceived.Raise(b.messaging,
                                                   {{t % 2 ? "Teacher" : "Office", "hello"}});
            }
        });
    // No frame is run afterwards, so the lines have to be logged while the events are raised.
    for (auto& th : threads) th.join();
    auto lines = b.d().log().lines();
    // 4 threads x 25 rounds x 2 events = 200 lines: 100 for tokens and 50 for each sender, as two
    // threads use each name.
    EXPECT_EQ(lines.size(), 200u);
    EXPECT_EQ(b.d().log().Count(FirebaseCloudMessage::kTokenLine), 100u);
    EXPECT_EQ(b.d().log().Count("Received a new message from: Teacher"), 50u);
    EXPECT_EQ(b.d().log().Count("Received a new message from: Office"), 50u);
    // Looks for every run of 8 characters, 25 of them in this token of 32, so a shortened or
    // partly masked token in a line is caught as well. Adding 8 to n, instead of subtracting it
    // from size(), avoids unsigned wraparound.
    for (auto& l : lines)
        for (size_t n = 0; n + 8 <= token.size(); ++n)
            ASSERT_EQ(l.text.find(token.substr(n, 8)), std::string::npos) << l.text;
}

}  // namespace
}  // namespace qm
