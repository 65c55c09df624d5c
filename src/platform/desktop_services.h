// The desktop's device services. A desktop has no runtime permissions: every permission is
// granted, and the storage roots are looked up below a root prefix ("/" normally). Push
// messages come from this machine only, over a socket in the user's runtime folder; nothing is
// sent anywhere.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "engine/engine.h"

namespace qm {

class DesktopPermissions : public PermissionService {
  public:
    explicit DesktopPermissions(std::string rootPrefix = "/") : root_(std::move(rootPrefix)) {}
    void Attach(Device& d) override { poster_ = d.poster(); }
    bool IsGranted(const std::string&) override { return true; }
    // Granted at the next frame, on the main thread, as an answer from the user would come.
    void Request(const std::string& permission, std::function<void()> onGranted,
                 std::function<void()> onDenied) override;
    bool DirectoryExists(const std::string& path) override;

  private:
    std::string root_;
    Poster poster_;
};

// The registration token is made once per installation (128 random bits) and kept in the data
// folder as "push_token", readable by its owner only; with no data folder it lives in memory.
// Messages: see engine/local_push.h. A refused message is answered and logged, never raised.
class DesktopMessaging : public MessagingClient {
  public:
    // runtimeDir "" means $XDG_RUNTIME_DIR.
    explicit DesktopMessaging(std::string dataDir, std::string runtimeDir = "");
    ~DesktopMessaging() override;
    void Attach(Device& d) override { log_ = &d.log(); }
    void Shutdown() override;
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> continuation) override;

    static constexpr const char* kTokenFile = "push_token";

  private:
    // Opens the socket that messages arrive at; on failure `status` says which kind it was.
    Result<void> Check(DependencyStatus& status);
    Result<std::string> Token();
    void Listen();
    // A connection's whole message (or why there is none), answered and raised or logged.
    void Finish(int client, const std::string& bytes, std::string refusal);

    std::string dataDir_, runtimeDir_;
    Log* log_ = nullptr;
    std::mutex mu_;
    std::thread worker_, listener_;
    int listenFd_ = -1, wakeRead_ = -1, wakeWrite_ = -1;
    std::string socketPath_;
    std::atomic<bool> stopping_{false};
};

}  // namespace qm
