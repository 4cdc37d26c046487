#pragma once
// Source pictures for the preview pane and the viewer, decoded on a helper thread so that
// a large picture never holds up the window (thumbnails have their own: ThumbnailLoader).
// The window asks for the picture it is about to show and goes on; the answer is a QImage
// already fitted to the box asked for, from which the window makes what it draws. Each
// request makes the earlier ones stale: their answers are dropped, and one that has not
// begun is not run. The helper works on its own copy of the record, stores what loading
// measured (as a load on the window thread did) and never touches a widget.
#include "core/PictureInfo.h"
#include "ui/NewestRequestWorker.h"

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <cstdint>

struct TDecodedPicture {
    uint64_t Ticket = 0;
    int PictureId = 0;
    // False when the source file gave no picture.
    bool Loaded = false;
    // The picture scaled down to fit the box asked for, never enlarged.
    QImage Image;
    // The picture's own size in pixels.
    QSize OwnSize;
};
Q_DECLARE_METATYPE(TDecodedPicture)

class TPictureDecoder : public QObject {
    Q_OBJECT
public:
    explicit TPictureDecoder(QObject* parent = nullptr);

    // Asks for the record's source picture fitted into box (a JPEG is decoded at a
    // reduced size when that still gives enough pixels). The answer arrives through
    // Decoded, queued to the receiver's thread; it is current until the next request.
    void Request(const TPictureInfo& record, QSize box);
    // Makes every request stale (the row went, another picture is shown).
    void Drop();
    bool IsCurrent(const TDecodedPicture& picture) const {
        return Worker_.IsCurrent(picture.Ticket);
    }
    // Waits until no request is queued or running; false when the time ran out.
    bool WaitForDone(int msecs = -1) { return Worker_.WaitForDone(msecs); }

signals:
    void Decoded(const TDecodedPicture& picture);

private:
    TDecodedPicture Decode(const TPictureInfo& record, QSize box, uint64_t ticket) const;

    // One picture at a time: only the newest request matters. Its destructor drops the
    // request not begun and waits for the running one, so that no helper writes the store
    // once its owner is gone.
    TNewestRequestWorker Worker_{1};
};
