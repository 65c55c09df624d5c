/*
 * Answers ad requests from a bundled text list and shows the ads in an overlay. A load becomes a
 * job on the service's queue; the worker thread reads the list, picks an ad and calls back, so
 * load events are raised on that thread. A banner then posts the building of its strip to the main
 * thread, while the interstitial and the rewarded ad keep what was loaded under a lock until Show
 * takes it and hands it to a reusable view. That view runs the timing from device time and reports
 * back through its callbacks. A device must be attached before the first load, and Shutdown ends
 * the worker.
 */
#include "platform/house_ads.h"

#include <optional>
#include <utility>

#include "engine/files.h"
#include "scenes/game.h"
#include "scenes/ui_kit.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

// Splits each line at its first bar, so the body may hold more of them: "A|b|c" gives the title
// "A" and the body "b|c". A line with no bar is dropped without an error.
std::vector<HouseAd> ParseHouseAds(const std::string& text) {
    std::vector<HouseAd> ads;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // When the last line has no newline, end is the text's size, so start passes it and the
        // loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        ads.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return ads;
}

namespace {

const Color kAdCard = Color::Rgb(255, 250, 235);
const Color kBadge = Color::Rgb(246, 178, 52);

// What the overlay shows and how it answers the player; one per kind of ad.
class HouseAdView : public Component {
    QM_COMPONENT(HouseAdView, Component)
  public:
    enum class AdKind { Banner, Interstitial, Rewarded };
    static void BindMethods(MethodTable& t) {
        // These names must match the strings given to onClick.AddCall in FullScreen and
        // ShowOnMain.
        t.Bind("Close", &HouseAdView::Close);
        t.Bind("Open", &HouseAdView::Open);
    }
    AdKind adKind = AdKind::Banner;
    Ref<Text> title, body, closeLabel;
    Ref<GameObject> closeButton;
    // The ad whose events this view raises.
    std::function<void()> onOpened, onStarted, onRewarded, onClosed;

    // Starts one showing. The view is reused, so the clock and the reward flag are reset here, or
    // a second video would find its countdown over and its reward already given.
    void Present(const HouseAd& ad) {
        if (title) title->text = ad.title;
        if (body) body->text = ad.body;
        shownAt_ = device().Time();
        rewarded_ = false;
        gameObject().SetActive(true);
        if (adKind == AdKind::Rewarded) {
            if (onOpened) onOpened();
            if (onStarted) onStarted();
        }
        // Sets the button and the texts at once. Without it, a reused interstitial would still
        // have the close button that its last showing revealed until the next Update.
        Tick();
    }
    void Close() {
        // The same limit that hides the button in Tick, checked again for a call that comes
        // another way: 2.5 s after Present nothing happens and no event is raised. A rewarded ad
        // has no such wait; leaving it early just means that Tick has not raised the reward.
        if (adKind == AdKind::Interstitial &&
            device().Time() - shownAt_ < HouseAdService::kCloseAfter)
            return;
        gameObject().SetActive(false);
        if (onClosed) onClosed();
    }
    // A click on the banner: the house ad "opens" and closes again; there is nowhere to go.
    void Open() {
        // The strip stays active, since this does not go through Close.
        if (onOpened) onOpened();
        if (onClosed) onClosed();
    }

  protected:
    void Update() override { Tick(); }

