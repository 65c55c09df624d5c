// Registration for push messages: the messaging client checks its dependencies in the
// background, and the token and message events are logged. The token is never written anywhere.
// The continuation and both handlers only write to the log, so they run on any thread.
#pragma once

#include "engine/engine.h"

namespace qm {

class FirebaseCloudMessage : public Component {
    QM_COMPONENT(FirebaseCloudMessage, Component)
  public:
    static void BindMethods(MethodTable&) {}

    void OnTokenReceived(MessagingClient* sender, const TokenReceivedEventArgs& token);
    void OnMessageReceived(MessagingClient* sender, const MessageReceivedEventArgs& e);

    static constexpr const char* kTokenLine = "Received a registration token";
    static constexpr const char* kMessageLine = "Received a new message from: ";
    static constexpr const char* kDependencyLine =
        "Could not resolve all the messaging client's dependencies: ";

  protected:
    void Start() override;
};

}  // namespace qm
