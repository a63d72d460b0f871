#pragma once

#include <QString>
#include <stdexcept>

// The failure to read or write one of the data files, naming the file and the reason.
inline std::runtime_error fileError(const QString& path, const QString& reason) {
    return std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
}
