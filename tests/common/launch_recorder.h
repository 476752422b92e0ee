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

    LaunchResult open_url(const QUrl& url) override;
    LaunchResult open_file_passing(const QString& path, int inherited_descriptor) override;
    LaunchResult start_program(const ProgramStart& start) override;

    QList<QUrl> launched; // every URL and file opened, in order
    QList<int> passed_descriptors; // the descriptor of each open_file_passing, in order
    QList<ProgramStart> programs; // every program started, in order
    bool succeed = true; // what every call answers
    QString failure_reason = QStringLiteral("No program on this system opens this kind of file."); // when not

private:
    LaunchResult answer() const;
};

} // namespace brindle::test
