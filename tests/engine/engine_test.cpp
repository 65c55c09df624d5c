/*
 * Drives engine devices inside the test process and checks what an outside caller can see: hook
 * order, frame scheduling, calls by name, copying, scenes, audio, text editing, layout and
 * logging. Two helper components do the observing: one writes its hooks and calls to a journal
 * that the test compares as a list, the other counts updates and reports a due time. A typical
 * test creates a Device, builds objects on it, steps simulated time with Frame or Run, then
 * compares state. The order of those steps matters, because starts, destruction and queued scene
 * loads wait for a frame.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

// Records its lifecycle and calls into a shared journal.
class Probe : public Component {
    QM_COMPONENT(Probe, Component)
  public:
    // Not owned. While it is null, calls are dropped silently, so hooks that run before a test
    // sets it leave no trace.
    std::vector<std::string>* journal = nullptr;
    std::string label;
    // Gives the copy test a handle that can point either inside or outside the copied tree.
    Ref<Probe> buddy;
    int value = 0;

    static void BindMethods(MethodTable& t) {
        t.Bind("Mark", &Probe::Mark);
        t.Bind("SetValue", &Probe::SetValue);
        // The same function is bound under a second name with different flags, which shows that
        // flags belong to the bound name and not to the function.
        t.Bind("Net", &Probe::Mark, kMethodRemote | kMethodHostOnly);
    }
    void Mark() { Log("Mark"); }
    void SetValue(int32_t v) {
        // Stored apart from the journal, so tests that set no journal can still see that the call
        // arrived and with which argument.
        value = v;
        Log("SetValue " + std::to_string(v));
    }

  protected:
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override {
        // Only the first update is logged. Tests may then run a hundred frames and still compare
        // the journal with a short exact list.
        if (updates++ == 0) Log("Update");
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

  private:
    void Log(const std::string& s) {
        // With no label set, entries begin with the bare colon, as in ":OnDestroy".
        if (journal) journal->push_back(label + ":" + s);
    }
    int updates = 0;
};

TEST(Lifecycle, HooksRunInEngineOrderAndStartWaitsForTheFrame) {
    Device d;
    std::vector<std::string> j;
    auto& o = d.CreateObject("o");
    auto& p = o.AddComponent<Probe>();  // awake at once outside a scene load
    p.journal = &j;
    p.label = "p";
    EXPECT_TRUE(j.empty()) << "journal set after Awake, so nothing yet";
    d.Frame();
    // Both switches fall between two frames and still log OnDisable and OnEnable, so the hooks run
    // inside SetActive. Start is not repeated on re-enabling.
    o.SetActive(false);
    o.SetActive(true);
    o.Destroy();
    EXPECT_NE(d.Find("o"), nullptr) << "destruction is deferred to the end of the frame";
    d.Frame();
    EXPECT_EQ(d.Find("o"), nullptr);
    EXPECT_EQ(j, (std::vector<std::string>{"p:Start", "p:Update", "p:OnDisable", "p:OnEnable",
                                           "p:OnDisable", "p:OnDestroy"}));
}

// Counts its updates; says when it next has work, as a countdown does.
class Ticker : public Component {
    QM_COMPONENT(Ticker, Component)
  public:
    static void BindMethods(MethodTable&) {}
    int updates = 0;
    // On the same clock as Device::TimeMicros. INT64_MAX means no update is due.
    int64_t dueMicros = 0;
    int64_t NextUpdateMicros() const override { return dueMicros; }

  protected:
    void Update() override { ++updates; }
};

TEST(FrameWork, UpdatesFollowTheCachedActiveFlagThroughParentsAndMoves) {
    Device d;
    auto& root = d.CreateObject("root");
    auto& mid = root.CreateChild("mid");
    auto& leaf = mid.CreateChild("leaf");
    auto& t = leaf.AddComponent<Ticker>();
    auto& other = d.CreateObject("other");
    // Switched off before anything is moved under it, so the later move alone must turn the
    // subtree inactive.
    other.SetActive(false);
    d.Frame();
    EXPECT_EQ(t.updates, 1);
    EXPECT_TRUE(leaf.activeInHierarchy());

    root.SetActive(false);
    d.Frame();
    EXPECT_FALSE(leaf.activeInHierarchy()) << "a parent's change reaches the cached flag below";
    EXPECT_EQ(t.updates, 1);
    root.SetActive(true);
    d.Frame();
    EXPECT_EQ(t.updates, 2);

    // The leaf sits one level below the moved object, so the new state has to travel down the
    // tree. The leaf's own switch is never touched in this test.
    mid.SetParent(&other);
    EXPECT_FALSE(leaf.activeInHierarchy()) << "moved under an inactive parent";
    d.Frame();
    EXPECT_EQ(t.updates, 2);
    mid.SetParent(&root);
    EXPECT_TRUE(leaf.activeInHierarchy());
    // The object stays active here, so only the component's own switch stops the update. The count
    // stays at 2 for this frame and reaches 3 in the next.
    t.SetEnabled(false);
    d.Frame();
    t.SetEnabled(true);
    d.Frame();
    EXPECT_EQ(t.updates, 3) << "off the list while disabled, back on when enabled";
}

TEST(FrameWork, NextWorkIsTheEarliestTimedCallOrDueUpdateAndNowWhileAnythingIsPending) {
    Device d;
    auto& o = d.CreateObject("o");
    auto& p = o.AddComponent<Probe>();
    EXPECT_EQ(d.NextWorkMicros(), d.TimeMicros()) << "a start is pending";
    d.Frame();
    EXPECT_EQ(d.NextWorkMicros(), d.TimeMicros())
        << "an update without a due time runs every frame";

    // Probe gives no due time and would pin the next work to the current time, hiding the values
    // checked below.
    p.gameObject().SetActive(false);
    auto& q = d.CreateObject("q");
    auto& t = q.AddComponent<Ticker>();
    t.dueMicros = INT64_MAX;
    // Uses up the pending start of the new component, which would otherwise count as work due now.
    d.Frame();
    EXPECT_EQ(d.NextWorkMicros(), INT64_MAX) << "nothing due: a sleeping device may sleep on";
    d.After(t, 2.0, [] {});
    EXPECT_EQ(d.NextWorkMicros(), d.TimeMicros() + 2000000);
    // The call two seconds away is still queued. The update due in 500000 microseconds is earlier,
    // so the minimum moves from 2000000 to 500000 ahead.
    t.dueMicros = d.TimeMicros() + 500000;
    EXPECT_EQ(d.NextWorkMicros(), d.TimeMicros() + 500000);
}

TEST(Lifecycle, SceneComponentsWakeAfterTheWholeSceneIsBuiltAndInactiveOnesWaitUntilShown) {
    Device d;
    std::vector<std::string> j;
    d.RegisterScene("S", [&](Device& dev) {
        auto& a = dev.CreateObject("a").AddComponent<Probe>();
        a.journal = &j;  // fields set after AddComponent are seen by Awake during a load
        a.label = "a";
        auto& hidden = dev.CreateObject("hidden");
        // Must come before the component is added, so that it is never active during the load and
        // its Awake is held back.
        hidden.SetActive(false);
        auto& b = hidden.AddComponent<Probe>();
        b.journal = &j;
        b.label = "b";
    });
    d.LoadSceneNow("S");
    d.Frame();
    EXPECT_EQ(j, (std::vector<std::string>{"a:Awake", "a:OnEnable", "a:Start", "a:Update"}));
    j.clear();
    // Find also returns inactive objects; the test depends on that to reach the hidden one.
    d.Find("hidden")->SetActive(true);
    d.Frame();
    EXPECT_EQ(j, (std::vector<std::string>{"b:Awake", "b:OnEnable", "b:Start", "b:Update"}));
}

TEST(TimedCalls, DueCallsOfOneFrameRunInTheOrderMadeAndWholeSecondsLandOnExactFrames) {
    Device d;
    std::vector<std::string> j;
    auto& p = d.CreateObject("o").AddComponent<Probe>();
    p.journal = &j;
    p.label = "p";
    d.Frame();
    j.clear();
    EXPECT_GT(d.SecondsToNextTimedCall(), 1e6) << "nothing is due";
    d.Invoke(p, "SetValue", 2.0, {int32_t{1}});
    d.Run(0.5);
    // The tolerance is slightly more than one frame of 1/60 s, about 0.0167.
    EXPECT_NEAR(d.SecondsToNextTimedCall(), 1.5, 0.02);
    // Made later, due earlier within the same frame: still runs second.
    d.Invoke(p, "SetValue", 1.4999, {int32_t{2}});
    // One frame has passed before the first call is made, so it is due at 1/60 + 2.0 = 2.0167 s.
    // The second is made at about 0.5167 s and due at 2.0166 s. This run stops one frame short, at
    // about 2.0 s, and the next frame reaches both.
    d.Run(1.5 - 1.0 / 60);
    EXPECT_EQ(p.value, 0);
    d.Frame();
    EXPECT_EQ(j, (std::vector<std::string>{"p:SetValue 1", "p:SetValue 2"}));
    EXPECT_NEAR(d.Time(), 2.0 + 1.0 / 60, 0.001);
}

TEST(TimedCalls, CallsAndWaitsOfADestroyedObjectAreSkippedAndCancelRemovesByName) {
    Device d;
    std::vector<std::string> j;
    auto& o = d.CreateObject("o");
    auto& p = o.AddComponent<Probe>();
    p.journal = &j;
    bool waited = false;
    p.Invoke("Mark", 1);
    p.After(1, [&] { waited = true; });
    o.Destroy();
    // Runs past the one-second due time. The object is destroyed at the end of the first frame,
    // long before either call would fire.
    d.Run(2);
    EXPECT_FALSE(waited);
    // The last entry must not be a Mark, which would mean the call outlived its object.
    EXPECT_TRUE(j.empty() || j.back() == ":OnDestroy");

    auto& q = d.CreateObject("q").AddComponent<Probe>();
    q.Invoke("Mark", 1);
    // No argument is given for an operation that takes one. That does not matter, since no frame
    // follows and only the pending name is checked.
    q.Invoke("SetValue", 1);
    EXPECT_TRUE(q.IsInvoking("Mark"));
    q.CancelInvoke("Mark");
    EXPECT_FALSE(q.IsInvoking("Mark"));
    EXPECT_TRUE(q.IsInvoking("SetValue"));
}

TEST(CallsByName, MessagesReachEveryComponentThatHasTheOperationAndArgumentsAreChecked) {
    Device d;
    auto& o = d.CreateObject("o");
    auto& a = o.AddComponent<Probe>();
    auto& b = o.AddComponent<Probe>();
    o.AddComponent<Text>();  // has no such operation: skipped
    // Delivered before SendMessage returns: the values are read without stepping a frame.
    d.SendMessage(o, "SetValue", {int32_t{7}});
    EXPECT_EQ(a.value, 7);
    EXPECT_EQ(b.value, 7);
    // An unknown name is tolerated in a message, whereas Invoke below ends the process for one.
    d.SendMessage(o, "NoSuchOperation");

    const Method* m = a.Methods().Find("SetValue");
    ASSERT_NE(m, nullptr);
    // A string is not converted to the integer parameter, and a missing argument is not defaulted.
    // Both come back as a failed result instead of a crash.
    EXPECT_FALSE(CallMethod(a, *m, {std::string("7")}).ok());
    EXPECT_FALSE(CallMethod(a, *m, {}).ok());
    EXPECT_EQ(a.Methods().Find("Net")->flags, kMethodRemote | kMethodHostOnly);
    EXPECT_EQ(a.Methods().Find("Mark")->flags, kMethodNone);
    // The name is checked when the call is made, not when it falls due. The death test runs the
    // statement in a child process, so this one carries on.
    EXPECT_DEATH(d.Invoke(a, "Missing", 1), "no operation Missing");
}

TEST(Instantiate, DeepCopiesFieldsAndPointsInnerHandlesAtTheCopy) {
    Device d;
    // Built directly instead of through CreateObject, then handed over with std::move below. The
    // references taken meanwhile stay valid because moving a unique_ptr does not move the object
    // it points to.
    auto tmpl = std::make_unique<GameObject>(d, "Row");
    tmpl->tag = "row";
    auto& child = tmpl->CreateChild("Label");
    child.AddComponent<Text>().text = "hello";
    auto& inner = child.AddComponent<Probe>();
    auto& outer = tmpl->AddComponent<Probe>();
    outer.buddy = &inner;
    outer.value = 5;
    auto& external = d.CreateObject("external").AddComponent<Probe>();
    inner.buddy = &external;
    auto& btn = tmpl->AddComponent<Button>();
    // The call target is a handle too. Clicking the copied button must set the copied inner
    // component to 9 and leave the template's at 0.
    btn.onClick.AddCall(inner, "SetValue", {int32_t{9}});
    GameObject& t = d.resources().AddTemplate(std::move(tmpl));

    auto& parent = d.CreateObject("list");
    GameObject& copy = d.Instantiate(t, &parent);
    auto* copyOuter = copy.GetComponent<Probe>();
    auto* copyInner = copy.Find("Label")->GetComponent<Probe>();
    EXPECT_EQ(copy.tag, "row");
    EXPECT_EQ(copyOuter->value, 5);
    EXPECT_EQ(copy.Find("Label")->GetComponent<Text>()->text, "hello");
    EXPECT_EQ(copyOuter->buddy.get(), copyInner) << "handle inside the copy follows the copy";
    EXPECT_EQ(copyInner->buddy.get(), &external) << "handle outside the copy stays";
    EXPECT_EQ(outer.buddy.get(), &inner) << "the template is untouched";
    copy.GetComponent<Button>()->Click();
    EXPECT_EQ(copyInner->value, 9);
    EXPECT_EQ(inner.value, 0);
    EXPECT_EQ(d.Find("list/Row"), &copy);
}

TEST(Devices, TwoDevicesInOneProcessShareNoStaticsSettingsOrDataFolder) {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Removing the folder first clears leftovers from a process that had the same id.
    auto base =
        std::filesystem::temp_directory_path() / ("qm-engine-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    {
        // The inner scope ends both devices before the folder is opened again below, so the name
        // read there has to come from stored data and not from a live device.
        Device a({.dataDir = (base / "a").string()});
        Device b({.dataDir = (base / "b").string()});
        auto& pa = a.CreateObject("x").AddComponent<Probe>();
        auto& pb = b.CreateObject("x").AddComponent<Probe>();
        SetInstance(a, &pa);
        SetInstance(b, &pb);
        EXPECT_EQ(InstanceOf<Probe>(a), &pa);
        EXPECT_EQ(InstanceOf<Probe>(b), &pb);
        // The type itself is the key: each device holds its own instance, so writing 4 in one
        // leaves the other at its initial 0.
        struct Shared {
            int level = 0;
        };
        a.Statics<Shared>().level = 4;
        EXPECT_EQ(b.Statics<Shared>().level, 0);
        a.settings().SetString("player_name", "Lina");
        EXPECT_EQ(b.settings().GetString("player_name"), "");
        EXPECT_NE(a.dataDir(), b.dataDir());
    }
    Device again({.dataDir = (base / "a").string()});
    EXPECT_EQ(again.settings().GetString("player_name"), "Lina");
    EXPECT_EQ(again.settings().GetInt("player_name"), 0) << "wrong kind reads as the default";
    EXPECT_EQ(again.settings().GetInt("absent"), 0);
    std::filesystem::remove_all(base);
}

TEST(Devices, DataFolderRuleOptionThenEnvironment) {
    EXPECT_EQ(ResolveDataDir("/x"), "/x");
    ::setenv("QUILLMARK_DATA_DIR", "/from-env", 1);
    // This variable is used as the whole path, while XDG_DATA_HOME gets a subfolder appended. It
    // is unset before the next check so that the fallback is reached.
    EXPECT_EQ(ResolveDataDir(""), "/from-env");
    ::unsetenv("QUILLMARK_DATA_DIR");
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(ResolveDataDir(""), "/xdg/Quillmark");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrameAndKeepsPersistentObjects) {
    Device d;
    d.RegisterScene("A", [](Device& dev) { dev.CreateObject("a"); });
    d.RegisterScene("B", [](Device& dev) { dev.CreateObject("b"); });
    d.LoadSceneNow("A");
    d.CreateObject("keeper").DontDestroyOnLoad();
    // Only queues the change; the old scene can still be found until the frame below has run.
    d.LoadScene("B");
    EXPECT_NE(d.Find("a"), nullptr);
    d.Frame();
    EXPECT_EQ(d.Find("a"), nullptr);
    EXPECT_NE(d.Find("b"), nullptr);
    EXPECT_NE(d.Find("keeper"), nullptr);
    EXPECT_EQ(d.activeScene(), "B");
}

TEST(Audio, AVoicePlaysUntilItsClipRunsOutAndTheGlobalPauseHoldsIt) {
    Device d;
    auto clip = std::make_shared<AudioClip>(AudioClip{"beep", 0.5});
    d.resources().AddClip(clip);
    auto& src = d.CreateObject("s").AddComponent<AudioSource>();
    src.clip = clip;
    src.Play();
    d.Run(0.25);
    EXPECT_TRUE(src.isPlaying());
    d.audio().SetPaused(true);
    d.Run(1);
    EXPECT_TRUE(src.isPlaying()) << "paused voices do not advance";
    d.audio().SetPaused(false);
    // The clip lasts 0.5 s and 0.25 s had played before the pause. Another 0.3 s makes 0.55 s,
    // past the end by more than a frame.
    d.Run(0.3);
    EXPECT_FALSE(src.isPlaying());
    // The history keeps a voice after it has finished, and pausing and resuming adds no second
    // entry.
    ASSERT_EQ(d.audio().history().size(), 1u);
    EXPECT_EQ(d.audio().history()[0].clip, "beep");
}

TEST(Audio, TheMasterVolumeScalesWhatEveryVoiceIsHeardAtAndStaysInRange) {
    struct Case {
        float master, voice, heardMaster, heard;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Master and voice are each limited to 0..1 before multiplying: 0.5 with a voice of 2 is heard
    // at 0.5, not 1. NaN counts as silence; it needs its own case because comparisons with NaN are
    // false and a plain clamp can let it through.
    const Case cases[] = {
        {1, 0.5f, 1, 0.5f},    {0.5f, 0.5f, 0.5f, 0.25f}, {0, 1, 0, 0},
        {1.5f, 0.8f, 1, 0.8f}, {-0.2f, 1, 0, 0},          {nan, 1, 0, 0},
        {0.5f, 2, 0.5f, 0.5f}, {0.5f, nan, 0.5f, 0},
    };
    for (const auto& c : cases) {
        AudioOutput out;
        out.SetMasterVolume(c.master);
        EXPECT_FLOAT_EQ(out.masterVolume(), c.heardMaster) << c.master;
        EXPECT_FLOAT_EQ(out.HeardVolume(c.voice), c.heard) << c.master << " x " << c.voice;
    }
}

TEST(Interface, InputFieldEditsTheLogicalTextAtTheCaretInCodePoints) {
    // Ops: '<' '>' one code point back/forward, 'H' home, 'E' end, 'B' backspace, 'D' delete,
    // '+' inserts `insert`.
    struct Case {
        std::string start;
        // Counted in code points; 0 means no limit.
        int limit;
        std::string ops, insert, text;
        size_t caret;
    };
    const std::string salam = "سلام";  // four two-byte code points
    // In "abcd" with limit 6, two steps back put the caret at 2; there is room for two code
    // points, so only XY goes in and the caret ends at 4. The emoji literals are split before "b"
    // because a hex escape would otherwise take that letter as another digit.
    const std::vector<Case> cases = {
        {"Paris", 0, "", "", "Paris", 5},
        {"Paris", 0, "<<B", "", "Pais", 2},
        {"Paris", 0, "HD", "", "aris", 0},
        {"Paris", 0, "HB<", "", "Paris", 0},
        {"Paris", 0, "ED>", "", "Paris", 5},
        {"Paris", 0, "H>+", "X", "PXaris", 2},
        {"Paris", 0, "H>>>>>>>>", "", "Paris", 5},
        {salam, 0, "<B", "", "سلم", 2},
        {salam, 0, "HD", "", "لام", 0},
        {salam, 0, "<<+", "ي", "سليام", 3},
        {salam, 0, "H+", "و", "وسلام", 1},
        {"سؤال 3 about Paris", 0, "HDDDDD", "", "3 about Paris", 0},
        {"سؤال 3 about Paris", 0, "H>>>>+", " رقم", "سؤال رقم 3 about Paris", 8},
        {"سؤال 3 about Paris", 0, "EBBBBBB", "", "سؤال 3 about", 12},
        // The limit lets in what fits, at the caret, and leaves the rest of the text alone.
        {"abcd", 6, "<<+", "XYZ", "abXYcd", 4},
        {"abcd", 4, "H+", "X", "abcd", 0},
        {salam, 5, "H+", "ءء", "ءسلام", 1},
        {"", 0, "+",
         "a\xF0\x9F\x98\x80"
         "b",
         "a\xF0\x9F\x98\x80"
         "b",
         3},
        {"a\xF0\x9F\x98\x80"
         "b",
         0, "<B", "", "ab", 1},
    };
    for (const Case& c : cases) {
        Device d;
        auto& f = d.CreateObject("Field").AddComponent<InputField>();
        f.characterLimit = c.limit;
        // Leaves the caret at the end, which is where the operations start unless they begin with
        // H. For example, "<B" on four code points moves to 3, removes the third and ends at 2.
        f.SetText(c.start);
        for (char op : c.ops) switch (op) {
                case '<':
                    // Movement stops at both ends: eight steps forward from the start of "Paris"
                    // end at 5.
                    f.MoveCaret(-1);
                    break;
                case '>':
                    f.MoveCaret(1);
                    break;
                case 'H':
                    f.SetCaret(0);
                    break;
                case 'E':
                    f.SetCaret(f.length());
                    break;
                case 'B':
                    // Does nothing at the start of the text, just as Delete does nothing at the
                    // end.
                    f.Backspace();
                    break;
                case 'D':
                    f.Delete();
                    break;
                case '+':
                    f.Insert(c.insert);
                    break;
            }
        EXPECT_EQ(f.text(), c.text) << c.start << " " << c.ops;
        EXPECT_EQ(f.caret(), c.caret) << c.start << " " << c.ops;
    }
}

TEST(Interface, RectArithmeticSliderClampAndAnimationEnd) {
    Device d;
    auto& panel = d.CreateObject("panel").AddComponent<RectTransform>();
    panel.Stretch();
    auto& row = panel.gameObject().CreateChild("row").AddComponent<RectTransform>();
    // Both anchors lie on the parent's top edge and span its width, so a sizeDelta of 0 across
    // means the full 1280. The pivot is the row's top, 70 below the edge: 800 - 70 = 730, less the
    // height of 60, gives a bottom of 670. Y grows upwards.
    row.anchorMin = {0, 1};
    row.anchorMax = {1, 1};
    row.pivot = {0.5f, 1};
    row.sizeDelta = {0, 60};
    row.anchoredPosition = {0, -70};
    EXPECT_EQ(row.WorldRect(), (Rect{0, 800 - 70 - 60, 1280, 60}));

    auto& s = d.CreateObject("slider").AddComponent<Slider>();
    s.SetMaxValue(10);
    s.SetValue(12);
    EXPECT_EQ(s.value(), 10);
    // Lowering the maximum pulls the stored value down at once, from 10 to 3, without another
    // SetValue.
    s.SetMaxValue(3);
    EXPECT_EQ(s.value(), 3);

    auto& obj = d.CreateObject("anim");
    obj.AddComponent<RectTransform>();
    auto& anim = obj.AddComponent<Animation>();
    anim.AddClip(
        {"pop", 0.5f, false, {{AnimationTrack::Property::Scale, {{0, 0}, {0.5f, 1}}}}, {}});
    anim.Play("pop");
    d.Run(0.25);
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_NEAR(obj.GetComponent<RectTransform>()->localScale.x, 0.5f, 0.05f);
    // The total of 0.55 s passes the clip's 0.5 s end. The scale must then equal the last key
    // exactly, not the value from the last frame before the end.
    d.Run(0.3);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_EQ(obj.GetComponent<RectTransform>()->localScale.x, 1);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(Log, KeepsTheNewestLinesAndTheSinkSeesEveryOne) {
    Log log;
    size_t sunk = 0;
    log.sink = [&](const Log::Line&) { ++sunk; };
    const size_t total = Log::kMaxLines + 2500;
    for (size_t i = 0; i < total; ++i) log.Info("line " + std::to_string(i));
    auto lines = log.lines();
    // Asserted, not merely expected, because front and back on an empty vector are undefined.
    ASSERT_EQ(lines.size(), Log::kMaxLines);
    EXPECT_EQ(lines.front().text, "line 2500");
    EXPECT_EQ(lines.back().text, "line " + std::to_string(total - 1));
    EXPECT_EQ(sunk, total);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(Overlay, StaysAboveEveryLoadedSceneAndTakesTheWholeScreenWhileScenesLeaveRoom) {
    Device d;
    d.screenSize = {1000, 600};
    d.RegisterScene("A", [](Device& dev) {
        dev.CreateObject("Canvas").AddComponent<RectTransform>().Stretch();
    });
    d.LoadSceneNow("A");
    GameObject& overlay = d.CreateObject("Ads");
    overlay.DontDestroyOnLoad();
    overlay.KeepOnTop();
    overlay.AddComponent<RectTransform>().Stretch();
    // Set between the two loads, so the rebuilt canvas must respect it: it starts at y 50 and is
    // 600 - 50 = 550 high. The overlay still gets all 600.
    d.reservedBottom = 50;
    d.LoadSceneNow("A");
    // The first canvas is gone, leaving the overlay and the new canvas.
    ASSERT_EQ(d.roots().size(), 2u);
    EXPECT_EQ(d.roots().back().get(), &overlay) << "drawn last, above the new scene";
    GameObject* canvas = d.Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetComponent<RectTransform>()->WorldRect(), (Rect{0, 50, 1000, 550}));
    EXPECT_EQ(overlay.GetComponent<RectTransform>()->WorldRect(), (Rect{0, 0, 1000, 600}));
    // An object created outside a scene load also goes below the overlay, so the order is kept on
    // every path tried here.
    d.CreateObject("Later");
    EXPECT_EQ(d.roots().back().get(), &overlay);
}

}  // namespace
}  // namespace qm
