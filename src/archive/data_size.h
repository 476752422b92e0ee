// How an amount of data is shown to people: "512 B", "1.5 MiB", "2.0 TiB".
#pragma once

#include <QString>

namespace brindle::archive {

// The amount in the largest binary unit it reaches (B, KiB, MiB, GiB, TiB, PiB, EiB), with one
// decimal from KiB on.
QString data_size_text(double bytes);

} // namespace brindle::archive
