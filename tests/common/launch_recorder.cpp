// A launcher that records what the program would have opened.
#include "common/launch_recorder.h"

using brindle::app::set_launcher;

namespace brindle::test {

// Stands in as the launcher from construction to destruction: each call is stored, then answered
// by answer(), which reads succeed and failure_reason at that moment, so a test can change them
// between calls.
LaunchRecorder::LaunchRecorder()
{
    set_launcher(this);
}

LaunchRecorder::~LaunchRecorder()
{
    set_launcher(nullptr);
}

LaunchResult LaunchRecorder::answer() const
{
    return succeed ? LaunchResult{} : LaunchResult::failed(failure_reason);
}

LaunchResult LaunchRecorder::open_url(const QUrl& url)
{
    launched.append(url);
    return answer();
}

LaunchResult LaunchRecorder::open_file_passing(const QString& path, int inherited_descriptor)
{
    // Stored as a file URL, so files and URLs share one list in call order.
    launched.append(QUrl::fromLocalFile(path));
    passed_descriptors.append(inherited_descriptor);
    return answer();
}

LaunchResult LaunchRecorder::start_program(const ProgramStart& start)
{
    programs.append(start);
    return answer();
}

} // namespace brindle::test
