#pragma once
// Moving the storage root when the user picks another storage folder: the move (MoveDir)
// runs off the window thread behind a progress dialog with Cancel, and stays all or
// nothing: a cancelled or failed move leaves every file where it was.
#include "desktop/DirCopy.h"

#include <QString>
#include <functional>

class QWidget;

// Moves oldRoot to newRoot, the dialog over owner; returns when the move has ended. A
// source folder that does not exist fails the move.
TMoveResult MoveStorageRootInBackground(QWidget* owner, const QString& oldRoot,
                                        const QString& newRoot);

// Tests: called on the moving thread before each file is copied, so that a test can hold
// the move there while it drives the dialog. Empty by default.
void SetStorageMoveStepHook(std::function<void()> hook);
