/*
 * Checks a link, starts the opener as a child process with it, and returns without waiting for
 * that child to exit.
 */
#include "app/desktop_platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

extern char** environ;

namespace qm {

std::vector<std::string> OpenUrlCommand(const std::string& url) {
    if (url.empty() || url[0] == '-') return {};
    // Unsigned, so UTF-8 bytes such as 0xC3 pass; as signed chars they would be negative and
    // refused as control characters.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return {};
    return {"xdg-open", url};
}

void DesktopPlatform::OpenURL(const std::string& url) {
    Platform::OpenURL(url);
    std::vector<std::string> command = OpenUrlCommand(url);
    if (command.empty()) {
        std::fprintf(stderr, "Not opening \"%s\": not a link\n", url.c_str());
        return;
    }
    std::vector<char*> argv;
    // These pointers borrow the strings in command, which must stay alive and unchanged until the
    // spawn call returns.
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        std::fprintf(stderr, "Cannot start xdg-open for %s\n", url.c_str());
        return;
    }
    // Reaped in the background, so a browser that keeps running leaves no zombie behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace qm
