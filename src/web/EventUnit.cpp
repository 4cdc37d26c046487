#include "web/EventUnit.h"

#include "core/DebugTrace.h"
#include "database/PictureStore.h"
#include "imaging/Graphic.h"
#include "imaging/PictureHeader.h"
#include "web/HttpClient.h"

#include <limits>

TEventUnit::TEventUnit(TFilterPtr filter, const std::string& buffer, int pictureId,
                       std::string type)
    : FilterRec(std::move(filter)), PicType(std::move(type)), PictureId(pictureId), Buffer(buffer) {
}

uint64_t TEventUnit::Threshold() const {
    if (PicType == "JPG")
        return JpgProbeThreshold;
    if (PicType == "PNG")
        return PngProbeThreshold;
    if (PicType == "GIF")
        return GifProbeThreshold;
    return std::numeric_limits<uint64_t>::max(); // another type is never probed
}

void TEventUnit::Measure(int& width, int& height, int& depth) const {
    const auto* data = reinterpret_cast<const uint8_t*>(Buffer.data());
    TPictureHeader header = ReadPictureHeader(PicType, data, Buffer.size(), ScreenColorDepth());
    if (!header.Ok()) {
        const char* why =
            header.Status == THeaderStatus::NeedMore ? "ends before its header" : "is damaged";
        KESTRA_TRACE("picture " + std::to_string(PictureId) + " (" + PicType + ", " +
                     std::to_string(Buffer.size()) + " bytes) " + why);
        depth = -1;
        return;
    }
    width = header.Width;
    height = header.Height;
    depth = header.BitsPerPixel;
}

bool TEventUnit::WorkProgress(THttpClient& client, uint64_t bytesSoFar) {
    if (Decided)
        return true;
    if (bytesSoFar <= Threshold())
        return true;
    int width = 0, height = 0, depth = -1;
    Measure(width, height, depth);
    if (!FilterRec || FilterRec->IsBPPAccepted(depth)) {
        client.SetAbortMark(0);
        Decided = true;
        // A failure to store is traced by the store; the picture still arrives.
        UpdatePictureDims(width, height, depth, PictureId);
        return true;
    }
    client.SetAbortMark(ProbeRejectedMark);
    return false;
}
