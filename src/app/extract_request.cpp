// The single ExtractRequest instance.
#include "app/extract_request.h"

namespace brindle::app {

ExtractRequest& extract_request()
{
    static ExtractRequest request;
    return request;
}

} // namespace brindle::app
