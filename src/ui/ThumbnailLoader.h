#pragma once
// Thumbnails that must be decoded from a picture's source file are made on helper threads,
// so that a page of large sources never holds up the window. A thumbnail file is cheap to
// read and stays on the window thread (LoadThumbnailFile); only the slow case comes here.
//
// Each request carries the loader's generation at the time it was made. The window starts
// a new generation whenever the thumbnails it waits for lose their rows (the page is
// cleared, the thumbnail size changes); results of an older generation are dropped, and
// requests that have not started yet are not run at all. Helper threads work on their own
// copy of the picture record and never touch a widget: they hand back plain values.
#include "core/PictureInfo.h"
#include "imaging/Graphic.h"
#include "imaging/ThumbData.h"
#include "ui/NewestRequestWorker.h"

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <cstdint>

// What a helper thread hands back for one picture.
struct TThumbnailResult {
    uint64_t Generation = 0;
    int PictureId = 0;
    // NoPicture when neither file gave a picture (MakeThumbnail).
    TThumbnailOutcome Outcome = TThumbnailOutcome::NoPicture;
    // The picture fitted to the thumbnail box, with its kind and colour depth.
    QImage Image;
    TGraphicKind Kind = TGraphicKind::Jpeg;
    int BitsPerPixel = 0;

    // The fitted picture as the holder keeps it.
    TGraphicPtr Graphic() const;
};
Q_DECLARE_METATYPE(TThumbnailResult)

// The window thread's part of MakeThumbnail: the thumbnail file alone, fitted to the
// options ThumbWidth x ThumbHeight. NoPicture when the file is missing, too small or
// damaged, NotMade when it cannot be fitted; the holder is then unchanged.
TThumbnailOutcome LoadThumbnailFile(TThumbData& holder);

// True when the record's source file exists, is larger than the source file threshold and
// is of a type that has a reader, so that decoding it may give a thumbnail.
bool SourceFileLoadable(const TPictureInfo& record);

class TThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit TThumbnailLoader(QObject* parent = nullptr);

    // Asks for the record's thumbnail (LoadThumbnail on a copy of the record). The answer
    // arrives through Loaded, queued to the thread the receiver lives in.
    void Request(const TPictureInfo& record);
    // Makes every earlier request stale and drops those that have not started.
    void NewGeneration() { Worker_.StartOver(); }
    uint64_t Generation() const { return Worker_.Ticket(); }
    bool IsCurrent(const TThumbnailResult& result) const {
        return Worker_.IsCurrent(result.Generation);
    }
    // Waits until no request is queued or running; false when the time ran out.
    bool WaitForDone(int msecs = -1) { return Worker_.WaitForDone(msecs); }

signals:
    void Loaded(const TThumbnailResult& result);

private:
    // Its destructor drops the requests that have not started and waits for the running
    // ones, so that no helper writes into the storage folder or the store after the window
    // is gone.
    TNewestRequestWorker Worker_;
};
