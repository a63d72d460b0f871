#pragma once

// The six windows of the program: each created once, in this order, and living for the whole
// run (composer, settings dialog, group editor, about box, progress box, reception desk).
void createWindows();
// Deletes them, last created first, and clears their global pointers.
void destroyWindows();
