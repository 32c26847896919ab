#pragma once

#include "widgets/DialogService.h"

#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <functional>

// Records every box instead of showing it; answers with queued button indexes, else the default button. A
// box that can be closed from outside stays open for holdClosableMs first, as a clerk reading it would, with
// the event loop running; closed meanwhile, it gives kClosed and counts among closedByProgram.
class RecordingDialogService : public DialogService
{
public:
    int show(const MessageBoxRequest& request) override
    {
        requests.append(request);
        mostOpenAtOnce = std::max(mostOpenAtOnce, ++openNow);
        if (onShow)
            onShow(request);
        bool closed = false;
        if (request.closer && holdClosableMs > 0) {
            QEventLoop loop;
            QObject::connect(request.closer, &BoxCloser::closeBox, &loop, [&] {
                closed = true;
                loop.quit();
            });
            QTimer::singleShot(holdClosableMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --openNow;
        if (closed) {
            ++closedByProgram;
            return kClosed;
        }
        return answers.isEmpty() ? request.defaultButton : answers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList result;
        for (const auto& request : requests)
            result.append(request.text);
        return result;
    }

    QList<MessageBoxRequest> requests;
    QList<int> answers;
    std::function<void(const MessageBoxRequest&)> onShow;
    int holdClosableMs = 0;
    int closedByProgram = 0;
    int openNow = 0;
    int mostOpenAtOnce = 0;
};
