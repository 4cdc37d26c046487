#pragma once
// Saving downloaded picture files. A file is written under a temporary name in its own
// folder (TPictureFileWriter, as the bytes arrive) and then renamed over the picture's
// name, so a file under a picture's name is always whole: a crash, a full disk or a failed
// write leaves at most a temporary file (".kestra-*.part", a hidden name no picture file
// ever gets).
#include "core/DateTime.h"
#include "web/PictureFileWriter.h" // the temporary names

#include <string>

// Writes bytes to path, replacing any file there; missing folders are made. Throws
// EFileError and leaves neither a temporary file nor a changed file behind.
void SavePictureFile(const std::string& path, const std::string& bytes);

// Sets the file's last-write time to a local date-time (whole seconds). Throws EFileError.
void SetFileLastWriteTime(const std::string& path, TDateTime time);
