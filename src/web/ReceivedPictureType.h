#pragma once
// What a received file is. Hosts often answer with another type than the address or the
// engine's record names (Openverse's thumbnails are JPEGs whatever the source is), so a
// saved file's type, and with it its extension and the decoder the window uses, come from
// the file itself.
#include <cstddef>
#include <cstdint>
#include <string>

// How many of a file's first bytes ReceivedPictureType reads: a transfer keeps these as they
// arrive, so the type is told without reading the file back.
inline constexpr size_t ReceivedTypeBytes = 512;

// "JPG", "PNG" or "GIF": the type whose signature the bytes start with; else the type the
// Content-Type names; else the type of the address. Empty when the bytes are no picture at
// all: nothing arrived, the bytes are text (an error page, JSON), or the Content-Type names
// something other than a picture.
std::string ReceivedPictureType(const uint8_t* data, size_t size, const std::string& contentType,
                                const std::string& url);
