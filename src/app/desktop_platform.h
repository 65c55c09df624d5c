// The desktop's platform services: links open in the user's browser through xdg-open, and a
// quit request ends the window loop.
#pragma once

#include "engine/services.h"

namespace qm {

class DesktopPlatform : public Platform {
public:
    // Records the link as the base does, then starts `xdg-open URL` without a shell, so no text
    // can change what runs; a link that would read as an option is refused.
    void OpenURL(const std::string& url) override;
};

// The argument vector OpenURL starts, or empty when the link is refused.
std::vector<std::string> OpenUrlCommand(const std::string& url);

}  // namespace qm
