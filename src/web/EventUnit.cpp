#include "web/EventUnit.h"

#include "core/DebugTrace.h"
#include "database/PictureStore.h"
#include "imaging/Graphic.h"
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

namespace {
// The type the bytes say they are, else the expected one: a host may send another type
// than the address names.
std::string TypeOfBytes(const uint8_t* data, size_t size, const std::string& expected) {
    std::string sniffed = SniffPictureType(data, size);
    return sniffed.empty() ? expected : sniffed;
}
} // namespace

TPictureHeader TEventUnit::ReadHeader() const {
    const auto* data = reinterpret_cast<const uint8_t*>(Buffer.data());
    return ReadPictureHeader(TypeOfBytes(data, Buffer.size(), PicType), data, Buffer.size(),
                             ScreenColorDepth());
}

bool TEventUnit::Decide(THttpClient& client, const TPictureHeader& header) {
    // A header that cannot be read has no depth the filter accepts.
    int depth = -1;
    if (header.Ok())
        depth = header.BitsPerPixel;
    else
        KESTRA_TRACE(
            "picture " + std::to_string(PictureId) + " (" + PicType + ", " +
            std::to_string(Buffer.size()) + " bytes) " +
            (header.Status == THeaderStatus::NeedMore ? "ends before its header" : "is damaged"));
    if (!FilterRec || FilterRec->IsBPPAccepted(depth)) {
        Decided = true;
        client.SetAbortMark(0);
        // A failure to store is traced by the store; the picture still arrives.
        UpdatePictureDims(header.Width, header.Height, depth, PictureId);
        return true;
    }
    client.SetAbortMark(ProbeRejectedMark);
    return false;
}

bool TEventUnit::WorkProgress(THttpClient& client, uint64_t bytesSoFar) {
    if (Decided)
        return true;
    if (bytesSoFar <= Threshold())
        return true;
    TPictureHeader header = ReadHeader();
    if (header.Status != THeaderStatus::NeedMore)
        return Decide(client, header);
    if (bytesSoFar < ProbeHeaderLimit)
        return true; // the header is still arriving
    KESTRA_TRACE("picture " + std::to_string(PictureId) + " has no complete header in its first " +
                 std::to_string(bytesSoFar) + " bytes: accepted, measured once whole");
    Decided = true;
    MeasureWhenWhole_ = true;
    client.SetAbortMark(0);
    return true;
}

void TEventUnit::MeasureWhole(const uint8_t* data, size_t size) {
    TPictureHeader header =
        ReadPictureHeader(TypeOfBytes(data, size, PicType), data, size, ScreenColorDepth());
    if (header.Ok())
        UpdatePictureDims(header.Width, header.Height, header.BitsPerPixel, PictureId);
}

bool TEventUnit::WorkEnd(THttpClient& client) {
    if (MeasureWhenWhole_)
        return true; // accepted; measured from the whole picture
    // A picture no larger than the threshold was never probed, as it always was.
    if (Decided || Buffer.size() <= Threshold())
        return true;
    return Decide(client, ReadHeader());
}
