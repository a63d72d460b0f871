#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Accepts or refuses drags over a target by a rule on their source, and runs `drop` on a drop;
// only copies are taken. The source given is the list or tree itself, even when the drag
// started from its viewport.
void takeDrops(QWidget* target, std::function<bool(QObject* source)> accepts,
               std::function<void(QObject* source)> drop);
