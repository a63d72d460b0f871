#pragma once

#include <QString>

// A tooltip text that shows `text` exactly, on one line. Qt takes a tooltip that looks like
// markup for markup, and a text from a mail server or the user may look so: it is escaped
// inside a document that is markup for certain.
QString plainToolTip(const QString& text);
