#pragma once
// Turns every option of section Sort off (Asc included), so that a test or benchmark sets
// only the sort keys it means.
void ClearSortOptions();
