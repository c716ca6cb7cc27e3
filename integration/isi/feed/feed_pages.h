// The page count of a feed written out as a TIFF file: the feed is outside data.
#pragma once

#include <cstdint>
#include <string>

namespace feed_isd {

// The pages of the TIFF file, each with a width and a length (at most 100,000); 0 when
// libtiff cannot read it or a page has no size. libtiff stays quiet meanwhile.
int32_t PagesOf(const std::string& file);

} // namespace feed_isd
