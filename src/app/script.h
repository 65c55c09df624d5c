// The script driver: plays a device from a text script, as the headless runner and the
// end-to-end tests do. Commands: load SCENE, click PATH, type PATH TEXT, key escape,
// click-text PATH LABEL (the one shown button under PATH whose label reads LABEL),
// wait SECONDS, expect PATH PROPERTY VALUE, dump [PATH], screenshot FILE.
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
// line number. dump writes to out.
int RunScript(Device& d, std::istream& in, std::ostream& out, std::ostream& err,
              ScriptHost* host = nullptr);

// The value of a property as `expect` compares it: text, active, interactable, color, value.
// Returns false if the object has no such property.
bool ReadProperty(GameObject& o, const std::string& property, std::string& value);

// "r,g,b,a" with three decimals.
std::string FormatColor(const Color& c);

}  // namespace qm
