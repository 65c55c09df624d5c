/*
 * Drives two services on a simulated device: window animations that report their end by name to
 * another object, and on-screen texts that follow a stored language. The animation fixture builds
 * a window with a half-second clip and a separate object that records the notices, and its tests
 * advance virtual time and compare the list. The language fixture builds a small scene, where the
 * starts run in the frame after loading, so stored settings and texts are read only after that
 * frame. Settings belong to the device and outlast a scene load.
 */
#include <gtest/gtest.h>

#include "services/languages.h"
#include "services/window_animation.h"

namespace qm {
namespace {

// Collects the end notices of window animations.
class Receiver : public Component {
    QM_COMPONENT(Receiver, Component)
  public:
    // The notice finds its method through this string, so it must stay equal to the name under
    // which the end is announced.
    static void BindMethods(MethodTable& t) {
        t.Bind("AnimationHasBeenFinished", &Receiver::AnimationHasBeenFinished);
    }
    void AnimationHasBeenFinished(std::string v) { notices.push_back(v); }
    std::vector<std::string> notices;
};

class WindowAnimation : public ::testing::Test {
  protected:
    // Runs after the member initialisers below, so both objects exist already. ReceivedEvent takes
    // the object, not its Receiver component, which is why it can be set before that component is
    // added.
    WindowAnimation() {
        window.AddComponent<RectTransform>();
        auto& anim = window.AddComponent<Animation>();
        // Scale goes from 0 at 0 s to 1 at 0.5 s, so the scale shows how far a play has come and
        // which way it runs.
        anim.AddClip({"about_window",
                      0.5f,
                      false,
                      {{AnimationTrack::Property::Scale, {{0, 0}, {0.5f, 1}}}},
                      {}});
        ra = &window.AddComponent<ReverseAnimation>();
        ra->ReceivedEvent = &receiverObject;
        receiver = &receiverObject.AddComponent<Receiver>();
    }
    float scale() { return window.GetComponent<RectTransform>()->localScale.x; }
    // Must stay above the two references, which are initialised from it in declaration order.
    Device d;
    GameObject& window = d.CreateObject("About");
    GameObject& receiverObject = d.CreateObject("Menu");
    ReverseAnimation* ra;
    Receiver* receiver;
};

TEST_F(WindowAnimation, PingPongPlaysForwardThenBackwardAndTellsTheEndOfEach) {
    ra->PlayAnimation_PingPong("about_window");
    d.Run(0.25);
    ra->PlayAnimation_PingPong("about_window");  // while playing: ignored, no flip
    // The flag holds the direction of the next ping-pong. The first call turned it to false; had
    // the call made during play counted too, it would be true again.
    EXPECT_FALSE(ra->gotoForward());
    // 0.25 + 0.25 s is exactly the clip's length, so the forward play ends here.
    d.Run(0.25);
    EXPECT_EQ(receiver->notices, (std::vector<std::string>{"about_window|True"}));
    EXPECT_EQ(scale(), 1);

    ra->PlayAnimation_PingPong("about_window");
    EXPECT_EQ(scale(), 1) << "a backward play starts from the opened pose";
    d.Run(0.3);
    // After 0.3 of 0.5 s backward about 0.4 of the scale is left; the bound leaves room for frame
    // steps.
    EXPECT_LT(scale(), 0.6f);
    d.Run(0.2);
    EXPECT_EQ(receiver->notices,
              (std::vector<std::string>{"about_window|True", "about_window|False"}));
    EXPECT_EQ(scale(), 0);
}

TEST_F(WindowAnimation, ForwardOrBackwardLeavesThePingPongDirectionAndNoReceiverMeansNoNotice) {
    ra->PlayAnimation_ForwardOrBackward("about_window", true);
    d.Run(0.6);
    ra->PlayAnimation_ForwardOrBackward("about_window", true);
    d.Run(0.6);
    EXPECT_EQ(receiver->notices,
              (std::vector<std::string>{"about_window|True", "about_window|True"}));
    // Still true after two explicit plays, so the ping-pong that follows goes forward. Each wait
    // of 0.6 s outlasts the clip, so no play is ignored for overlapping.
    EXPECT_TRUE(ra->gotoForward());
    ra->PlayAnimation_PingPong("about_window");
    d.Run(0.6);
    EXPECT_EQ(receiver->notices.back(), "about_window|True");

    ra->ReceivedEvent = nullptr;
    ra->PlayAnimation_PingPong("about_window");
    d.Run(0.6);
    // Three notices prove both that the ping-pong above sent its own and that the play without a
    // receiver added none.
    EXPECT_EQ(receiver->notices.size(), 3u);
}

class Languages : public ::testing::Test {
  protected:
    // The position in texts is the language number: English first, then Arabic.
    Text& Element(GameObject& parent, const char* name, std::vector<std::string> texts) {
        GameObject& o = parent.CreateChild(name);
        Text& t = o.AddComponent<Text>();
        o.AddComponent<ChangeLanguage>().Languages = std::move(texts);
        return t;
    }
    void Scene(int32_t sceneDefault, bool withButton) {
        // The builder is stored and run by the load, so it copies the arguments. Each run points
        // title, hidden and manager at the new scene's objects.
        d.RegisterScene("S", [=, this](Device& dev) {
            GameObject& root = dev.CreateObject("Canvas");
            title = &Element(root, "Title", {"Hello", "مرحبا"});
            GameObject& panel = root.CreateChild("Panel");
            // Switched off before the label is added, so the label does not wake until a test
            // shows the panel.
            panel.SetActive(false);
            hidden = &Element(panel, "Label", {"Close", "إغلاق"});
            auto& m = dev.CreateObject("Languages").AddComponent<LanguagesManager>();
            m.LanguageID = sceneDefault;
            m.LanguegesIcons = {dev.resources().Texture("en"), dev.resources().Texture("ar")};
            if (withButton) m.LanguageButton = &root.AddComponent<RawImage>();
            manager = &m;
        });
        d.LoadSceneNow("S");
        d.Frame();
    }
    Device d;
    Text* title = nullptr;
    Text* hidden = nullptr;
    LanguagesManager* manager = nullptr;
};

TEST_F(Languages, TheFirstStartTakesTheScenesDefaultAndLaterStartsKeepTheStoredOne) {
    Scene(kArabic, true);
    EXPECT_EQ(d.settings().GetInt("language"), kArabic);
    EXPECT_EQ(d.settings().GetInt("first_start"), 1);
    EXPECT_EQ(title->text, "مرحبا");
    EXPECT_EQ(d.Find("Canvas")->GetComponent<RawImage>()->texture->name, "ar");

    // The scene now asks for English, but the settings left by the first load win.
    Scene(kEnglish, true);
    EXPECT_EQ(manager->LanguageID, kArabic);
    EXPECT_EQ(title->text, "مرحبا");
}

TEST_F(Languages, SwitchingChangesActiveTextsAtOnceAndHiddenOnesWhenShown) {
    Scene(kArabic, false);
    manager->ChangeAppLanguage(kEnglish);
    EXPECT_EQ(title->text, "Hello");
    EXPECT_EQ(hidden->text, "") << "hidden elements are not searched";
    d.Find("Canvas/Panel")->SetActive(true);
    EXPECT_EQ(hidden->text, "Close");
    EXPECT_EQ(d.settings().GetInt("language"), kEnglish);
}

TEST_F(Languages, AnElementWithoutAManagerShowsTheStoredLanguageAndShortListsFallBack) {
    d.settings().SetInt("language", kArabic);
    GameObject& o = d.CreateObject("Lonely");
    o.SetActive(false);  // fields are set before the element wakes, as in a scene
    Text& t = Element(o, "T", {"Yes", "نعم"});
    o.SetActive(true);
    EXPECT_EQ(t.text, "نعم");
    // 5 lies past the end of a list of two. Nothing pushes the change to the element here, so it
    // is switched off and on to read the setting again.
    d.settings().SetInt("language", 5);
    o.SetActive(false);
    o.SetActive(true);
    EXPECT_EQ(t.text, "Yes");
}

}  // namespace
}  // namespace qm
