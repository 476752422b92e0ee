// The single AppState instance.
#include "app/app_state.h"

AppState& app_state()
{
    static AppState state;
    return state;
}
