/*
 * Plays a text script against a Device line by line and stops at the first failure with a status.
 * RunScript reads the lines and hands them to ScriptRun::Play, which chooses by the first word;
 * commands such as click and expect go through OnObject, which finds their object by path. Device
 * time moves in two ways: Frames steps at once without sleeping, while RealTime follows the wall
 * clock for wait-until and wait-log. ReadProperty turns component state into text, and both expect
 * and wait-until judge that text through Expectation.
 */
#include "platform/script.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/pacer.h"

namespace qm {

// Expectations compare this text character by character, so a script must write the decimals in
// full: half-transparent white is "1.000,1.000,1.000,0.500", not "1,1,1,0.5".
std::string FormatColor(const Color& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f,%.3f", c.r, c.g, c.b, c.a);
    return buf;
}

// Each channel is rounded to the nearest byte, so 0.5 gives 127.5, then 128, then "80". The digits
// are upper case, and the comparison in Expectation is exact, so "#ffffffff" does not match white.
static std::string Hex(const Color& c) {
    auto b = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", b(c.r), b(c.g), b(c.b), b(c.a));
    return buf;
}

// %g keeps six significant digits and drops trailing zeros: 3 reads "3" and 0.25 reads "0.25", so
// a script writes the short form.
static std::string FormatNumber(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// When several components could answer, the order of the tests decides. On false, value is left as
// it was.
bool ReadProperty(GameObject& o, const std::string& property, std::string& value) {
    // Reads the state in the hierarchy: an object that is active itself but sits under an inactive
    // parent reads "false".
    if (property == "active") {
        value = o.activeInHierarchy() ? "true" : "false";
        return true;
    }
    // The object's own text wins, then an input field's content, then a Text below it. The last
    // step lets a button read as its label, which ButtonsLabelled relies on.
    if (property == "text") {
        if (auto* t = o.GetComponent<Text>()) return value = t->text, true;
        if (auto* f = o.GetComponent<InputField>()) return value = f->text(), true;
        if (auto* t = o.GetComponentInChildren<Text>()) return value = t->text, true;
        return false;
    }
    if (property == "interactable") {
        if (auto* b = o.GetComponent<Button>())
            return value = b->interactable ? "true" : "false", true;
        if (auto* f = o.GetComponent<InputField>())
            return value = f->interactable ? "true" : "false", true;
        if (auto* s = o.GetComponent<Slider>())
            return value = s->interactable ? "true" : "false", true;
        return false;
    }
    // Expectation walks RawImage, Image, Text in this same order for the "#" form; keep the two in
    // step, or the two notations would describe different components.
    if (property == "color") {
        if (auto* r = o.GetComponent<RawImage>()) return value = FormatColor(r->color), true;
        if (auto* i = o.GetComponent<Image>()) return value = FormatColor(i->color), true;
        if (auto* t = o.GetComponent<Text>()) return value = FormatColor(t->color), true;
        return false;
    }
    if (property == "value") {
        if (auto* s = o.GetComponent<Slider>()) return value = FormatNumber(s->value()), true;
        if (auto* s = o.GetComponent<Scrollbar>()) return value = FormatNumber(s->value()), true;
        return false;
    }
    return false;
}

static void Dump(GameObject& o, std::ostream& out) {
    // An inactive object hides its whole subtree. Only its own flag is tested, so dumping a path
    // below an inactive parent still prints that object.
    if (!o.activeSelf()) return;
    out << o.Path() << " [";
    bool first = true;
    for (auto& c : o.components()) {
        out << (first ? "" : ",") << c->Kind();
        first = false;
    }
    out << "]";
    if (auto* t = o.GetComponent<Text>()) out << " \"" << t->text << "\"";
    if (auto* f = o.GetComponent<InputField>()) out << " \"" << f->text() << "\"";
    out << "\n";
    for (auto& ch : o.children()) Dump(*ch, out);
}

namespace {

// Takes what the earlier >> reads left on the line. Leading blanks go, but inner and trailing ones
// stay and count in comparisons; with nothing left the result is "".
std::string RestOf(std::istringstream& words) {
    std::string rest;
    std::getline(words, rest);
    size_t start = rest.find_first_not_of(" \t");
    return start == std::string::npos ? "" : rest.substr(start);
}

// "A B C 5" as {"A B C", "5"}; a single word is all last word.
std::pair<std::string, std::string> SplitLastWord(const std::string& rest) {
    size_t space = rest.find_last_of(" \t");
    if (space == std::string::npos) return {"", rest};
    // For "A B C 5" the last blank is at index 5 and the last non-blank before it at 4, so the
    // first part is the five characters "A B C". Several blanks before the last word are dropped
    // together. A trailing blank makes the last word empty, which ParseSeconds then refuses.
    return {rest.substr(0, rest.find_last_not_of(" \t", space) + 1), rest.substr(space + 1)};
}

// The shown buttons below o (o included) whose label reads `label`.
void ButtonsLabelled(GameObject& o, const std::string& label, std::vector<GameObject*>& out) {
    // Nothing below an inactive object can be shown, so the search stops here.
    if (!o.activeInHierarchy()) return;
    std::string text;
    // The whole label must match, not a part of it. Whether the button is interactable is left to
    // Press, which can then say why it refuses.
    if (o.GetComponent<Button>() && ReadProperty(o, "text", text) && text == label)
        out.push_back(&o);
    for (auto& ch : o.children()) ButtonsLabelled(*ch, label, out);
}

// A press at the button's centre, as a pointer would make it; "" or why it cannot be pressed.
std::string Press(Device& d, GameObject& o) {
    auto* button = o.GetComponent<Button>();
    auto* rt = o.GetComponent<RectTransform>();
    if (!button) return o.Path() + " is not a button";
    if (!o.activeInHierarchy()) return o.Path() + " is not shown";
    if (!button->interactable) return o.Path() + " is not interactable";
    // Whatever lies on top of the button takes the press.
    Rect r = rt ? rt->WorldRect() : Rect{};
    // Hit-tests the middle of the rectangle: x 100 with width 40 probes 120. If another button or
    // none answers there, the press is refused, and the raycast serves just to name what lies on
    // top.
    Button* hit = ButtonAt(d, {r.x + r.w / 2, r.y + r.h / 2});
    if (hit != button) {
        GameObject* top = Raycast(d, {r.x + r.w / 2, r.y + r.h / 2});
        return o.Path() + " is covered by " + (top ? top->Path() : "nothing");
    }
    button->Click();
    return "";
}

// Differs means the script's claim does not hold (or not yet, while waiting); NoProperty is a
// mistake in the script and ends even a wait at once.
enum class Check { Holds, Differs, NoProperty };

// Whether o's property reads `expected`; `actual` gets what it reads. Colours also compare as
// "#RRGGBBAA".
Check Expectation(GameObject& o, const std::string& property, const std::string& expected,
                  std::string& actual) {
    if (!ReadProperty(o, property, actual)) return Check::NoProperty;
    bool same = actual == expected;
    // The hex form is tried only when the expected value starts with '#'. `actual` keeps the
    // decimal form, so a failure message shows that one.
    if (!same && property == "color" && !expected.empty() && expected[0] == '#') {
        if (auto* ri = o.GetComponent<RawImage>())
            same = Hex(ri->color) == expected;
        else if (auto* im = o.GetComponent<Image>())
            same = Hex(im->color) == expected;
        else if (auto* t = o.GetComponent<Text>())
            same = Hex(t->color) == expected;
    }
    return same ? Check::Holds : Check::Differs;
}

bool ParseSeconds(const std::string& s, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(s.c_str(), &end);
    // The whole word must be a number: "1.5s" stops at 's' and fails. The empty check is needed
    // because strtod would leave end on the terminator and yield 0. Infinity, NaN and negatives
    // are refused too; 0 is allowed.
    return !s.empty() && !*end && std::isfinite(seconds) && seconds >= 0;
}

}  // namespace

namespace {

// One run of a script: the device it plays, where its output goes, and the line it is on.
class ScriptRun {
  public:
    ScriptRun(Device& d, std::ostream& out, std::ostream& err, ScriptHost* host, double speed)
        : d_(d), out_(out), err_(err), host_(host), speed_(speed) {}

    // Plays the next line; kScriptOk to go on, else the script's status.
    int Play(std::string line);

  private:
    using Condition = std::function<std::optional<std::string>()>;

    int Fail(int status, const std::string& why);
    void Frames(double seconds);
    std::optional<std::string> RealTime(double limit, const Condition& holds);
    int Wait(std::istringstream& words);
    int WaitUntil(std::istringstream& words);
    int WaitLog(std::istringstream& words);
    int PressKey(std::istringstream& words);
    int OnObject(const std::string& cmd, std::istringstream& words);
    int ClickText(GameObject& o, const std::string& path, std::istringstream& words);
    int Slide(GameObject& o, const std::string& path, std::istringstream& words);
    int Type(GameObject& o, const std::string& path, std::istringstream& words);
    int Expect(GameObject& o, const std::string& path, std::istringstream& words);
    int Screenshot(std::istringstream& words);

    Device& d_;
    std::ostream& out_;
    std::ostream& err_;
    // May be null, as in a run without a window; each use checks it.
    ScriptHost* host_;
    // Affects RealTime alone: wait and the short steps after a command do not depend on it.
    double speed_;
    // Counts blank and comment lines too, so it matches the line number an editor shows.
    int number_ = 0;
};

// Hands the status back so that a caller can report and return in one statement.
int ScriptRun::Fail(int status, const std::string& why) {
    err_ << "line " << number_ << ": " << why << "\n";
    return status;
}

// Runs a fixed number of device frames as fast as they go, so the count does not depend on the
// machine's speed. The span is rounded to the nearest whole frame; less than half a frame runs
// none.
void ScriptRun::Frames(double seconds) {
    int64_t n = std::llround(seconds * 1e6 / static_cast<double>(Device::kFrameMicros));
    for (int64_t i = 0; i < n; ++i) {
        d_.Frame();
        if (host_) host_->AfterFrame();
    }
}

// Frames paced by the wall clock until `holds` gives a result ("" when it held, else an error)
// or `limit` seconds of real time pass (nullopt).
std::optional<std::string> ScriptRun::RealTime(double limit, const Condition& holds) {
    // Real seconds, not scaled by speed_: a faster device clock fits more device time into the
    // same limit.
    const double deadline = FramePacer::WallSeconds() + limit;
    FramePacer pacer(FramePacer::WallSeconds(), speed_, FramePacer::Framing::Fixed);
    // Tested before any frame, so a condition that already holds passes at once, even with a limit
    // of 0.
    std::optional<std::string> result = holds();
    while (!result) {
        const double now = FramePacer::WallSeconds();
        if (now >= deadline) break;
        FramePacer::Steps due = pacer.Due(now);
        // The condition is tested after each frame, not after the batch, so one that holds only
        // briefly is still seen, and the remaining due frames are not run.
        for (int i = 0; i < due.count && !result; ++i) {
            d_.Frame(due.micros);
            result = holds();
        }
        // One picture for each step of the wall clock, however many frames it took.
        if (due.count > 0 && host_) host_->AfterFrame();
        // Sleeps until the pacer's next step but not past the deadline: with 16 ms to the next
        // step and 5 ms left, it sleeps 5. The max keeps the time left from going negative.
        if (!result)
            std::this_thread::sleep_for(std::chrono::duration<double>(
                std::min(pacer.WaitSeconds(FramePacer::WallSeconds(), true),
                         std::max(0.0, deadline - FramePacer::WallSeconds()))));
    }
    return result;
}

int ScriptRun::Play(std::string line) {
    ++number_;
    // getline leaves the '\r' of a CRLF file in place; kept, it would become part of the last
    // argument and spoil comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#') return kScriptOk;

    if (cmd == "load") {
        std::string scene;
        words >> scene;
        d_.LoadScene(scene);
        // Lets the device run briefly so that the next line meets the scene after the load has
        // been processed. The other acting commands step the same way.
        Frames(1.0 / 60);
        return kScriptOk;
    }
    if (cmd == "wait") return Wait(words);
    if (cmd == "wait-until") return WaitUntil(words);
    if (cmd == "wait-log") return WaitLog(words);
    if (cmd == "key") return PressKey(words);
    if (cmd == "click" || cmd == "click-text" || cmd == "type" || cmd == "expect" ||
        cmd == "dump" || cmd == "slide")
        return OnObject(cmd, words);
    if (cmd == "screenshot") return Screenshot(words);
    return Fail(kScriptError, "unknown command \"" + cmd + "\"");
}

int ScriptRun::Wait(std::istringstream& words) {
    std::string s;
    words >> s;
    double seconds = 0;
    if (!ParseSeconds(s, seconds))
        return Fail(kScriptError, "wait needs seconds, got \"" + s + "\"");
    Frames(seconds);
    return kScriptOk;
}

int ScriptRun::WaitUntil(std::istringstream& words) {
    std::string path, property;
    words >> path >> property;
    // VALUE may hold spaces: the seconds are the last word.
    auto [expected, s] = SplitLastWord(RestOf(words));
    double limit = 0;
    // An empty VALUE is allowed: "wait-until Box text 5" waits up to 5 seconds for the text to be
    // empty. With "wait-until Box text Round 2 10", the value is "Round 2" and the limit 10.
    if (property.empty() || !ParseSeconds(s, limit))
        return Fail(kScriptError, "wait-until needs PATH PROPERTY VALUE SECONDS");
    // The object may not exist yet (a scene still loading): that is not yet, not an error.
    std::string actual = "(no object)";
    // Three outcomes for RealTime: nullopt keeps waiting, "" means it held, other text is an error
    // that ends the wait. `actual` is refreshed at each test, so a timeout reports the last state
    // seen.
    auto holds = [&]() -> std::optional<std::string> {
        GameObject* o = d_.Find(path);
        if (!o) return actual = "(no object)", std::nullopt;
        Check c = Expectation(*o, property, expected, actual);
        if (c == Check::NoProperty) return path + " has no property \"" + property + "\"";
        if (c == Check::Holds) return std::string();
        return std::nullopt;
    };
    std::optional<std::string> result = RealTime(limit, holds);
    // Running out of time is a failed expectation, while a missing property is a script error; the
    // two exit with different statuses.
    if (!result)
        return Fail(kScriptExpectFailed, "after " + s + " s: expected " + path + " " + property +
                                             " \"" + expected + "\", found \"" + actual + "\"");
    if (!result->empty()) return Fail(kScriptError, *result);
    return kScriptOk;
}

int ScriptRun::WaitLog(std::istringstream& words) {
    // TEXT may hold spaces: the seconds are the last word.
    auto [expected, sec] = SplitLastWord(RestOf(words));
    double limit = 0;
    // Unlike wait-until, an empty TEXT is refused, so "wait-log 5" is an error.
    if (expected.empty() || !ParseSeconds(sec, limit))
        return Fail(kScriptError, "wait-log needs TEXT SECONDS");
    // Looks at the log as it stands, so a matching line written before this command also satisfies
    // it.
    auto logged = [&]() -> std::optional<std::string> {
        if (d_.log().Contains(expected)) return std::string();
        return std::nullopt;
    };
    // The condition never yields an error text, so having a result at all means success.
    if (!RealTime(limit, logged))
        return Fail(kScriptExpectFailed, "after " + sec + " s: no log line \"" + expected + "\"");
    return kScriptOk;
}

int ScriptRun::PressKey(std::istringstream& words) {
    std::string k;
    words >> k;
    // Digits and letters are two names for the same four answers: "2" and "b" both press Answer2.
    // Names match exactly, in lower case.
    static const std::pair<const char*, Key> kKeys[] = {
        {"escape", Key::Escape}, {"enter", Key::Enter}, {"undo", Key::Undo}, {"1", Key::Answer1},
        {"2", Key::Answer2},     {"3", Key::Answer3},   {"4", Key::Answer4}, {"a", Key::Answer1},
        {"b", Key::Answer2},     {"c", Key::Answer3},   {"d", Key::Answer4}};
    auto found = std::find_if(std::begin(kKeys), std::end(kKeys),
                              [&](const auto& e) { return k == e.first; });
    if (found == std::end(kKeys))
        return Fail(kScriptError,
                    "unknown key \"" + k + "\" (known: escape, enter, undo, 1-4, a-d)");
    // The key goes in before the frames run, so that they can act on it.
    d_.input().Press(found->second);
    Frames(1.0 / 60);
    return kScriptOk;
}

int ScriptRun::OnObject(const std::string& cmd, std::istringstream& words) {
    std::string path;
    words >> path;
    // Must come before the lookup: a bare dump has no path to find and prints every root instead.
    if (cmd == "dump" && path.empty()) {
        for (auto& r : d_.roots()) Dump(*r, out_);
        out_.flush();
        return kScriptOk;
    }
    GameObject* o = d_.Find(path);
    if (!o) return Fail(kScriptError, "no object at \"" + path + "\"");
    if (cmd == "dump") {
        Dump(*o, out_);
        out_.flush();  // another process may be watching for it
        return kScriptOk;
    }
    if (cmd == "click") {
        // A refused press is a script error, not a failed expectation.
        if (std::string why = Press(d_, *o); !why.empty()) return Fail(kScriptError, why);
        Frames(1.0 / 60);
        return kScriptOk;
    }
    if (cmd == "click-text") return ClickText(*o, path, words);
    if (cmd == "slide") return Slide(*o, path, words);
    if (cmd == "type") return Type(*o, path, words);
    return Expect(*o, path, words);
}

int ScriptRun::ClickText(GameObject& o, const std::string& path, std::istringstream& words) {
    // The answers are shuffled: a script picks an answer by what it says.
    std::string label = RestOf(words);
    std::vector<GameObject*> found;
    ButtonsLabelled(o, label, found);
    // Zero matches and several are both errors, so a click never lands on an arbitrary one of two
    // equal labels; the count in the message tells the cases apart.
    if (found.size() != 1)
        return Fail(kScriptError, std::to_string(found.size()) + " shown buttons under " + path +
                                      " read \"" + label + "\"");
    if (std::string why = Press(d_, *found[0]); !why.empty()) return Fail(kScriptError, why);
    Frames(1.0 / 60);
    return kScriptOk;
}

int ScriptRun::Slide(GameObject& o, const std::string& path, std::istringstream& words) {
    auto* slider = o.GetComponent<Slider>();
    float value = 0;
    // The value is read only if there is a slider; either failure leaves the object untouched.
    if (!slider || !(words >> value))
        return Fail(kScriptError, path + " is not a slider, or no value follows");
    slider->SetValue(value);
    Frames(1.0 / 60);
    return kScriptOk;
}

int ScriptRun::Type(GameObject& o, const std::string& path, std::istringstream& words) {
    auto* field = o.GetComponent<InputField>();
    if (!field) return Fail(kScriptError, path + " is not an input field");
    // With nothing after the path, the field is given an empty text. The text is set before the
    // edit ends, so that ending it applies to the new content.
    field->SetText(RestOf(words));
    field->EndEdit();
    Frames(1.0 / 60);
    return kScriptOk;
}

// Judges the present state once, without running a frame; wait-until is the command for a state
// still to come.
int ScriptRun::Expect(GameObject& o, const std::string& path, std::istringstream& words) {
    std::string property;
    words >> property;
    std::string expected = RestOf(words), actual;
    Check c = Expectation(o, property, expected, actual);
    if (c == Check::NoProperty)
        return Fail(kScriptError, path + " has no property \"" + property + "\"");
    if (c == Check::Differs)
        return Fail(kScriptExpectFailed, "expected " + path + " " + property + " \"" + expected +
                                             "\", found \"" + actual + "\"");
    return kScriptOk;
}

int ScriptRun::Screenshot(std::istringstream& words) {
    std::string file = RestOf(words);
    // Without a host, a temporary base ScriptHost supplies its standard refusal, which then fails
    // the line like any other reason.
    std::string why = host_ ? host_->Screenshot(file) : ScriptHost().Screenshot(file);
    if (!why.empty()) return Fail(kScriptError, why);
    return kScriptOk;
}

}  // namespace

int RunScript(Device& d, std::istream& in, std::ostream& out, std::ostream& err, ScriptHost* host,
              double speed) {
    QM_ASSERT(speed > 0, "script speed must be positive");
    // One run object for the whole script, since it carries the line count. The first status other
    // than kScriptOk is returned at once and later lines stay unread; an empty script succeeds.
    ScriptRun run(d, out, err, host, speed);
    std::string line;
    while (std::getline(in, line))
        if (int status = run.Play(line); status != kScriptOk) return status;
    return kScriptOk;
}

}  // namespace qm
