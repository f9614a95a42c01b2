/*
 * Turns a type number into a new strategy that the caller owns and must still set up and rebase
 * before querying it.
 */
#include "library/grid/GVGridViewLayoutStrategyFactory.h"

#include "library/grid/GVGridViewLayoutHorizontalPagedLTRStrategy.h"
#include "library/grid/GVGridViewLayoutHorizontalPagedTTBStrategy.h"
#include "library/grid/GVGridViewLayoutVerticalStrategy.h"

namespace lumentra::library {

std::unique_ptr<GVGridViewLayoutStrategy> GVGridViewLayoutStrategyFactory::strategyFromType(int type)
{
    switch (type) {
    case 0:
        return std::make_unique<GVGridViewLayoutVerticalStrategy>();
    case 1:
        return std::make_unique<GVGridViewLayoutHorizontalStrategy>();
    case 2:
        return std::make_unique<GVGridViewLayoutHorizontalPagedLTRStrategy>();
    case 3:
        return std::make_unique<GVGridViewLayoutHorizontalPagedTTBStrategy>();
    // No fallback layout is chosen, so the result has to be tested before use.
    default:
        return nullptr;
    }
}

} // namespace lumentra::library
