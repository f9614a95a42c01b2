#pragma once
// Makes a layout strategy from its type number (0 vertical, 1 horizontal, 2 paged left to right, 3 paged top
// to bottom); null for any other number.
#include <memory>

#include "library/grid/GVGridViewLayoutStrategy.h"

namespace lumentra::library {

class GVGridViewLayoutStrategyFactory {
public:
    static std::unique_ptr<GVGridViewLayoutStrategy> strategyFromType(int type);
};

} // namespace lumentra::library
