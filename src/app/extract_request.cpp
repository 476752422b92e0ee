// The single ExtractRequest instance.
#include "app/extract_request.h"

using brindle::app::extract_request;

namespace brindle::app {

ExtractRequest& extract_request()
{
    static ExtractRequest request;
    return request;
}

} // namespace brindle::app
