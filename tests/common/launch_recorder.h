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
    bool open_file_passing(const QString& path, int inherited_descriptor) override;
    bool start_program(const ProgramStart& start) override;

    QList<QUrl> launched; // every URL and file opened, in order
    QList<int> passed_descriptors; // the descriptor of each open_file_passing, in order
    QList<ProgramStart> programs; // every program started, in order
    bool succeed = true; // what every call answers
};

} // namespace brindle::test
