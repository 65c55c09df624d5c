/*
 * Lays out a scrolling list as copies of one template row, rebuilt whole each time. ListLayout
 * carries the numbers between the steps: MeasurePanel and MeasureRow fill it, AddRow and FitPanel
 * read it, so both measurements have to come before BuildRows. BuildRows then clears, adds and
 * fits, in that order.
 */
#include "engine/list_panel.h"

namespace qm {

// Call before the first FitPanel, which writes the same sizeDelta; measured later, a grown panel
// would become the minimum height.
void MeasurePanel(ListLayout& l, const RectTransform& panel, bool width) {
    l.DataPanelStarterheight = panel.sizeDelta.y;
    if (width) l.DataPanelStarterwidth = panel.sizeDelta.x;
}

void MeasureRow(ListLayout& l, const RectTransform& rowTemplate) {
    l.ContentHeight = rowTemplate.sizeDelta.y;
    l.Start_PosY = -l.ContentHeight;
}

void ClearRows(GameObject& panel) {
    // Rows destroyed earlier in this frame are still children; Destroy ignores them, and the new
    // rows are created after this loop, so none of them is touched.
    for (auto& child : panel.children())
        if (child->activeSelf()) child->Destroy();
}

GameObject& AddRow(const ListLayout& l, const ListStyle& s, ListParts p, size_t k,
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
    // With a row height of 100 and a gap of 10, row 0 sits at -100 and row 2 at -100 - 110 * 2 =
    // -320.
    rect->anchoredPosition = {x, l.RowY(k)};
    rect->sizeDelta = {width, l.ContentHeight};
    row.name = std::move(name);
    // ClearRows removes active children only, so a row left inactive would outlive the next
    // rebuild.
    row.SetActive(true);
    return row;
}

void FitPanel(const ListLayout& l, const ListStyle& s, ListParts p, size_t rows) {
    p.panel.sizeDelta = {s.keepsWidth ? l.DataPanelStarterwidth : 0, l.PanelHeight(rows)};
    if (p.scrollbar) p.scrollbar->SetValue(s.topValue);
}

void BuildRows(const ListLayout& l, const ListStyle& s, ListParts p, size_t n,
               const FillRow& fill) {
    ClearRows(p.panel.gameObject());
    size_t firstName = s.shape == RowShape::BrowserEntry ? 1 : 0;
    for (size_t k = 0; k < n; ++k) {
        GameObject& row = AddRow(l, s, p, k, std::to_string(k + firstName));
        // fill may be empty; the row is already placed, named and active when it runs.
        if (fill) fill(row, k);
    }
    FitPanel(l, s, p, n);
}

Text* RowText(const GameObject& row, size_t i) {
    GameObject* child = row.Child(i);
    return child ? child->GetComponentInChildren<Text>() : nullptr;
}

void SetRowText(const GameObject& row, size_t i, std::string value) {
    if (Text* t = RowText(row, i)) t->text = std::move(value);
}

}  // namespace qm
