// The file browser's entry list: the folders and files of one level below a storage root (the
// device's data folder), one row each. Only the listing lives here so far; what a row click does
// is recorded for the browser window's operations. Knows the file system, not its users.
#pragma once

#include <string>
#include <vector>

#include "engine/list_panel.h"
#include "engine/engine.h"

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
    Ref<Text> Path;  // shows the current path
    // "*" any run of characters, "?" one; "*.*" lists every file.
    std::string FileType = "*.*";
    // The walk from the root: entry 0 the first-level folder's full path, then folder names.
    std::vector<std::string> ListPath;
    std::string AndroidStorage = "storage";  // the root, once first shown
    std::string currentPath;
    Color DefaultColor;  // the template's image colour when first shown

    // Rebuilds the rows of the current level.
    void AddContents();
    void ClearContents();
    // currentPath = every ListPath entry followed by "/"; the path text = currentPath + file.
    void CurrentPath(std::string file);
    // A row's click: "folder" or "file", the name to walk into or choose, and the row.
    void OnItemClick(std::string type, std::string name, Ref<GameObject> row);

    // The last row click, for the browser window's walking and hand-over (not built yet).
    struct ItemClick {
        std::string type, name;
        Ref<GameObject> row;
    };
    ItemClick lastClick;

    // Whether a file name matches a FileType pattern.
    static bool MatchesPattern(const std::string& name, const std::string& pattern);

  protected:
    void Start() override;
};

}  // namespace qm
