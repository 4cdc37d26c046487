// The regions of the main window, from the outside in: the left pane (search and filter
// tabs over the preview), the right pane (picture pages or filter details), the status bar.
#include "core/Globals.h"
#include "ui/ActionList.h"
#include "ui/MainForm.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/StatusPane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Starting width of the left pane; CreateRegions gives the right pane the rest of 726 pixels, so
// 726 - 220 - 3 = 503.
constexpr int LeftPaneWidth = 220;
constexpr int SplitterWidth = 3;
constexpr int LeftTopHeight = 167;
constexpr int NavBarHeight = 30;

// Wraps content in a page with no margins or spacing, so the content fills the tab or stack page.
// With null content the page stays empty, as the two filter pages do.
QWidget* PageWith(QWidget* content, const char* name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    return page;
}

// The Window colour is painted only with autoFillBackground on; without it a plain QWidget shows
// its parent's background and the colour change has no effect.
void Paint(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
} // namespace

// Left pane has stretch 0 and right pane stretch 1, so resizing the window changes only the right
// pane. Collapsing is off, so neither pane can be dragged to zero width.
void TMainForm::CreateRegions() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splLeft");
    splitter->setHandleWidth(SplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(CreateLeftPane());
    splitter->addWidget(CreateRightPane());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({LeftPaneWidth, 726 - LeftPaneWidth - SplitterWidth});
    setCentralWidget(splitter);

    // The status pane is created after the splitter, so it starts below the whole central area and
    // not inside either pane.
    statPic = new TStatusPane(this);
    setStatusBar(statPic);
}

// A vertical splitter with the Search/Filter tabs on top and the preview below. It creates
// pcLeftTop, lvSearch, tsSearch, tsFilterList and ImgDemo, which later steps such as CreatePopups
// use.
QWidget* TMainForm::CreateLeftPane() {
    auto* pnlLeft = new QSplitter(Qt::Vertical);
    pnlLeft->setObjectName("pnlLeft");
    pnlLeft->setHandleWidth(SplitterWidth);
    pnlLeft->setChildrenCollapsible(false);

    pcLeftTop = new QTabWidget;
    pcLeftTop->setObjectName("pcLeftTop");
    pcLeftTop->setTabPosition(QTabWidget::South);
    lvSearch = new TSearchListPane;
    tsSearch = PageWith(lvSearch, "tsSearch");
    tsFilterList = PageWith(nullptr, "tsFilterList");
    pcLeftTop->addTab(tsSearch, "Search");
    pcLeftTop->addTab(tsFilterList, "Filter");
    // Switching tabs calls pcLeftTopChange; the page index is 0 for Search and 1 for Filter,
    // following the addTab order above.
    connect(pcLeftTop, &QTabWidget::currentChanged, this, &TMainForm::pcLeftTopChange);

    auto* pnlLeftCenter = new QWidget;
    pnlLeftCenter->setObjectName("pnlLeftCenter");
    // Mid grey behind the preview, visible wherever the picture does not cover the pane.
    Paint(pnlLeftCenter, QColor(128, 128, 128));
    ImgDemo = new TPreviewPane;
    auto* centerLayout = new QVBoxLayout(pnlLeftCenter);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->addWidget(ImgDemo);

    pnlLeft->addWidget(pcLeftTop);
    pnlLeft->addWidget(pnlLeftCenter);
    pnlLeft->setStretchFactor(0, 0);
    pnlLeft->setStretchFactor(1, 1);
    // Top 167 pixels for the tabs and 545 - 167 = 378 for the preview; with the stretch factors
    // only the preview grows.
    pnlLeft->setSizes({LeftTopHeight, 545 - LeftTopHeight});
    pnlLeft->setMinimumWidth(20);
    pnlLeft->resize(LeftPaneWidth, pnlLeft->height());
    return pnlLeft;
}

// Stack page 0 holds the picture list with its navigation bar, and page 1 is the filter details
// page; the addWidget order fixes these indices.
QWidget* TMainForm::CreateRightPane() {
    pcRightCenter = new QStackedWidget;
    pcRightCenter->setObjectName("pcRightCenter");

    lvPicData = new TPictureListView;
    auto* pictures = new QWidget;
    auto* layout = new QVBoxLayout(pictures);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives all spare height to the list, while the bar keeps its fixed 30 pixels.
    layout->addWidget(lvPicData, 1);
    layout->addWidget(CreateNavigationBar());

    pcPictures = new QTabWidget;
    pcPictures->setObjectName("pcPictures");
    pcPictures->setTabPosition(QTabWidget::South);
    pcPictures->addTab(pictures, "Pictures");

    tsPicData = PageWith(pcPictures, "tsPicData");
    tsFilter = PageWith(nullptr, "tsFilter");
    pcRightCenter->addWidget(tsPicData);
    pcRightCenter->addWidget(tsFilter);
    return pcRightCenter;
}

// One text-only button per navigation action, named after its action: "actNavFirst" becomes
// "btnNavFirst". Each button's state and click come from the bound QAction.
QWidget* TMainForm::CreateNavigationBar() {
    pnlNav = new QWidget;
    pnlNav->setObjectName("pnlNav");
    pnlNav->setFixedHeight(NavBarHeight);
    auto* layout = new QHBoxLayout(pnlNav);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->setSpacing(2);
    for (const char* name : {"actNavFirst", "actNavPrev", "actNavNext", "actNavLast"}) {
        auto* button = new QToolButton;
        button->setObjectName(QString(name).replace("act", "btn"));
        button->setDefaultAction(ActManMain->Find(name));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedSize(33, 20);
        // Clicking a navigation button never takes keyboard focus, so focus stays where it was.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    layout->addSpacing(6);
    layout->addWidget(new QLabel("Pages:"));
    edtPicPageNum = new QLineEdit;
    edtPicPageNum->setObjectName("edtPicPageNum");
    edtPicPageNum->setFixedWidth(41);
    // Three characters allow page numbers up to 999.
    edtPicPageNum->setMaxLength(3);
    // The form's eventFilter sees this edit's events, such as key presses, before the edit does.
    edtPicPageNum->installEventFilter(this);
    layout->addWidget(edtPicPageNum);
    lblPicPageInfo = new QLabel;
    lblPicPageInfo->setObjectName("lblPicPageInfo");
    // Stretch 1 lets the page info label take the rest of the bar's width.
    layout->addWidget(lblPicPageInfo, 1);
    return pnlNav;
}
