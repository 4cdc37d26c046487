#pragma once
// The full-size picture viewer. It shows the picture selected in the main window's picture
// list, steps through the page and on into the neighbouring pages, runs a slide show,
// deletes the shown picture and offers the main window's picture commands in its menus.
// It has no list of its own: it always works on the main list's selection, and the main
// window is hidden while it is open.
#include <QDialog>
#include <QString>
#include <array>
#include <string_view>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class TActionList;
class TPictureDecoder;
class TPicturePages;
class TPictureArea;
struct TDecodedPicture;

class TFrmSrcPic : public QDialog {
    Q_OBJECT
public:
    // Opens on the pages' selected picture, with the slide show on or off; hides the main
    // window until the viewer closes.
    TFrmSrcPic(TPicturePages& pages, bool slideShow);
    ~TFrmSrcPic() override;

    bool IsSlideShow() const { return SlideShow_; }
    // Shows the main list's selected picture (nothing selected: an empty area), fills the
    // status bar and sets the captions.
    void ShowCurrentPicture();
    // The text of status panel 0 to 4.
    QString PanelText(int panel) const;

    void actNavNextExecute();
    void actNavPrevExecute();
    void actNavFirstExecute();
    void actNavLastExecute();
    void actNavSlideShowExecute();
    void actPicDeleteExecute();
    void actFileCloseExecute();
    // One tick of the slide show: "Next", whatever its enabled state.
    void tmrSlideShowTimer();

    TActionList* ActManSrc = nullptr;
    QAction* actNavPrev = nullptr;
    QAction* actNavNext = nullptr;
    QAction* actNavFirst = nullptr;
    QAction* actNavLast = nullptr;
    QAction* actNavSlideShow = nullptr;
    QAction* actPicDelete = nullptr;
    QAction* actFileClose = nullptr;

    QMenuBar* MainMenu = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* pmPic = nullptr;
    QWidget* pnlSrcPicBk = nullptr;
    TPictureArea* ImgSrcPic = nullptr;
    QStatusBar* statPic = nullptr;
    QTimer* tmrSlideShow = nullptr;
    // Decodes the shown picture's source file off the window thread.
    TPictureDecoder* Decoder = nullptr;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolbarAndPopup();
    void CreateRegions();
    // Adds the main window's picture commands to a menu, in menu order.
    void AddMainPictureCommands(QMenu* menu) const;
    QAction* MainAction(const char* name) const;
    // Adds a main-window command by name, "-" for a separator or "delete" for the viewer's
    // own "Delete".
    void AddCommand(QMenu* menu, std::string_view name) const;

    void actNavPrevUpdate();
    void actNavNextUpdate();
    void actNavFirstUpdate();
    void actNavSlideShowUpdate();
    void actPicDeleteUpdate();

    // The slide-show flag and the timer change together.
    void SetSlideShow(bool on);
    // Unselects the main list's selection and selects row (when the page has it), then
    // shows it.
    void SelectAndShow(int row);
    // The main list's selected row (the shown picture), or -1.
    int CurrentRow() const;
    int ItemCount() const;
    void FillStatusBar(int row);
    // The decoded source picture, shown when it is still the current row's.
    void SourceArrived(const TDecodedPicture& picture);
    // Each text panel as wide as its text plus the margin; an empty panel takes no room.
    void FitStatusPanels(int margin);

    TPicturePages& Pages_;
    bool SlideShow_ = false;
    std::array<QLabel*, 5> Panels_{};
};
