// The file browser: the folders and files of one level below a storage root (the device's data
// folder), one row each; walking into folders and back, and handing the chosen file's path (or
// the folder's) to a receiver by a message. Knows the file system, not its users. It never
// leaves the root: a link to a folder or file elsewhere is listed but not followed.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: a button with a text as its first child and an image.
class FileManager : public Component, public ListLayout {
    QM_COMPONENT(FileManager, Component)
  public:
    static void BindMethods(MethodTable& t);
    FileManager() { ContentSpace = 1; }

    Ref<RectTransform> DataPanel;
    Ref<RectTransform> Content;  // the row template
    Ref<Scrollbar> VScrollbar;
    Ref<Text> Path;                       // shows the current path; its text is what is handed over
    Ref<Text> StatusText;                 // optional: why a click opened nothing
    Ref<GameObject> SendMessageToObject;  // the receiver, optional
    std::string MessageText;              // the receiver's operation, given the path text
    // "*" any run of characters, "?" one; "*.*" lists every file.
    std::string FileType = "*.*";
    // The walk from the root: entry 0 the first-level folder's full path, then folder names.
    std::vector<std::string> ListPath;
    std::string AndroidStorage = "storage";  // the root, once first shown
    std::string currentPath;
    Color DefaultColor;               // the template's image colour when first shown
    Color SelectedColor{1, 0, 0, 1};  // the chosen file's row
    // Off for a browser that is part of a screen: the screen then walks it back on the back key,
    // and Back at the root keeps it shown.
    bool HandlesBackKey = true;

    // Rebuilds the rows of the current level.
    void AddContents();
    void ClearContents();
    // currentPath = every ListPath entry followed by "/"; the path text = currentPath + file.
    void CurrentPath(std::string file);
    // A row's click: "folder" or "file", the name to walk into or choose, and the row.
    void OnItemClick(std::string type, std::string name, Ref<GameObject> row);
    // Hands the path text to the receiver.
    void ButtonDone();
    // Up one level; at the root, hides the browser.
    void ButtonBack();
    void ButtonCancel();
    // The folder of the path text, without a trailing "/"; "" at the root.
    std::string FolderShown() const;

    // Whether a file name matches a FileType pattern.
    static bool MatchesPattern(const std::string& name, const std::string& pattern);
    // Name order as people expect of a file list: case-insensitive, runs of digits by value.
    static bool NameLess(const std::string& a, const std::string& b);

  protected:
    void Start() override;
    void Update() override;
    // Only the back key: input wakes a device anyway.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    // Whether the path lies inside the root once links are resolved.
    bool InsideRoot(const std::string& path) const;
};

}  // namespace qm
