// Scrolling list panels: a content rectangle filled with copies of one row template, stacked
// downwards from its top with a fixed gap and grown so that its scroll view reaches every row.
// Every list of the game measures, builds and clears through here; what a row shows and what a
// click on it does belongs to the list's own component. Knows rect transforms, texts and
// scrollbars, and nothing of the screens that own the lists.
//
// The build / clear / measure cycle is defined inline below, so that any component library can
// use it without linking the editor library (the quiz library's result lists do).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"

namespace qm {

// Where a row goes and what it is called; the common rule unless a list says otherwise.
enum class RowShape {
    Stretched,      // x 0, width delta 0, the template's scale, named "0", "1", ...
    TemplateInset,  // x from the template, width delta = the template's x scale - 40
    BrowserEntry,   // the template's own rotation, scale (1, 1, 0), named "1", "2", ...
};

struct ListStyle {
    RowShape shape = RowShape::Stretched;
    bool keepsWidth = true;  // the panel's width delta becomes DataPanelStarterwidth, else 0
    float topValue = 1;      // scrollbar value after a build
};

// The layout numbers of a list, under the field names every list component carries.
struct ListLayout {
    float ContentHeight = 0;           // row height H, from the template
    float Start_PosY = 0;              // anchored y of the first row: -H
    int32_t ContentSpace = 0;          // gap S between rows; fixed per list
    float DataPanelStarterheight = 0;  // the panel never gets shorter than this
    float DataPanelStarterwidth = 0;

    float RowY(size_t k) const {
        return Start_PosY - (ContentHeight + static_cast<float>(ContentSpace)) * k;
    }
    float PanelHeight(size_t rows) const {
        float h = (ContentHeight + static_cast<float>(ContentSpace)) * rows;
        return h < DataPanelStarterheight ? DataPanelStarterheight : h;
    }
};

// The scene parts one build works on.
struct ListParts {
    RectTransform& rowTemplate;
    RectTransform& panel;
    Scrollbar* scrollbar;  // optional
};

// Fills row k's texts and attaches its click handler.
using FillRow = std::function<void(GameObject& row, size_t k)>;

// Starter size = the panel's size delta now (its height only with width false).
void MeasurePanel(ListLayout& l, const RectTransform& panel, bool width = true);
// H and Start_PosY from the row template.
void MeasureRow(ListLayout& l, const RectTransform& rowTemplate);
// Removes the panel's active children at the end of the frame; inactive ones (the template) stay.
void ClearRows(GameObject& panel);
// One active copy of the template at row position k, named `name`.
GameObject& AddRow(const ListLayout& l, const ListStyle& s, ListParts p, size_t k,
                   std::string name);
// Grows or shrinks the panel to `rows` rows (never below the starter height), then scrolls to
// the style's top value.
void FitPanel(const ListLayout& l, const ListStyle& s, ListParts p, size_t rows);
// Clears, adds n rows filled in data order, fits the panel. H is not measured here.
void BuildRows(const ListLayout& l, const ListStyle& s, ListParts p, size_t n, const FillRow& fill);

// The text of a row's child i (the child's own or its first descendant's); null when absent.
Text* RowText(const GameObject& row, size_t i);
void SetRowText(const GameObject& row, size_t i, std::string value);

// Base of the list components that use the common names: rows are rebuilt whole on every change.
class ListPanel : public ListLayout {
  public:
    Ref<RectTransform> CloneButton;  // the inactive row template
    Ref<RectTransform> DataPanel;    // receives the rows
    Ref<Scrollbar> ScrollBarData;

