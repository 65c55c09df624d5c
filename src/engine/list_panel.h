// Scrolling list panels: a content rectangle filled with copies of one row template, stacked
// downwards from its top with a fixed gap and grown so that its scroll view reaches every row.
// Every list of the game measures, builds and clears through here; what a row shows and what a
// click on it does belongs to the list's own component. Knows rect transforms, texts and
// scrollbars, and nothing of the screens that own the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"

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

}  // namespace qm
