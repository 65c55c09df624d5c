/*
 * Registers the component as the device's instance and then sends the storage, network and
 * location requests in one burst. When write access is already held, the storage step also copies
 * the candidate paths and keeps the first directory that exists. The yes-or-no requests share one
 * helper, which reports the state read before asking; camera access is not in the burst and waits
 * for its own call.
 */
#include "services/runtime_permission.h"

#include <memory>

namespace qm {

void RuntimePermission::BindMethods(MethodTable& t) {
    t.Bind("RequestReadStoragePermission", &RuntimePermission::RequestReadStoragePermission);
}

void RuntimePermission::Awake() {
    SetInstance(device(), this);
    // Asked one after another without waiting for an answer; the results are not used.
    RequestStoragePermissions();
    RequestReadStoragePermission();
    RequestInternetPermission();
    RequestAccessCoarseLocationPrermission();
    RequestAccessNetworkStatePermission();
}

std::string RuntimePermission::RequestStoragePermissions() {
    PermissionService& p = device().permissions();
    std::string result;
    if (p.IsGranted(permission::kWriteExternalStorage)) {
        for (size_t i = 0; i < kCandidateRoots.size(); ++i)
            InternalStoragePaths[i] = kCandidateRoots[i];
        // Cleared first, so a repeated search that finds nothing does not leave the root of an
        // earlier one.
        currentStorageName = "";
        for (const std::string& path : InternalStoragePaths)
            if (p.DirectoryExists(path)) {
                // The first match wins, so the order of kCandidateRoots is a priority: if
                // "/sdcard/" and "/storage/emulated/0/" both exist, "/sdcard/" is kept.
                currentStorageName = result = path;
                break;
            }
        if (currentStorageName.empty()) device().log().Info("Sotage Name Unknown");
    }
    // The user's grant starts no detection: the next creation of the object detects.
    p.Request(
        permission::kWriteExternalStorage, [] {}, [] {});
    return result;
}

void RuntimePermission::RequestReadStoragePermission() {
    device().permissions().Request(
        permission::kReadExternalStorage, [] {}, [] {});
}

bool RuntimePermission::RequestWithFlag(const char* permission) {
    PermissionService& p = device().permissions();
    // Held by both callbacks, so an answer that comes after this method has returned still writes
    // to live memory.
    auto flag = std::make_shared<bool>(false);
    bool grantedNow = p.IsGranted(permission);
    p.Request(
        permission, [flag] { *flag = true; }, [flag] { *flag = false; });
    return grantedNow;
}

bool RuntimePermission::RequestInternetPermission() {
    return RequestWithFlag(permission::kInternet);
}
bool RuntimePermission::RequestAccessCoarseLocationPrermission() {
    return RequestWithFlag(permission::kAccessCoarseLocation);
}
bool RuntimePermission::RequestAccessNetworkStatePermission() {
    return RequestWithFlag(permission::kAccessNetworkState);
}
bool RuntimePermission::RequestCameraPermission() {
    return RequestWithFlag(permission::kCamera);
}

}  // namespace qm
