#pragma once
// The picture pages of the main window: the pictures of the current search page by page in
// the picture list, the page number box and its label, the sort and view commands, the
// items and their thumbnails (those from source files made on helper threads by
// ThumbnailLoader), the preview and the status panels of the selected picture.
//
// The pages know of the window only what TPicturePagesHost offers: the current search.
// The window creates the widgets and hands them over; the picture commands and the viewer
// work on the pages' selection. The code is split: PicturePages.cpp (paging, sorting,
// views), PictureItems.cpp (items, preview, status, selection, viewer) and
// PictureThumbnails.cpp (thumbnails).
#include "core/PictureInfo.h"

#include <QImage>
#include <QObject>
#include <deque>

class QLabel;
class QLineEdit;
class QWidget;
class TActionList;
class TPictureListView;
class TPreviewPane;
class TStatusPane;
class TPictureDecoder;
class TThumbnailLoader;
struct TDecodedPicture;
struct TPictureItem;
struct TThumbnailResult;

// What the picture pages need of the window that holds them.
class TPicturePagesHost {
public:
    // SearchId of the search whose pictures are shown, 0 when there is none.
    virtual int CurrentSearchId() const = 0;

protected:
    ~TPicturePagesHost() = default;
};

// The widgets the pages work with; the window owns them.
struct TPicturePagesWidgets {
    TPictureListView* List = nullptr;
    QLineEdit* PageNumber = nullptr;
    QLabel* PageInfo = nullptr;
    TPreviewPane* Preview = nullptr;
    TStatusPane* Status = nullptr;
    TActionList* Actions = nullptr;
};

class TPicturePages : public QObject {
    Q_OBJECT
public:
    TPicturePages(TPicturePagesHost& host, const TPicturePagesWidgets& widgets,
                  QObject* parent = nullptr);
    // Waits for the helper threads that make thumbnails first.
    ~TPicturePages() override;

    // --- State other parts read (user-interface thread only) ---
    int PictureCount = 0;
    int CurrentPage = 1;
    int CurrentSearchId() const { return Host_.CurrentSearchId(); }
    // Pages of PictureCount at PicPerPage: 0 for no pictures, else the rounded-up quotient.
    int PageCount() const;
    // PicPerPage, at least 1.
    static int PicPerPage();
    // The window the pages stand in: the owner of their message boxes and dialogs.
    QWidget* Window() const;

    TPictureListView* const lvPicData;
    QLineEdit* const edtPicPageNum;
    QLabel* const lblPicPageInfo;
    TPreviewPane* const ImgDemo;
    TStatusPane* const statPic;
    TActionList* const ActManMain;
    // Makes the thumbnails that must be decoded from source files, off the window thread.
    TThumbnailLoader* ThumbLoader = nullptr;
    // Decodes the source picture that the preview shows, off the window thread.
    TPictureDecoder* PreviewDecoder = nullptr;

    // --- Pages (PicturePages.cpp) ---
    void LoadPicturePage(int searchId, int page);
    // The current page read again, its selected pictures, the current one and the scroll
    // position kept (the pictures that are still on it).
    void ReloadPage();
    void UpdatePageInfo();
    void PrevPage();
    void NextPage();
    void actNavFirstExecute();
    void actNavLastExecute();
    void edtPicPageNumKeyDown();
    void ApplySortChecks();
    void ClearSortKeys();
    // A sort command, or the popup's "Referrer" entry (actionName null).
    void actSortByExecute(const char* actionName);
    void actSortAscendExecute();
    void actSortDescantExecute();
    void actSortUpdate();
    void actViewDetailExecute();
    void actViewThumbnailExecute();

    // --- Items (PictureItems.cpp) ---
    // The row of the new item, or -1 when the picture has no loadable thumbnail.
    int AddPictureItem(TPictureInfoPtr record);
    void ClearPictureItems();
    void RefreshItemFromStore(int pictureId);
    void ShowNewestPicture(TPictureInfoPtr record, bool replacePage);
    void ShowPreview(const QImage& picture, const TPictureInfo& record);
    void ShowPictureStatus();
    void lvPicDataSelectItem(int row);
    void lvPicDataDblClick();
    // Selection commands of the picture list.
    void SelectAllPictures();
    void InvertPictureSelection();
    // Opens the viewer at the first selected picture (double-click, "View", "Slide Show").
    void OpenViewer(bool slideShow);
    void actPicViewExecute();
    void actPicSlideShowExecute();

    // --- Thumbnails (PictureThumbnails.cpp) ---
    void RefreshThumbnails();
    // The thumbnail size changed: every item forgets its thumbnail, and thumbnails still
    // being made for the old size are dropped.
    void ForgetThumbnails();
    // Before files of the storage folder go away under the helper threads that make
    // thumbnails: requests not begun are dropped and the running ones finish, so none
    // writes a thumbnail file afterwards. ResumeThumbnails asks again for the items that
    // still wait.
    void PauseThumbnails();
    void ResumeThumbnails();
    // PauseThumbnails in two halves, for a caller that waits off the window thread: the
    // first drops (window thread), the second waits for the running ones (any thread;
    // false when msecs ran out first, so 0 asks whether any still runs).
    void DropThumbnailRequests();
    bool WaitForThumbnailHelpers(int msecs = -1);

private:
    void SetSortDirection(bool ascending);
    bool StartThumbnail(TPictureItem& item);
    bool RemoveItemIfNoThumbnail(int row);
    void DropPictureItem(int row);
    void ThumbnailArrived(const TThumbnailResult& result);
    void ThumbnailFailed(int row);
    void PreviewSourceArrived(const TDecodedPicture& picture);
    void RefillPage();
    // An item that gave no thumbnail while its search's folder is missing stays on the page
    // without its picture, and the status bar says (once) which folder is missing. False
    // when the folder is there: the item's files are then missing or unreadable.
    bool KeepWithoutPicture(TPictureItem& item);
    // The item of a picture whose files lie on another machine: a placeholder naming it.
    void KeepElsewhere(TPictureItem& item);
    void ForgetStorageNotice();

    TPicturePagesHost& Host_;
    // Records of the page's query after the ones shown: they replace pictures whose
    // thumbnail turns out not to load once it has been made on a helper thread.
    std::deque<TPictureInfoPtr> PageReserve_;
    // The picture whose thumbnail the preview waits for (the newest picture, or a selected
    // one that had nothing to show yet); 0 for none.
    int PreviewAwaitsId_ = 0;
    // What the status bar says about a missing storage folder on this page; empty when it
    // said nothing.
    QString StorageNotice_;
};
