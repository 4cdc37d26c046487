#pragma once
// The outcome of an insert whose key the program draws at random (PictureId, SearchId):
// the caller draws a new identifier when the key is taken and gives up on other failures.
enum class TInsertResult {
    Inserted, // the row is stored
    IdTaken,  // a row with the same key exists; nothing was stored
    Failed,   // any other failure (written to the debug trace); nothing was stored
};
