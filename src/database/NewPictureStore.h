#pragma once
// Storing a picture a crawl has just found, under an identifier of its own.
//
// A new PictureId falls with the clock (NewPictureId): a picture found at a moment draws one
// of PictureIdSpread values above the base of that moment, and the base falls by about 4.6
// a second. A harvest that finds pictures faster than that fills this window, so a drawn
// identifier may be taken. A taken one is drawn again a few times; after that the picture
// takes the free value next below the lowest identifier in use below the window - a value
// the clock would hand out a little later anyway, so sorting by PictureId still lists it
// among the later pictures. No picture is lost to a taken identifier.
//
// Crawl threads store at once. The values below the window are handed out one by one under
// a lock, so no value is handed out twice by one run (an identifier whose picture was
// deleted since is not handed out again either: the window may still count it as
// downloaded); between two threads that try the same value the database's key decides and
// the loser tries the next one.
#include "core/DateTime.h"
#include "core/PictureInfo.h"
#include "database/InsertResult.h"

#include <cstdint>
#include <functional>
#include <vector>

// Identifiers drawn in the window before a picture goes below it.
inline constexpr int PictureIdDraws = 8;
// How far below the window the free value is looked for: about 168 days of the clock, far
// more than any harvest needs, and far less than the 29 years after which the identifiers
// come round again (so old pictures never count as being below the window).
inline constexpr uint32_t PictureIdReach = 1u << 26;

// Stores record as a picture found at foundAt and sets its PictureId to the identifier
// stored. draw gives the identifiers tried first; empty: NewPictureId's draw at foundAt.
// Failed when the store fails for another reason than a taken identifier (written to the
// debug trace).
TInsertResult StoreNewPicture(TPictureInfo& record, TDateTime foundAt,
                              const std::function<int32_t()>& draw = {});

// What became of a record handed to StoreNewPictures.
enum class TNewPictureOutcome {
    Stored,
    Held,   // the search holds (or once held) its source address: passed over
    Failed, // not stored (traced)
};

// The records one result page found, each as StoreNewPicture stores it, with its provenance
// when it has one, all in one transaction: a page's rows cost one commit instead of one
// each. Each stored record's source address enters table HeldAddress in the same
// transaction, so no other crawl or worker sees the row without it. With passOverHeld, a
// record whose address the search already holds there is not stored (Held); without it
// every record is stored. All Failed when the transaction failed (traced).
std::vector<TNewPictureOutcome> StoreNewPictures(const std::vector<TPictureInfoPtr>& records,
                                                 TDateTime foundAt, bool passOverHeld = true,
                                                 const std::function<int32_t()>& draw = {});
