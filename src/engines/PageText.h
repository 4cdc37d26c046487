#pragma once
// A result page walked from front to back: the engine language cuts its records out of one.
#include "core/TextUtil.h"

#include <cstddef>
#include <string>
#include <string_view>

// A result page that is walked from front to back by repeated ExtractBetween calls.
//
// Cutting a field "removes everything before the end marker" from the text. On a plain
// std::string every removal moves the rest of the page, so walking a page of n bytes with
// k records costs O(n * k). TPageText keeps the whole buffer and only moves a start offset:
// removing a front part is O(1) and walking the page costs time linear in its size. What a
// caller sees is the same: the remaining text (View()/Text()) begins with the end marker
// of the last field found.
//
// Engine adapters keep a page as a TPageText, cut records with
// ExtractBetween(TPageText&, ...) and use Find/EraseFront/View where they need to look
// ahead or skip. Positions taken by Find are relative to the remaining text.
class TPageText {
public:
    static constexpr size_t npos = std::string_view::npos;

    TPageText() = default;
    explicit TPageText(std::string page) : Buffer_(std::move(page)) {}

    // Replaces the whole page.
    void Assign(std::string page) {
        Buffer_ = std::move(page);
        Start_ = 0;
    }

    // The remaining text, valid until the next Assign.
    std::string_view View() const { return std::string_view(Buffer_).substr(Start_); }
    // A copy of the remaining text.
    std::string Text() const { return std::string(View()); }
    size_t Size() const { return Buffer_.size() - Start_; }
    bool Empty() const { return Size() == 0; }

    // Position of the first occurrence of marker at or after from, counted in the remaining
    // text; npos when absent. An empty marker is never found.
    size_t Find(std::string_view marker, size_t from = 0) const;
    bool Contains(std::string_view marker) const { return Find(marker) != npos; }

    // Drops the first count bytes of the remaining text (all of it when count is larger).
    void EraseFront(size_t count) { Start_ += count < Size() ? count : Size(); }

private:
    std::string Buffer_;
    size_t Start_ = 0;
};

// ExtractBetween on a page text, in time proportional to the part of the page it reads.
bool ExtractBetween(TPageText& text, std::string_view start, std::string_view end,
                    std::string& field);
