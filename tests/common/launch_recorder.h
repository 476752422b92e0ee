// A launcher that records what the program would have opened, instead of opening it.
#pragma once

#include "app/launcher.h"

#include <QList>
#include <QUrl>

namespace brindle::test {

// Installs itself as the program's launcher for its lifetime.
class LaunchRecorder final : public Launcher
{
public:
    LaunchRecorder();
    ~LaunchRecorder() override;

    bool open_url(const QUrl& url) override;

    QList<QUrl> launched;
    bool succeed = true; // what open_url answers
};

} // namespace brindle::test