  private:
    // Derives everything from the time since Present, so it may run any number of times per frame.
    // For a banner no branch applies and it does nothing.
    void Tick() {
        double left = 0;
        if (adKind == AdKind::Interstitial) {
            left = HouseAdService::kCloseAfter - (device().Time() - shownAt_);
            if (closeButton) closeButton->SetActive(left <= 0);
        } else if (adKind == AdKind::Rewarded) {
            left = HouseAdService::kVideoLength - (device().Time() - shownAt_);
            if (left <= 0 && !rewarded_) {
                // The flag goes up before the event, so a handler that leads back into Tick cannot
                // raise the reward twice for one Present.
                rewarded_ = true;
                if (onRewarded) onRewarded();
            }
            if (closeLabel) closeLabel->text = left > 0 ? "Skip" : "Close";
        }
        // Replaces the ad's own body with the countdown. Adding 0.999 before the cast rounds up:
        // 4.2 s left reads "5 s", and exactly 4 reads "4 s".
        if (body && adKind == AdKind::Rewarded)
            body->text = left > 0 ? "The video ends in " +
                                        std::to_string(static_cast<int>(left + 0.999)) + " s"
                                  : "Thank you for watching!";
    }
    double shownAt_ = 0;
    bool rewarded_ = false;
};

// A card on a shade over the whole screen, for the interstitial and the video.
HouseAdView& FullScreen(GameObject& overlay, const std::string& name, HouseAdView::AdKind kind) {
    GameObject& shade = Panel(overlay, name, Fill(0, 0, 1, 1), Color::Rgb(10, 14, 28, 0.78f), 0);
    GameObject& card = Tall(Panel(shade, "Card", Fill(0.18f, 0.18f, 0.82f, 0.82f), kAdCard, 24),
                            Fill(0.05f, 0.25f, 0.95f, 0.75f));
    GameObject& badge = Panel(card, "Badge", At(0, 1, 64, 34, {52, -30}), kBadge, 8);
    Label(badge, "Text", Fill(0, 0, 1, 1), "Ad", 20, pal::kInk).bold = true;
    // The view sits on the shade, so switching its object on or off takes the card along.
    auto& view = shade.AddComponent<HouseAdView>();
    view.adKind = kind;
    Text& title = Label(card, "Title", Fill(0.06f, 0.55f, 0.94f, 0.85f), "", 40, pal::kInk);
    title.bold = true;
    view.title = &title;
    view.body = &Label(card, "Body", Fill(0.08f, 0.3f, 0.92f, 0.55f), "", 26, pal::kMuted);
    Label(card, "Footer", Fill(0.06f, 0.02f, 0.94f, 0.1f),
          "A house ad of Quillmark: no tracking, nothing sent anywhere.", 16, pal::kMuted);
    Button& close =
        TextButton(card, "Close", Fill(0.35f, 0.11f, 0.65f, 0.26f),
                   kind == HouseAdView::AdKind::Rewarded ? "Skip" : "Close", pal::kPrimary);
    close.onClick.AddCall(view, "Close");
    view.closeButton = &close.gameObject();
    // The button's caption, which Tick changes from "Skip" to "Close" when the countdown ends.
    view.closeLabel = close.gameObject().GetComponentInChildren<Text>();
    // Stays hidden until Present, after Show has set the callbacks.
    shade.SetActive(false);
    return view;
}

// The ad a load brought, set on the worker and taken on the main thread; shown once.
class LoadedAd {
  public:
    // A second load before Show replaces the ad that was waiting.
    void Set(HouseAd ad) {
        std::lock_guard lock(mu_);
        ad_ = std::move(ad);
    }
    bool loaded() const {
        std::lock_guard lock(mu_);
        return ad_.has_value();
    }
    std::optional<HouseAd> Take() {
        std::lock_guard lock(mu_);
        // Reads and empties under one lock, so each loaded ad goes to one Show; another Show gets
        // nullopt.
        return std::exchange(ad_, std::nullopt);
    }

  private:
    mutable std::mutex mu_;
    std::optional<HouseAd> ad_;
};

// The overlay's full-screen view of this name, made on first use.
HouseAdView& ViewOf(HouseAdService& service, const std::string& name, HouseAdView::AdKind kind) {
    GameObject& overlay = service.Overlay();
    // The kind counts only when the view is built, so a name must keep the same kind in every
    // call. The object found must be one that FullScreen made, as its view is used without a
    // check.
    if (GameObject* shade = overlay.Find(name)) return *shade->GetComponent<HouseAdView>();
    return FullScreen(overlay, name, kind);
}

// Has no Show step: a successful load puts the strip on screen. It must be owned by a shared_ptr,
// as CreateBanner arranges; otherwise weak_from_this is empty and load results are dropped.
class HouseBanner : public BannerView, public std::enable_shared_from_this<HouseBanner> {
  public:
    HouseBanner(HouseAdService& s, AdPosition p) : service_(s), position_(p) {}
    void LoadAd(const AdRequest&) override {
        std::weak_ptr<HouseBanner> self = weak_from_this();
        // Fetched here, in the caller's thread, so the worker's callback does not have to go
        // through the device for it.
        Poster poster = service_.device().poster();
        HouseAdService* service = &service_;
        service_.Load([self, poster, service](Result<HouseAd> ad) {
            auto banner = self.lock();
            if (!banner) return;
            if (!ad) return banner->OnAdFailedToLoad.Raise(ad.error());
            // The strip is made on the main thread; the event comes from here, as a service's
            // would.
            poster->Post([self, service, shown = *ad] {
                if (auto b = self.lock()) b->ShowOnMain(*service, shown);
            });
            // Nothing ties this event to the strip, so a handler must not count on the strip being
            // there yet.
            banner->OnAdLoaded.Raise();
        });
    }

