/*
 * Turns any widget into a drop target without subclassing it, through an event hook that the
 * widget owns. The drag's source is first mapped to its view, and the same rule then decides on
 * entering, on each move and again at the drop. Drag events are consumed whether taken or refused,
 * and other events go on to the widget.
 */
#include "ui/DropTarget.h"

#include <QAbstractItemView>
#include <QDropEvent>

#include "ui/EventHook.h"

namespace {

// An item view may start its drags from its viewport; the list or tree itself is the source.
QObject* dragSource(const QDropEvent* event) {
    // Qt gives null here for a drag from another application, so the rule must cope with a null
    // source.
    QObject* source = event->source();
    if (source && !qobject_cast<QAbstractItemView*>(source))
        if (auto* view = qobject_cast<QAbstractItemView*>(source->parent())) return view;
    return source;
}

}  // namespace

void takeDrops(QWidget* target, std::function<bool(QObject*)> accepts,
               std::function<void(QObject*)> drop) {
    target->setAcceptDrops(true);
    new EventHook(target, [target, accepts, drop](QEvent* event) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                if (target->isEnabled() && accepts(dragSource(drag))) {
                    // accept() keeps the copy action, while acceptProposedAction() could restore a
                    // move, after which an item view removes the dragged rows.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* dropped = static_cast<QDropEvent*>(event);
                if (target->isEnabled() && accepts(dragSource(dropped))) {
                    dropped->setDropAction(Qt::CopyAction);
                    dropped->accept();
                    drop(dragSource(dropped));
                } else {
                    dropped->ignore();
                }
                return true;
            }
            default:
                return false;
        }
    });
}
