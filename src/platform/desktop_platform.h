// The desktop's platform services: links and files open in the user's programs through xdg-open,
// and a quit request ends the window loop.
#pragma once

#include "engine/services.h"

namespace qm {

class DesktopPlatform : public Platform {
  public:
    // Records the link as the base does, then starts `xdg-open URL` without a shell, so no text
    // can change what runs; a link that would read as an option is refused.
    void OpenURL(const std::string& url) override;
    // Records the path, then starts `xdg-open PATH` without a shell, the path as one argument.
    // A missing xdg-open is one line on stderr; the game goes on.
    void OpenFile(const std::string& path) override;

    // Where the opener's own messages go (the log file); without it, nowhere. On a machine with
    // no viewer xdg-open tries program after program and says so for each: one line on stderr
    // says that nothing opened it.
    std::string openerOutput;
};

// The argument vector OpenURL starts, or empty when the link is refused.
std::vector<std::string> OpenUrlCommand(const std::string& url);
// The argument vector OpenFile starts: a relative path that reads as an option gets "./".
std::vector<std::string> OpenFileCommand(const std::string& path);

}  // namespace qm
