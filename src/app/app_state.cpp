// The single AppState instance.
#include "app/app_state.h"

using brindle::app::app_state;

namespace brindle::app {

AppState& app_state()
{
    static AppState state;
    return state;
}

} // namespace brindle::app
