#pragma once
// Picture records cut out of an HTML result page by the markers of an engine's definition.
#include "core/PictureInfo.h"
#include "engines/EngineDefinition.h"
#include "engines/PageText.h"

// Keeps only what follows the definition's last KeepAfterLast marker, when the page has
// one, so that pictures above the results (navigation, advertising) are never read.
void PrepareHtmlPage(const TEngineDefinition& engine, TPageText& page);

// Cuts the next record, consuming the page: every field is cut before any is decoded, so a
// field that fails to decode still leaves the page after its result. The record is empty
// (not IsValid) when nothing is found. Throws EUrlDecodeError.
TPictureInfoPtr CutHtmlRecord(const TEngineDefinition& engine, TPageText& page);
