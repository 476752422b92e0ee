// A launcher that records what the program would have opened.
#include "common/launch_recorder.h"

using brindle::app::set_launcher;

namespace brindle::test {

LaunchRecorder::LaunchRecorder()
{
    set_launcher(this);
}

LaunchRecorder::~LaunchRecorder()
{
    set_launcher(nullptr);
}

bool LaunchRecorder::open_url(const QUrl& url)
{
    launched.append(url);
    return succeed;
}

} // namespace brindle::test
