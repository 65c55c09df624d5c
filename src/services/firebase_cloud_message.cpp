#include "services/firebase_cloud_message.h"

namespace qm {

namespace {

// The handlers outlive the component (they stay attached for the application's life), so they
// hold the device's log, which lives as long as the client that calls them.
void LogToken(Log& log) {
    log.Info(FirebaseCloudMessage::kTokenLine);
}

void LogMessage(Log& log, const MessageReceivedEventArgs& e) {
    log.Info(FirebaseCloudMessage::kMessageLine + e.Message.From);
}

}  // namespace

void FirebaseCloudMessage::Start() {
    Log* log = &device().log();
    MessagingClient& client = device().messaging();
    client.CheckAndFixDependencies([log](DependencyStatus status) {
        if (status != DependencyStatus::Available)
            log->Error(kDependencyLine + std::string(DependencyStatusName(status)));
    });
    // Without waiting for the check.
    client.TokenReceived.Add(
        [log](MessagingClient*, const TokenReceivedEventArgs&) { LogToken(*log); });
    client.MessageReceived.Add(
        [log](MessagingClient*, const MessageReceivedEventArgs& e) { LogMessage(*log, e); });
}

void FirebaseCloudMessage::OnTokenReceived(MessagingClient*, const TokenReceivedEventArgs&) {
    LogToken(device().log());
}

void FirebaseCloudMessage::OnMessageReceived(MessagingClient*, const MessageReceivedEventArgs& e) {
    LogMessage(device().log(), e);
}

}  // namespace qm
