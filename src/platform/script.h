// The script driver: plays a device from a text script, as the headless runner and the
// end-to-end tests do. Commands: load SCENE, click PATH, type PATH TEXT, slide PATH VALUE (a
// slider moved to VALUE), key escape|enter|undo|1-4|a-d,
// click-text PATH LABEL (the one shown button under PATH whose label reads LABEL),
// wait SECONDS, expect PATH PROPERTY VALUE, dump [PATH], screenshot FILE, and
// wait-until PATH PROPERTY VALUE SECONDS: frames paced by the wall clock (network messages come
// only as real time passes) until the expectation holds, failing after SECONDS of real time;
// wait-log TEXT SECONDS likewise until the log holds the line TEXT (a push message's arrival).
#pragma once

#include <iosfwd>
#include <string>

#include "engine/engine.h"

namespace qm {

// What a window adds to a script run.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    virtual void AfterFrame() {}
    // Returns "" on success, else the reason.
    virtual std::string Screenshot(const std::string& file) {
        return "screenshot needs a window (run without --headless)";
    }
};

enum ScriptStatus { kScriptOk = 0, kScriptExpectFailed = 1, kScriptError = 2 };

// Runs every line; stops at the first failed expectation or error, reported on err with the
// line number. dump writes to out. `speed` is how many times faster than the wall clock the
// device's clock runs in wait-until (a class game against bots on the same fast clock).
int RunScript(Device& d, std::istream& in, std::ostream& out, std::ostream& err,
              ScriptHost* host = nullptr, double speed = 1);

// The value of a property as `expect` compares it: text, active, interactable, color, value.
// Returns false if the object has no such property.
bool ReadProperty(GameObject& o, const std::string& property, std::string& value);

// "r,g,b,a" with three decimals.
std::string FormatColor(const Color& c);

}  // namespace qm
