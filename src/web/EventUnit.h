#pragma once
// The early colour-depth check. When a search's filter limits the colour depth, the
// download worker attaches a probe to the transfer of a source picture. As soon as more
// than the threshold of the picture's type has arrived, the probe reads width, height and
// depth from the bytes received so far. A picture within the limits has its measurements
// stored and is left to arrive; any other picture is stopped at once (the probe marks the
// client and closes the transfer), so that its remaining bytes are never fetched.
//
// A header longer than the threshold (a camera JPEG with an EXIF preview of tens of KB)
// is waited for: the probe looks again as more arrives and decides once the header is
// complete. Without a complete header at ProbeHeaderLimit the picture is accepted and
// measured once it has arrived whole. A damaged header is rejected as soon as it shows,
// and so is a picture that ends before its header does.
//
// The probe sees the first bytes of the transfer: the worker writes the body to the
// picture's file as it arrives and keeps a copy of its beginning for the probe until the
// probe has decided (at most ProbeHeaderLimit and the piece that crossed it). A picture
// accepted without a header is measured from its file once whole (MeasureWhole).
//
// One probe per transfer attempt. It runs on the worker's thread inside the transfer,
// between two writes of the client into the buffer, so reading the buffer needs no lock.
#include "core/Filter.h"
#include "imaging/PictureHeader.h"

#include <cstdint>
#include <string>

class THttpClient;

// Bytes that must have arrived (strictly more) before the first probe of each type.
inline constexpr uint64_t JpgProbeThreshold = 3 * 1024;
inline constexpr uint64_t PngProbeThreshold = 3 * 1024;
inline constexpr uint64_t GifProbeThreshold = 1024;
// Bytes after which a header still incomplete no longer holds the picture back.
inline constexpr uint64_t ProbeHeaderLimit = 256 * 1024;
// The client's abort mark when the probe rejected the picture.
inline constexpr int ProbeRejectedMark = 1;

class TEventUnit {
public:
    // buffer: the first bytes of the transfer as they arrive, kept by the worker; the probe
    // only reads it.
    TEventUnit(TFilterPtr filter, const std::string& buffer, int pictureId, std::string type);

    // The client's progress: bytesSoFar body bytes have arrived into the buffer. Returns
    // false when the transfer must stop (the picture is rejected); the client's abort mark
    // then says why.
    bool WorkProgress(THttpClient& client, uint64_t bytesSoFar);
    // The transfer has completed. Decides on a picture whose header was still incomplete
    // (the buffer then holds the whole picture, which is shorter than ProbeHeaderLimit).
    // False when the picture is rejected (the client's abort mark says so).
    bool WorkEnd(THttpClient& client);
    // True when the picture was accepted at ProbeHeaderLimit without a complete header: it
    // is to be measured with MeasureWhole once it has arrived.
    bool MeasuresWhenWhole() const { return MeasureWhenWhole_; }
    // Reads the header from the whole picture and stores the measurements it finds.
    void MeasureWhole(const uint8_t* data, size_t size);

    const TFilterPtr FilterRec;
    const std::string PicType;
    bool Decided = false; // accepted: nothing more to do
    const int PictureId;
    const std::string& Buffer;

private:
    uint64_t Threshold() const;
    // The header as far as the buffer holds it.
    TPictureHeader ReadHeader() const;
    // Accepts or rejects by a header read whole or found damaged.
    bool Decide(THttpClient& client, const TPictureHeader& header);

    bool MeasureWhenWhole_ = false; // accepted at ProbeHeaderLimit without a header
};
