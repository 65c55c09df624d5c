#include "editor/file_manager.h"

#include <algorithm>
#include <array>
#include <cctype>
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
    std::sort(dirs.begin(), dirs.end(), FileManager::NameLess);
    std::sort(files.begin(), files.end(), FileManager::NameLess);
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
    t.Bind("ButtonDone", &FileManager::ButtonDone);
    t.Bind("ButtonBack", &FileManager::ButtonBack);
    t.Bind("ButtonCancel", &FileManager::ButtonCancel);
}

bool FileManager::NameLess(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t i0 = i, j0 = j;
            while (i0 < a.size() && a[i0] == '0') ++i0;
            while (j0 < b.size() && b[j0] == '0') ++j0;
            size_t i1 = i0, j1 = j0;
            while (i1 < a.size() && digit(a[i1])) ++i1;
            while (j1 < b.size() && digit(b[j1])) ++j1;
            // The longer run without leading zeros is the larger number.
            if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0;
            int c = a.compare(i0, i1 - i0, b, j0, j1 - j0);
            if (c != 0) return c < 0;
            i = i1;
            j = j1;
            continue;
        }
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // names equal but for case or zeros: a fixed order all the same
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
    // A walk preset by the scene starts in its folder.
    if (!ListPath.empty()) CurrentPath("");
    // Measured only here, so the panel goes back to its starter size on a short level.
    MeasurePanel(*this, *DataPanel);
    MeasureRow(*this, *Content);
    AddContents();
    if (auto* image = Content->gameObject().GetComponent<Image>()) DefaultColor = image->color;
}

void FileManager::Update() {
    if (!HandlesBackKey || !device().input().GetKeyDown(Key::Escape)) return;
    if (!ListPath.empty()) {
        ButtonBack();
        return;
    }
    ButtonCancel();
    if (GameObject* parent = gameObject().parent())
        if (GameObject* form = parent->Find("MainForm")) form->SetActive(true);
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

bool FileManager::InsideRoot(const std::string& path) const {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(AndroidStorage, ec);
    if (ec) return false;
    fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin(), t = target.begin();
    for (; r != root.end(); ++r, ++t)
        if (t == target.end() || *r != *t) return false;
    return true;
}

void FileManager::OnItemClick(std::string type, std::string name, Ref<GameObject> row) {
    // Entry 0 of the walk is a full path; below it names are relative to the folder shown.
    std::string target = ListPath.empty() ? name : currentPath + name;
    if (!InsideRoot(target)) {
        device().log().Warning("Not following a link out of the data folder: " + target);
        if (StatusText) {
            const bool arabic = device().settings().GetInt("language") == 1;
            StatusText->text = arabic ? name + " يؤدي إلى خارج مجلد البيانات فلا يُفتح"
                                      : name + " leads out of the data folder and is not opened";
        }
        return;
    }
    if (type == "folder") {
        ListPath.push_back(name);
        CurrentPath("");
        AddContents();
        return;
    }
    CurrentPath("");
    for (auto& child : DataPanel->gameObject().children())
        if (auto* image = child->GetComponent<Image>(); image && child->activeSelf())
            image->color = DefaultColor;
    if (row)
        if (auto* image = row->GetComponent<Image>()) image->color = SelectedColor;
    CurrentPath(name);
    ButtonDone();
}

void FileManager::ButtonDone() {
    if (SendMessageToObject && Path)
        device().SendMessage(*SendMessageToObject, MessageText, {Path->text});
}

void FileManager::ButtonBack() {
    if (ListPath.empty()) {
        if (HandlesBackKey) gameObject().SetActive(false);
        return;
    }
    ListPath.pop_back();
    CurrentPath("");
    AddContents();
}

void FileManager::ButtonCancel() {
    gameObject().SetActive(false);
}

std::string FileManager::FolderShown() const {
    // The path text names the folder, or a file chosen in it; the root has no text at all.
    std::string folder = Path ? Path->text : currentPath;
    size_t slash = folder.find_last_of('/');
    folder.erase(slash == std::string::npos ? 0 : slash);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace qm
