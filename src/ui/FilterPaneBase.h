#pragma once
// What the main window asks of its filter panel (the "Filter" tab on the left and the
// filter details page on the right). The window builds with a placeholder panel that has
// no rows; the real panel comes through MainFormHooks().FilterPane.
class QWidget;

class TFilterPaneBase {
public:
    virtual ~TFilterPaneBase() = default;
    // Creation step 4: hints of the filter editors.
    virtual void SetHints() {}
    // Creation step 8: the country list.
    virtual void FillCountryList() {}
    // Creation step 17: opens the filter data set; throws on failure.
    virtual void Open() {}
    // Before the long-lived connection closes ("Rebuild Database").
    virtual void Close() {}
    // HasRows of the filter data set.
    virtual bool HasRows() const { return false; }
    // The filter grid has the input focus.
    virtual bool GridHasFocus() const { return false; }
    // The left tab switched to "Filter": move to the first record.
    virtual void First() {}
    // Posts the current filter's pending edits, so that whatever reads table Filter next
    // (the search dialog, a starting crawl) sees what the panel shows; false when the table
    // refused them.
    virtual bool Post() { return true; }
    // Another program changed the catalog: the list as table Filter holds it now, standing
    // on the same filter when it is still there. An edit under way is left alone (the list
    // follows at the next change).
    virtual void Refresh() {}
};
