// Storage and network permissions, asked for when the object is created, and the device's
// internal storage root found among five well-known mount paths.
#pragma once

#include <array>
#include <string>

#include "engine/engine.h"

namespace qm {

class RuntimePermission : public Component {
    QM_COMPONENT(RuntimePermission, Component)
  public:
    static void BindMethods(MethodTable& t);
    static RuntimePermission* instance(Device& d) { return InstanceOf<RuntimePermission>(d); }

    // The root found by the last detection, with its trailing "/"; "" if none was found.
    std::string currentStorageName;

    // Detects the root when write access is granted already; asks for write access in any case.
    std::string RequestStoragePermissions();
    void RequestReadStoragePermission();
    // These four return the grant state at the moment of asking: the user's answer comes later
    // and only sets the request's own flag, which nothing reads.
    bool RequestInternetPermission();
    bool RequestAccessCoarseLocationPrermission();
    bool RequestAccessNetworkStatePermission();
    bool RequestCameraPermission();

    static constexpr std::array<const char*, 5> kCandidateRoots = {
        "/storage/sdcard0/", "/sdcard/", "/mnt/sdcard/", "/storage/emulated/0/",
        "/storage/emulated/legacy/"};

  protected:
    void Awake() override;

  private:
    bool RequestWithFlag(const char* permission);
    std::array<std::string, 5> InternalStoragePaths;
};

}  // namespace qm
