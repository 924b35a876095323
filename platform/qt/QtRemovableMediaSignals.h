// The receiver of the disk service's change signals: the bus delivers signals to slots only.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>

class TQtRemovableMediaSignals : public QObject
{
    Q_OBJECT
public:
    std::function<void()> OnSignal;
public Q_SLOTS:
    void Changed(const QDBusMessage &)
    {
        if (OnSignal) OnSignal();
    }
};