  protected:
    explicit ListPanel(int32_t gap) { ContentSpace = gap; }
    ListParts Parts() const { return {*CloneButton, *DataPanel, ScrollBarData.get()}; }
    void MeasureStarter(bool width = true) { MeasurePanel(*this, *DataPanel, width); }
    // Measures H from the template, then builds n rows.
    void Rebuild(const ListStyle& s, size_t n, const FillRow& fill) {
        MeasureRow(*this, *CloneButton);
        BuildRows(*this, s, Parts(), n, fill);
    }
    void RemoveRows() { ClearRows(DataPanel->gameObject()); }
};

// The lobby's players list: one row added per joining player, named by the player's id, instead
// of a rebuild. A lobby component derives from it to get the Players_ fields.
class PlayersListPanel {
  public:
    Ref<RectTransform> Players_CloneButton, Players_DataPanel;
    Ref<Scrollbar> Players_ScrollBarData;
    float Players_Start_PosY = 0, Players_ContentHeight = 0, Players_DataPanelStarterheight = 0;
    int32_t Players_ContentSpace = 1;
    int32_t currentPlayersCount = 0;

    // A row below the others showing the player's name in its first child text.
    void AddPlayerRow(const Player_data& player);
    // currentPlayersCount = 0 and the rows go (the template stays).
    void ClearPlayerRows();
    // Removes the first entry with that id from `players` (none: nothing), then shows every
    // remaining entry in order.
    void RemovePlayer(std::vector<Player_data>& players, int32_t id);
};

// ---- inline definitions

inline void MeasurePanel(ListLayout& l, const RectTransform& panel, bool width) {
    l.DataPanelStarterheight = panel.sizeDelta.y;
    if (width) l.DataPanelStarterwidth = panel.sizeDelta.x;
}

inline void MeasureRow(ListLayout& l, const RectTransform& rowTemplate) {
    l.ContentHeight = rowTemplate.sizeDelta.y;
    l.Start_PosY = -l.ContentHeight;
}

inline void ClearRows(GameObject& panel) {
    // Rows destroyed earlier in this frame are still children; Destroy ignores them, and the new
    // rows are created after this loop, so none of them is touched.
    for (auto& child : panel.children())
        if (child->activeSelf()) child->Destroy();
}

inline GameObject& AddRow(const ListLayout& l, const ListStyle& s, ListParts p, size_t k,
                          std::string name) {
    GameObject& tmpl = p.rowTemplate.gameObject();
    GameObject& panel = p.panel.gameObject();
    GameObject& row = panel.device().Instantiate(tmpl, &panel);
    auto* rect = row.GetComponent<RectTransform>();
    QM_ASSERT(rect != nullptr, "a row template needs a RectTransform");
    row.position = {};
    float x = 0, width = 0;
    if (s.shape == RowShape::BrowserEntry) {
        row.rotation = tmpl.rotation;
        rect->localScale = {1, 1, 0};
    } else {
        row.rotation = panel.parent() ? panel.parent()->rotation : Quat{};
        rect->localScale = p.rowTemplate.localScale;
    }
    if (s.shape == RowShape::TemplateInset) {
        x = p.rowTemplate.anchoredPosition.x;
        width = p.rowTemplate.localScale.x - 40;
    }
    rect->anchoredPosition = {x, l.RowY(k)};
    rect->sizeDelta = {width, l.ContentHeight};
    row.name = std::move(name);
    row.SetActive(true);
    return row;
}

inline void FitPanel(const ListLayout& l, const ListStyle& s, ListParts p, size_t rows) {
    p.panel.sizeDelta = {s.keepsWidth ? l.DataPanelStarterwidth : 0, l.PanelHeight(rows)};
    if (p.scrollbar) p.scrollbar->SetValue(s.topValue);
}

inline void BuildRows(const ListLayout& l, const ListStyle& s, ListParts p, size_t n,
                      const FillRow& fill) {
    ClearRows(p.panel.gameObject());
    size_t firstName = s.shape == RowShape::BrowserEntry ? 1 : 0;
    for (size_t k = 0; k < n; ++k) {
        GameObject& row = AddRow(l, s, p, k, std::to_string(k + firstName));
        if (fill) fill(row, k);
    }
    FitPanel(l, s, p, n);
}

inline Text* RowText(const GameObject& row, size_t i) {
    GameObject* child = row.Child(i);
    return child ? child->GetComponentInChildren<Text>() : nullptr;
}

inline void SetRowText(const GameObject& row, size_t i, std::string value) {
    if (Text* t = RowText(row, i)) t->text = std::move(value);
}

}  // namespace qm