  private:
    // Builds the strip, wires its click to the banner's events and adds its height to the space
    // reserved at its edge.
    void ShowOnMain(HouseAdService& service, const HouseAd& ad) {
        Device& d = service.device();
        GameObject& overlay = service.Overlay();
        bool top = position_ == AdPosition::Top || position_ == AdPosition::TopLeft ||
                   position_ == AdPosition::TopRight;
        float h = HouseAdService::kBannerHeight;
        // Every banner view is one more strip: they stack away from the screen's edge.
        int index = 0;
        // A prefix test, each match adding 1. With two strips there, index is 2, the offset 128
        // and the new name "Banner3"; strip names must keep the prefix for the count to hold.
        for (auto& child : overlay.children()) index += child->name.rfind("Banner", 0) == 0;
        float offset = h * static_cast<float>(index);
        // Top strips hang from the upper edge and move down by the offset; the others stand on the
        // lower edge and move up.
        GameObject& strip = Node(overlay, "Banner" + std::to_string(index + 1),
                                 top ? Anchors{{0, 1}, {1, 1}, {0, h}, {0, -offset}, {0.5f, 1}}
                                     : Anchors{{0, 0}, {1, 0}, {0, h}, {0, offset}, {0.5f, 0}});
        strip.AddComponent<RawImage>().color = kAdCard;
        // A corner position narrows the content, not the strip: left corners use 0 to 0.55 of the
        // width, right corners 0.45 to 1, and other positions all of it.
        float x0 =
            position_ == AdPosition::TopRight || position_ == AdPosition::BottomRight ? 0.45f : 0.f;
        float x1 =
            position_ == AdPosition::TopLeft || position_ == AdPosition::BottomLeft ? 0.55f : 1.f;
        GameObject& badge =
            Panel(strip, "Badge", Fill(x0 + 0.01f, 0.2f, x0 + 0.05f, 0.8f), kBadge, 6);
        Label(badge, "Text", Fill(0, 0, 1, 1), "Ad", 18, pal::kInk).bold = true;
        Text& text = Label(strip, "Text", Fill(x0 + 0.06f, 0, x1 - 0.01f, 1),
                           ad.title + " - " + ad.body, 20, pal::kInk, TextAnchor::MiddleLeft);
        (void)text;
        auto& view = strip.AddComponent<HouseAdView>();
        view.adKind = HouseAdView::AdKind::Banner;
        std::weak_ptr<HouseBanner> self = weak_from_this();
        view.onOpened = [self] {
            if (auto b = self.lock()) b->OnAdOpening.Raise();
        };
        view.onClosed = [self] {
            if (auto b = self.lock()) b->OnAdClosed.Raise();
        };
        strip.AddComponent<Button>().onClick.AddCall(view, "Open");
        (top ? d.reservedTop : d.reservedBottom) += h;
    }
    HouseAdService& service_;
    AdPosition position_;
};

// The service keeps no reference to it, so the caller must. Once the last owner lets go, a pending
// load ends without an event.
class HouseInterstitial : public InterstitialAd,
                          public std::enable_shared_from_this<HouseInterstitial> {
  public:
    explicit HouseInterstitial(HouseAdService& s) : service_(s) {}
    void LoadAd(const AdRequest&) override {
        std::weak_ptr<HouseInterstitial> self = weak_from_this();
        service_.Load([self](Result<HouseAd> ad) {
            auto i = self.lock();
            if (!i) return;
            if (!ad) return i->OnAdFailedToLoad.Raise(ad.error());
            // Stored before the event, so a handler that asks IsLoaded or calls Show finds the ad.
            i->ad_.Set(*ad);
            i->OnAdLoaded.Raise();
        });
    }
    bool IsLoaded() const override { return ad_.loaded(); }
    void Show() override {
        std::optional<HouseAd> ad = ad_.Take();
        // Without a loaded ad, Show does nothing and raises no event.
        if (!ad) return;
        HouseAdView& view = ViewOf(service_, "Interstitial", HouseAdView::AdKind::Interstitial);
        std::weak_ptr<HouseInterstitial> self = weak_from_this();
        // All interstitials share one view, so each Show points the callback at its own object.
        view.onClosed = [self] {
            if (auto i = self.lock()) i->OnAdClosed.Raise();
        };
        view.Present(*ad);
    }

  private:
    HouseAdService& service_;
    LoadedAd ad_;
};

// Captures itself plainly, unlike the other two: the service owns it, and the service's destructor
// joins the worker before its members go.
class HouseRewarded : public RewardBasedVideoAd {
  public:
    explicit HouseRewarded(HouseAdService& s) : service_(s) {}
    void LoadAd(const AdRequest&, const std::string&) override {
        service_.Load([this](Result<HouseAd> ad) {
            if (!ad) return OnAdFailedToLoad.Raise(ad.error());
            ad_.Set(*ad);
            OnAdLoaded.Raise();
        });
    }
    bool IsLoaded() const override { return ad_.loaded(); }
    void Show() override {
        std::optional<HouseAd> ad = ad_.Take();
        if (!ad) return;
        HouseAdView& view = ViewOf(service_, "RewardedVideo", HouseAdView::AdKind::Rewarded);
        // The callbacks must be set before Present, which raises the first two right away.
        view.onOpened = [this] { OnAdOpening.Raise(); };
        view.onStarted = [this] { OnAdStarted.Raise(); };
        view.onRewarded = [this] { OnAdRewarded.Raise(Reward{"thanks", 1}); };
        view.onClosed = [this] { OnAdClosed.Raise(); };
        view.Present(*ad);
    }

