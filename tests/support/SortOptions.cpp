/*
 * Stores false into each listed atomic flag one by one. A reader on another thread may briefly see
 * some flags cleared and others not.
 */
#include "SortOptions.h"

#include "core/Globals.h"

void ClearSortOptions() {
    for (std::atomic<bool>* option :
         {&IniOptions.ByName, &IniOptions.BySize, &IniOptions.ByType, &IniOptions.ByCreateDate,
          &IniOptions.ByDownloadDate, &IniOptions.ByReferUrl, &IniOptions.ByReferrer,
          &IniOptions.ByWidth, &IniOptions.ByHeight, &IniOptions.ByWidthHeight, &IniOptions.ByBPP,
          &IniOptions.ByRelative, &IniOptions.ByPicUrl, &IniOptions.Asc})
        *option = false;
}
