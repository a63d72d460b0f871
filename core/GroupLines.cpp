/*
 * Turns the group editor's free text into the form the tree stores. The text is cut into lines and
 * each loses its leading blanks; the lines are then either filtered, with a count of those
 * dropped, or made the children of one group node, unfiltered.
 */
#include "core/GroupLines.h"

#include <QSet>

QString withoutLeadingBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() &&
           (text[start] == QLatin1Char('\t') || text[start] == QLatin1Char(' ')))
        ++start;
    return text.mid(start);
}

QStringList textLines(const QString& text) {
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // split() gives an empty piece after a final line end: "a\nb\n" yields "a", "b" and "", and
    // the last one goes.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

CleanedGroupLines cleanGroupLines(const QStringList& lines, bool allowDuplicates) {
    CleanedGroupLines result;
    QSet<QString> seen;
    for (const QString& typed : lines) {
        // Compared as it will be stored, so that " a@x" and "a@x" are seen as the same line.
        const QString line = withoutLeadingBlanks(typed);
        // With duplicates off, "a@x", " a@x", "b" keeps one "a@x" and counts two removed; a line
        // failing several tests counts once.
        const bool repeated = !allowDuplicates && seen.contains(line);
        seen.insert(line);
        if (repeated || line.isEmpty() || !line.contains(QLatin1Char('@')))
            ++result.removed;
        else
            result.lines << line;
    }
    return result;
}

TextNode groupFromEditor(const QString& name, const QString& addressText) {
    TextNode group{withoutLeadingBlanks(name), {}};
    for (const QString& line : textLines(addressText))
        group.children << TextNode{withoutLeadingBlanks(line), {}};
    return group;
}
