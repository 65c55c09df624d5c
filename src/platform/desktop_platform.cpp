#include "platform/desktop_platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

extern char** environ;

namespace qm {

namespace {

// Starts the command without a shell; false when it could not be started.
bool Spawn(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reaped in the background, so a viewer that keeps running leaves no zombie behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

std::vector<std::string> OpenUrlCommand(const std::string& url) {
    if (url.empty() || url[0] == '-') return {};
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return {};
    return {"xdg-open", url};
}

std::vector<std::string> OpenFileCommand(const std::string& path) {
    if (path.empty()) return {};
    return {"xdg-open", path[0] == '-' ? "./" + path : path};
}

void DesktopPlatform::OpenURL(const std::string& url) {
    Platform::OpenURL(url);
    std::vector<std::string> command = OpenUrlCommand(url);
    if (command.empty()) {
        std::fprintf(stderr, "Not opening \"%s\": not a link\n", url.c_str());
        return;
    }
    if (!Spawn(std::move(command)))
        std::fprintf(stderr, "Cannot start xdg-open for %s\n", url.c_str());
}

void DesktopPlatform::OpenFile(const std::string& path) {
    Platform::OpenFile(path);
    std::vector<std::string> command = OpenFileCommand(path);
    if (command.empty()) return;
    if (!Spawn(std::move(command)))
        std::fprintf(stderr, "Cannot start xdg-open for %s\n", path.c_str());
}

}  // namespace qm
