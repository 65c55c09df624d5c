/*
 * Drives a device from text, one command per line, and turns the outcome into an exit status.
 * RunScript finds the named object, acts on it, then lets frames run so that the device can react
 * before the next line. Clicks go through a hit test, so a script cannot press what a pointer
 * could not reach. Reading a property is shared between expectations and the search for a button
 * by its label, so both see the same text. The first failure ends the run.
 */
#include "app/script.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace qm {

// Expectations compare this text exactly, so a script has to write 0.5 as 0.500.
std::string FormatColor(const Color& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f,%.3f", c.r, c.g, c.b, c.a);
    return buf;
}

// Eight upper-case digits with alpha last, compared as text: opaque red is #FF0000FF, and neither
// lower case nor a missing alpha matches. A channel of 0.5 gives 127.5, which rounds to 128, or
// 80.
static std::string Hex(const Color& c) {
    auto b = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", b(c.r), b(c.g), b(c.b), b(c.a));
    return buf;
}

// Trailing zeros are dropped and six significant digits kept: 1.0 reads "1" and 0.25 reads "0.25".
static std::string FormatNumber(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// On false the value is left as it was. Where an object has several fitting components, the order
// of the checks decides which one is read.
bool ReadProperty(GameObject& o, const std::string& property, std::string& value) {
    if (property == "active") {
        // Counts the ancestors too: an object switched on under a hidden parent reads "false".
        value = o.activeInHierarchy() ? "true" : "false";
        return true;
    }
    if (property == "text") {
        // The object's own text comes first, then an input field's content, and only then a text
        // further down, which is how a button yields its label.
        if (auto* t = o.GetComponent<Text>()) return value = t->text, true;
        if (auto* f = o.GetComponent<InputField>()) return value = f->text(), true;
        if (auto* t = o.GetComponentInChildren<Text>()) return value = t->text, true;
        return false;
    }
    if (property == "interactable") {
        if (auto* b = o.GetComponent<Button>()) return value = b->interactable ? "true" : "false", true;
        if (auto* f = o.GetComponent<InputField>()) return value = f->interactable ? "true" : "false", true;
        if (auto* s = o.GetComponent<Slider>()) return value = s->interactable ? "true" : "false", true;
        return false;
    }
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
    // Looks at the object's own flag only, so a dump started below a hidden parent still prints.
    // An inactive object is left out with everything under it.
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

// Drops the blanks before the remainder but keeps those within and after it, so labels and typed
// texts may contain spaces.
std::string RestOf(std::istringstream& words) {
    std::string rest;
    std::getline(words, rest);
    size_t start = rest.find_first_not_of(" \t");
    return start == std::string::npos ? "" : rest.substr(start);
}

// The shown buttons below o (o included) whose label reads `label`.
void ButtonsLabelled(GameObject& o, const std::string& label, std::vector<GameObject*>& out) {
    // Nothing below a hidden object is shown, so the whole branch can be skipped.
    if (!o.activeInHierarchy()) return;
    std::string text;
    // The match is exact, including case and trailing blanks.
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
    // Only the centre is tested: a button overlapped at its edge can still be pressed, while one
    // covered in the middle cannot.
    Button* hit = ButtonAt(d, {r.x + r.w / 2, r.y + r.h / 2});
    if (hit != button) {
        // The second lookup serves the message alone, naming whichever object is on top, be it a
        // button or not.
        GameObject* top = Raycast(d, {r.x + r.w / 2, r.y + r.h / 2});
        return o.Path() + " is covered by " + (top ? top->Path() : "nothing");
    }
    button->Click();
    return "";
}

}  // namespace

int RunScript(Device& d, std::istream& in, std::ostream& out, std::ostream& err, ScriptHost* host) {
    std::string line;
    int number = 0;
    // Returns the status it is given, so a caller can report and leave in one statement. The
    // number is captured by reference and is that of the current line.
    auto fail = [&](int status, const std::string& why) {
        err << "line " << number << ": " << why << "\n";
        return status;
    };
    auto frames = [&](double seconds) {
        // Time is rounded to the nearest whole number of frames, so a wait under half a frame runs
        // none.
        int64_t n = std::llround(seconds * 1e6 / static_cast<double>(Device::kFrameMicros));
        for (int64_t i = 0; i < n; ++i) {
            d.Frame();
            if (host) host->AfterFrame();
        }
    };
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so messages match the line numbers
        // an editor shows.
        ++number;
        // Scripts saved with Windows line ends would otherwise carry a carriage return into the
        // last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string cmd;
        if (!(words >> cmd) || cmd[0] == '#') continue;

        if (cmd == "load") {
            std::string scene;
            words >> scene;
            d.LoadScene(scene);
            frames(1.0 / 60);
        } else if (cmd == "wait") {
            std::string s;
            words >> s;
            char* end = nullptr;
            double seconds = std::strtod(s.c_str(), &end);
            // Anything left after the number is refused, such as the "s" in "2s". The empty case
            // needs its own test, as there the end pointer also rests on a zero byte.
            if (s.empty() || *end || seconds < 0) return fail(kScriptError, "wait needs seconds, got \"" + s + "\"");
            frames(seconds);
        } else if (cmd == "key") {
            std::string k;
            words >> k;
            if (k != "escape") return fail(kScriptError, "unknown key \"" + k + "\" (known: escape)");
            d.input().Press(Key::Escape);
            frames(1.0 / 60);
        } else if (cmd == "click" || cmd == "click-text" || cmd == "type" || cmd == "expect" ||
                   cmd == "dump") {
            std::string path;
            words >> path;
            // Only dump may go without a path, and then prints every root.
            if (cmd == "dump" && path.empty()) {
                for (auto& r : d.roots()) Dump(*r, out);
                continue;
            }
            GameObject* o = d.Find(path);
            if (!o) return fail(kScriptError, "no object at \"" + path + "\"");
            if (cmd == "dump") {
                Dump(*o, out);
            } else if (cmd == "click") {
                if (std::string why = Press(d, *o); !why.empty()) return fail(kScriptError, why);
                frames(1.0 / 60);
            } else if (cmd == "click-text") {
                // The answers are shuffled: a script picks an answer by what it says.
                std::string label = RestOf(words);
                std::vector<GameObject*> found;
                ButtonsLabelled(*o, label, found);
                // None and several are both errors, and the count tells which: with two equal
                // labels the script would otherwise press an arbitrary one.
                if (found.size() != 1)
                    return fail(kScriptError, std::to_string(found.size()) +
                                                  " shown buttons under " + path + " read \"" +
                                                  label + "\"");
                if (std::string why = Press(d, *found[0]); !why.empty())
                    return fail(kScriptError, why);
                frames(1.0 / 60);
            } else if (cmd == "type") {
                auto* field = o->GetComponent<InputField>();
                if (!field) return fail(kScriptError, path + " is not an input field");
                // Replaces the whole content, and with nothing after the path empties it. The edit
                // is ended afterwards so that it ends on the new text.
                field->SetText(RestOf(words));
                field->EndEdit();
                frames(1.0 / 60);
            } else {
                std::string property;
                words >> property;
                // With no value given the expectation is the empty string, which passes only if
                // the property reads empty.
                std::string expected = RestOf(words), actual;
                if (!ReadProperty(*o, property, actual))
                    return fail(kScriptError, path + " has no property \"" + property + "\"");
                bool same = actual == expected;
                // A second chance for colours written in hex, since the value read is in decimals:
                // #FF0000FF accepts 1.000,0.000,0.000,1.000. The components are tried in the same
                // order as in ReadProperty, so both forms judge the same one.
                if (!same && property == "color" && !expected.empty() && expected[0] == '#') {
                    if (auto* ri = o->GetComponent<RawImage>()) same = Hex(ri->color) == expected;
                    else if (auto* im = o->GetComponent<Image>()) same = Hex(im->color) == expected;
                    else if (auto* t = o->GetComponent<Text>()) same = Hex(t->color) == expected;
                }
                // A status of its own lets a caller tell a failed expectation from a script that
                // could not be carried out.
                if (!same)
                    return fail(kScriptExpectFailed, "expected " + path + " " + property + " \"" +
                                                         expected + "\", found \"" + actual + "\"");
            }
        } else if (cmd == "screenshot") {
            std::string file = RestOf(words);
            // Without a host a temporary default one supplies the refusal, so its wording lives in
            // one place.
            std::string why = host ? host->Screenshot(file) : ScriptHost().Screenshot(file);
            if (!why.empty()) return fail(kScriptError, why);
        } else {
            return fail(kScriptError, "unknown command \"" + cmd + "\"");
        }
    }
    // Reached when no line failed, which includes an empty script.
    return kScriptOk;
}

}  // namespace qm
