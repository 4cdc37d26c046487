#pragma once
// What downloads cut short by a crash or a kill leave in the storage folder, cleared at
// start-up before anything downloads again.
//
// A source picture named after its URL holds its name with an empty file from the start
// of its transfer; a file being saved is written under a hidden temporary name
// (".kestra-*.part") and renamed when whole. A kill between the two leaves the empty
// file, or the temporary one, behind.

#include <ctime>
#include <string>

// For every picture still marked as downloading (call it before the marks are cleared):
// removes the empty files its name reservation may have left, that is, empty regular
// files among its numbered names that no stored picture of the search is saved under.
// Returns how many were removed.
int RemoveCutNameReservations();

// Removes the temporary files (".kestra-*.part") in the search folders under root and
// their thumbnail folders that were last written before notAfter (to the nanosecond), so a
// file being written by this run is never touched. Returns how many were removed.
int RemoveStalePartFiles(const std::string& root, const timespec& notAfter);

// RemoveStalePartFiles on the storage folder, on a thread of its own: a storage folder of
// a million pictures takes a while to list, and nothing waits for it.
void StartStalePartFileSweep();