  private:
    HouseAdService& service_;
    LoadedAd ad_;
};

}  // namespace

HouseAdService::HouseAdService() : rewarded_(std::make_unique<HouseRewarded>(*this)) {
    // Started in the body, when every member is initialized: Work uses the mutex, the queue and
    // the stop flag at once.
    worker_ = std::thread([this] { Work(); });
}

HouseAdService::~HouseAdService() {
    Shutdown();
}

void HouseAdService::Attach(Device& d) {
    device_ = &d;
}

// Drops the queued jobs without calling their callbacks and waits for the one that is running. It
// may be called again, as the destructor does, since a joined thread is no longer joinable. It
// must not be called from a load callback: the worker would try to join itself.
void HouseAdService::Shutdown() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void HouseAdService::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mu_);
            // The condition is checked before waiting, so a job queued before the worker got here
            // is not missed.
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so Load can queue more while a file is being read.
        job();
    }
}

void HouseAdService::Load(std::function<void(Result<HouseAd>)> done) {
    QM_ASSERT(device_ != nullptr, "the ad service is not attached to a device");
    // What the worker needs is read here, on the main thread.
    bool fail = device_->settings().GetInt(kAdHouseFailLoadsKey) != 0;
    std::string file = AssetsDir(*device_) + "/house_ads/" + ContentLanguage(*device_) + ".txt";
    std::lock_guard lock(mu_);
    // After Shutdown the request is dropped and done is not called.
    if (stop_) return;
    jobs_.push_back([this, fail, file, done = std::move(done)] {
        if (fail) return done(Error{"No fill (" + std::string(kAdHouseFailLoadsKey) + " is set)"});
        auto text = ReadFileText(file);
        if (!text) return done(Error{"No fill: " + text.error()});
        std::vector<HouseAd> ads = ParseHouseAds(*text);
        if (ads.empty()) return done(Error{"No fill: no ads in " + file});
        // One counter serves all kinds of ad: with three ads in the list, successive loads get 0,
        // 1, 2, 0, whoever asked.
        done(ads[next_++ % ads.size()]);
    });
    cv_.notify_one();
}

GameObject& HouseAdService::Overlay() {
    // Found by name on each call, so banners and full-screen views share one object.
    if (GameObject* o = device_->Find("HouseAds")) return *o;
    GameObject& o = device_->CreateObject("HouseAds");
    o.DontDestroyOnLoad();
    o.KeepOnTop();
    return o;
}

std::shared_ptr<BannerView> HouseAdService::CreateBanner(const std::string&, AdPosition position) {
    // Kept here because the load job and the strip's callbacks hold weak pointers; without this a
    // caller that let go of its banner would lose the strip or its events.
    banners_.push_back(std::make_shared<HouseBanner>(*this, position));
    return banners_.back();
}

std::shared_ptr<InterstitialAd> HouseAdService::CreateInterstitial(const std::string&) {
    return std::make_shared<HouseInterstitial>(*this);
}

RewardBasedVideoAd& HouseAdService::RewardBasedVideo() {
    return *rewarded_;
}

}  // namespace qm
