#include "core/OffThread.h"

#include <QEventLoop>
#include <QThread>

void runOffUiThread(const std::function<void()>& call) {
    std::exception_ptr failure;
    QThread* worker = QThread::create([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished()) loop.exec();
    worker->wait();
    delete worker;
    if (failure) std::rethrow_exception(failure);
}
