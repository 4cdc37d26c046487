#pragma once
// The sort commands of the picture pages and the option key each one sets, in menu order.
#include "core/IniOption.h"

#include <atomic>
#include <span>

struct TSortCommand {
    const char* Action;
    const char* Caption;
    std::atomic<bool> TIniOptions::*Key;
};

std::span<const TSortCommand> SortCommands();
