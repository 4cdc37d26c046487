#pragma once
// Where Kestra keeps its files: beside the program (a portable copy) or in the user's own
// folders (an installed program).
//
// A program folder that can be written and is not part of an installed tree keeps the
// options file, the database and the pictures beside the program. An installed tree is a
// program in a "bin" folder whose sibling "share/kestra" holds the delivered database: its
// program never writes beside itself, even where it could (root, an unpacked package), and
// so does a program in a folder it cannot write. Such a program keeps its options in the
// user's configuration folder ($XDG_CONFIG_HOME/kestra) and its database and pictures in
// the user's data folder ($XDG_DATA_HOME/kestra); the first start there copies the
// delivered database as the user's own. A relative XDG_CONFIG_HOME or XDG_DATA_HOME is
// ignored (~/.config, ~/.local/share stand instead); with no usable home the location
// carries a Problem() and the program makes nothing.
#include <string>

inline constexpr const char* DatabaseFileName = "Kestra.mdb";

class TDataLocation {
public:
    // Decides for the program's folder; touches no file.
    static TDataLocation For(const std::string& programDir);
    // Every file in folder, as for a portable program.
    static TDataLocation Beside(const std::string& folder);

    bool Portable() const { return Portable_; }
    // Each with a trailing "/".
    const std::string& ConfigDir() const { return ConfigDir_; }       // Kestra.ini
    const std::string& DataDir() const { return DataDir_; }           // Kestra.mdb, pictures
    const std::string& DeliveredDir() const { return DeliveredDir_; } // read-only template
    std::string TemplateDatabase() const;
    // Why the user's folders cannot be had (no usable home and no absolute XDG folders),
    // in plain words; "" when they can. A portable program needs none.
    const std::string& Problem() const { return Problem_; }

    // Makes the configuration and data folders and, when the data folder holds no
    // database, copies the delivered one there, writable by the user. Nothing to do for a
    // portable program. Returns an error text in plain words, or "" on success.
    std::string Prepare() const;

private:
    bool Portable_ = true;
    std::string ConfigDir_;
    std::string DataDir_;
    std::string DeliveredDir_;
    std::string Problem_;
};
