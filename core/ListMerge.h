#pragma once

#include <QHash>
#include <QList>
#include <algorithm>

// Merges this process's changes to a shared list into the list as another process left it on
// disk. `base` is the list as this process last read or wrote it, `mine` as it holds it now,
// `disk` as it stands in the file. Items are matched by key, the n-th item of a key in one list
// being the n-th of that key in the others. The result holds mine's items in mine's order, less
// those another process removed (in base, gone from disk), each as on disk when this process
// left it as it was in base; then the items another process added, in disk order. An item added
// on both sides counts once.
template <class Item, class KeyOf>
QList<Item> mergedWithDisk(const QList<Item>& base, const QList<Item>& mine,
                           const QList<Item>& disk, KeyOf keyOf) {
    using Key = decltype(keyOf(mine.first()));
    const auto byKey = [&](const QList<Item>& items) {
        QHash<Key, QList<Item>> groups;
        for (const Item& item : items) groups[keyOf(item)].append(item);
        return groups;
    };
    const QHash<Key, QList<Item>> baseItems = byKey(base);
    const QHash<Key, QList<Item>> diskItems = byKey(disk);
    QHash<Key, qsizetype> mineCounts;
    QList<Item> merged;
    for (const Item& item : mine) {
        const Key key = keyOf(item);
        const qsizetype n = mineCounts[key]++;
        const QList<Item> inBase = baseItems.value(key);
        if (n >= inBase.size()) {
            merged.append(item);  // added here
            continue;
        }
        const QList<Item> onDisk = diskItems.value(key);
        if (n >= onDisk.size()) continue;  // removed by another process
        merged.append(item == inBase[n] ? onDisk[n] : item);
    }
    QHash<Key, qsizetype> diskCounts;
    for (const Item& item : disk) {
        const Key key = keyOf(item);
        const qsizetype n = diskCounts[key]++;
        if (n >= std::max(baseItems.value(key).size(), mineCounts.value(key))) merged.append(item);
    }
    return merged;
}
