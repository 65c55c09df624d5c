#include "platform/script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace qm {
namespace {

// A label that reads "two words" from 0.5 s of the device's clock, and an object that appears
// at 0.3 s, as a network message and a scene load would make them.
struct Scene {
    Device d;
    Text* label;
    Scene() {
        GameObject& canvas = d.CreateObject("Canvas");
        label = &canvas.CreateChild("Label").AddComponent<Text>();
        d.frameSteps.push_back([this, &canvas] {
            if (d.Time() >= 0.5) label->text = "two words";
            if (d.Time() >= 0.3 && !canvas.Find("Late")) canvas.CreateChild("Late");
        });
    }
    int Run(const std::string& script, double speed, std::string* err = nullptr) {
        std::istringstream in(script);
        std::ostringstream out, errs;
        int rc = RunScript(d, in, out, errs, nullptr, speed);
        if (err) *err = errs.str();
        return rc;
    }
};

TEST(ScriptWaitUntil, StopsAtTheFrameTheExpectationHoldsOrFailsAtTheLimit) {
    const double frame = Device::kFrameMicros / 1e6;
    struct Case {
        const char* line;
        int status;
        double endsBy;        // the device's clock at the end is at most this; 0: unchecked
        const char* errPart;  // in the error output; "" for none
    } cases[] = {
        {"wait-until Canvas/Label text two words 5", kScriptOk, 0.5 + frame, ""},
        {"wait-until Canvas/Late active true 5", kScriptOk, 0.3 + frame, ""},
        {"wait-until Canvas/Label text never 0.05", kScriptExpectFailed, 0,
         "line 1: after 0.05 s: expected Canvas/Label text \"never\", found \""},
        {"wait-until Canvas/Missing active true 0.02", kScriptExpectFailed, 0,
         "found \"(no object)\""},
        {"wait-until Canvas/Label text", kScriptError, 0,
         "wait-until needs PATH PROPERTY VALUE SECONDS"},
        {"wait-until Canvas/Label text x -1", kScriptError, 0, "wait-until needs"},
        {"wait-until Canvas/Label nosuch x 1", kScriptError, 0, "has no property \"nosuch\""},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string err;
        // Fast enough for the 0.5 s to pass in a few hundredths of a second of real time.
        EXPECT_EQ(s.Run(c.line, 50, &err), c.status) << c.line << "\n" << err;
        EXPECT_NE(err.find(c.errPart), std::string::npos) << c.line << "\n" << err;
        if (c.endsBy > 0) {
            EXPECT_LE(s.d.Time(), c.endsBy + 1e-9) << c.line;
        }
    }
}

TEST(ScriptWaitUntil, AnExpectationThatAlreadyHoldsRunsNoFrame) {
    Scene s;
    s.label->text = "ready";
    EXPECT_EQ(s.Run("wait-until Canvas/Label text ready 1", 1), kScriptOk);
    EXPECT_EQ(s.d.Time(), 0);
}

// A key's name presses that key for the next frame; an answer has both its digit and its letter.
TEST(ScriptKey, EachNamePressesItsKeyAndAnUnknownOneFails) {
    struct Case {
        const char* name;
        Key key;
    } cases[] = {{"escape", Key::Escape}, {"enter", Key::Enter}, {"undo", Key::Undo},
                 {"1", Key::Answer1},     {"a", Key::Answer1},   {"2", Key::Answer2},
                 {"b", Key::Answer2},     {"3", Key::Answer3},   {"c", Key::Answer3},
                 {"4", Key::Answer4},     {"d", Key::Answer4}};
    const Key all[] = {Key::Escape,  Key::Enter,   Key::Undo,   Key::Answer1,
                       Key::Answer2, Key::Answer3, Key::Answer4};
    for (const Case& c : cases) {
        Scene s;
        std::vector<Key> seen;
        s.d.frameSteps.push_back([&] {
            for (Key k : all)
                if (s.d.input().GetKeyDown(k)) seen.push_back(k);
        });
        EXPECT_EQ(s.Run(std::string("key ") + c.name, 1), kScriptOk) << c.name;
        EXPECT_EQ(seen, std::vector<Key>{c.key}) << c.name;
    }
    for (const char* bad : {"key 5", "key e", "key", "key ESC"}) {
        Scene s;
        std::string err;
        EXPECT_EQ(s.Run(bad, 1, &err), kScriptError) << bad;
        EXPECT_NE(err.find("unknown key"), std::string::npos) << bad << ": " << err;
    }
}

}  // namespace
}  // namespace qm
