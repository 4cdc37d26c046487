#pragma once
// Deleting a picture of the main window's picture pages: its row in table Picture, its
// source and thumbnail files, and its list item. The "Delete" commands of the picture list
// and of the viewer use it for each picture they delete.
class TPicturePages;

// Deletes the picture of the list item at row (a row outside the list does nothing). A
// store or file error goes to the debug trace and the other steps still run; the item is
// removed in any case. The page is not refilled and the counts keep their values until the
// next page load.
void DeletePictureItem(TPicturePages& pages, int row);
