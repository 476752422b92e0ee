// The single ExtractRequest instance.
#include "app/extract_request.h"

ExtractRequest& extract_request()
{
    static ExtractRequest request;
    return request;
}
