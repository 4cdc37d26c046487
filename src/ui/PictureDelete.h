#pragma once
// Deleting a picture of the main window's picture pages: its row in table Picture, its
// source and thumbnail files, and its list item. The "Delete" commands of the picture list
// and of the viewer use it for each picture they delete.
class TPicturePages;
class TPictureInfo;

// The user's delete of one picture: its row (the search forgets its address), its source
// file (when the picture has one of its own) and its thumbnail file. A store or file error
// goes to the debug trace and the other steps still run.
void DeletePictureByUserWithFiles(const TPictureInfo& record);

// Deletes the picture of the list item at row (a row outside the list does nothing). A
// store or file error goes to the debug trace and the other steps still run; the item is
// removed in any case. The page is not refilled and the counts keep their values until the
// next page load.
void DeletePictureItem(TPicturePages& pages, int row);
