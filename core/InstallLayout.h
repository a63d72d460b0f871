#pragma once

#include <QString>

// How a copy of the program tells that it is installed, and where an installed copy keeps its
// files: an installed folder such as /usr/bin is not writable, and is shared by every user.
namespace installlayout {

// Where an installed copy's help file lies: ../share/velkin from the program's folder. A copy
// whose help file is there is an installed one.
QString installedHelpFile(const QString& programFolder);

// The settings folder of an installed copy: $XDG_CONFIG_HOME/velkin, or ~/.config/velkin when
// the variable is unset, empty or not an absolute path (which the XDG rules say to ignore).
QString configFolder(const QString& xdgConfigHome, const QString& home);

// Makes the folder, with its missing parents, readable by its owner only; a folder that exists
// is left as it is. Empty when the folder is there, else the system's reason.
QString makePrivateFolder(const QString& path);

}  // namespace installlayout
