// Listing a column's directory as plain records: made on the window's thread, filled on an I/O
// worker (which touches nothing of the program), and taken into the column on the window's
// thread again.
#pragma once

#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/options/OptionsDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a listing needs of the program, copied when it is asked for.
struct TListingRequest
{
    std::string Path; // with its trailing "/"
    std::string SortMode;
    bool SeparateDirs = true, SeparateLinks = true, SeparatePrograms = true, SeparateDocuments = true;
    bool DirsAtEnd = false;
    bool ShowFilesGroup = true;
    TExtensionList Documents, Programs;
    // The directory monitor's facts are gathered too (a column that is shown).
    bool GatherMonitorFacts = false;
};

// The listing: the items grouped and sorted, the counters, or the failure's errno.
struct TListingResult
{
    bool Listed = false;
    int Error = 0;
    std::vector<std::unique_ptr<TPanelItem>> Items; // each a TFileListData
    int DirectoryCount = 0, LinkCount = 0, ProgramCount = 0, DocumentCount = 0, GenericCount = 0,
        EncryptedCount = 0;
    std::int64_t TotalSize = 0;
    TDirectoryMonitor::TFacts Monitor;
    // For the inner folder of an archive: the archive, the inner folder, and what stopped the
    // reading of a damaged archive (empty when it was read to its end).
    std::string Archive, ArchiveInner, ArchiveDamage;
    std::uint64_t ArchiveUnreadableNames = 0; // members left out for names that cannot be read
};

// The request for the directory of a title under the program's options now.
TListingRequest ListingRequestFor(const std::string &path, const std::string &sortMode);
// Lists the directory: any thread; reads only the request.
void RunListing(const TListingRequest &request, TListingResult &result);
