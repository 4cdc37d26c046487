#pragma once
// The window's long-lived connection, open and read while the object lives, as from the
// program's start-up on. Store operations open a connection of their own each time; with
// this one held they never close the database's last connection (which copies the log back
// into the file each time) and do not read the whole log again on opening.
//
//     TTestDatabase db;
//     TWindowConnection window; // after the database, so that it closes first
class TWindowConnection {
public:
    TWindowConnection();
    ~TWindowConnection();
    TWindowConnection(const TWindowConnection&) = delete;
    TWindowConnection& operator=(const TWindowConnection&) = delete;
};
