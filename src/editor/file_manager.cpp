#include "editor/file_manager.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Rows keep the template's own rotation and are numbered from "1"; the panel returns to its
// starter size when a level has few entries.
constexpr ListStyle kStyle{RowShape::BrowserEntry, true, 0.99f};

// Mount points of USB drives: listed at the root only.
constexpr std::array<std::string_view, 6> kDriveFolders = {"UsbDriveA", "UsbDriveB", "UsbDriveC",
                                                           "UsbDriveD", "UsbDriveE", "UsbDriveF"};

struct Entry {
    std::string type, name, text;
};

// Subfolder and file names of a folder, each sorted; a folder that cannot be read gives none.
void ListFolder(const std::string& folder, std::vector<std::string>& dirs,
                std::vector<std::string>& files) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            dirs.push_back(it->path().filename().string());
        else if (it->is_regular_file(typeError))
            files.push_back(it->path().filename().string());
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
}

bool HasExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot != std::string::npos && dot + 1 < name.size();
}

}  // namespace

void FileManager::BindMethods(MethodTable& t) {
    t.Bind("AddContents", &FileManager::AddContents);
    t.Bind("ClearContents", &FileManager::ClearContents);
    t.Bind("CurrentPath", &FileManager::CurrentPath);
    t.Bind("OnItemClick", &FileManager::OnItemClick);
}

bool FileManager::MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*")
        return true;  // as the platform listings treat it: names without a dot too
    // Iterative glob with backtracking to the last "*".
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void FileManager::Start() {
    AndroidStorage = currentPath = device().dataDir();
    // Measured only here, so the panel goes back to its starter size on a short level.
    MeasurePanel(*this, *DataPanel);
    MeasureRow(*this, *Content);
    AddContents();
    if (auto* image = Content->gameObject().GetComponent<Image>()) DefaultColor = image->color;
}

void FileManager::AddContents() {
    std::vector<Entry> entries;
    std::vector<std::string> dirs, files;
    if (ListPath.empty()) {
        ListFolder(AndroidStorage, dirs, files);
        for (auto& d : dirs) entries.push_back({"folder", AndroidStorage + "/" + d, d});
    } else {
        ListFolder(currentPath, dirs, files);
        for (auto& d : dirs) {
            if (std::find(kDriveFolders.begin(), kDriveFolders.end(), d) != kDriveFolders.end())
                continue;
            // A folder named like a file is chosen like a file.
            entries.push_back({HasExtension(d) ? "file" : "folder", d, d});
        }
        for (auto& f : files)
            if (MatchesPattern(f, FileType)) entries.push_back({"file", f, f});
    }
    BuildRows(*this, kStyle, {*Content, *DataPanel, VScrollbar.get()}, entries.size(),
              [&](GameObject& row, size_t k) {
                  SetRowText(row, 0, entries[k].text);
                  if (auto* b = row.GetComponent<Button>())
                      b->onClick.AddCall(*this, "OnItemClick",
                                         {entries[k].type, entries[k].name, Ref<GameObject>(&row)});
              });
}

void FileManager::ClearContents() {
    ClearRows(DataPanel->gameObject());
}

void FileManager::CurrentPath(std::string file) {
    currentPath.clear();
    for (const std::string& entry : ListPath) currentPath += entry + "/";
    if (Path) Path->text = currentPath + file;
}

void FileManager::OnItemClick(std::string type, std::string name, Ref<GameObject> row) {
    // Walking into folders, marking the chosen row and handing the path over come with the
    // browser window's Done / Back / Cancel operations.
    lastClick = {std::move(type), std::move(name), std::move(row)};
}

}  // namespace qm
