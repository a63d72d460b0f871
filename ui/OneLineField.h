#pragma once

class QLineEdit;

// A one-line field never holds a line break or a NUL: each one typed, pasted, dropped or set by
// the program becomes a blank, so that a line written from the field stays one line in its file.
void keepOnOneLine(QLineEdit* field);
