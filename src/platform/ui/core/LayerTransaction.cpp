/*
 * Keeps a stack of open transactions in g_open, whose top entry decides whether actions are
 * disabled.
 */
#include "ui/core/LayerTransaction.h"

#include <vector>

namespace lumentra::ui {

namespace {
// One entry per open transaction: whether it disables actions.
std::vector<bool> g_open;
} // namespace

void LayerTransaction::begin()
{
    // Read before the push, so the new entry copies the outer setting, or false when none is open.
    g_open.push_back(disableActions());
}

void LayerTransaction::setDisableActions(bool disable)
{
    if (!g_open.empty()) g_open.back() = disable;
}

void LayerTransaction::commit()
{
    if (!g_open.empty()) g_open.pop_back();
}

bool LayerTransaction::disableActions()
{
    return !g_open.empty() && g_open.back();
}

void LayerTransaction::performWithoutActions(const std::function<void()>& block)
{
    if (!block) return;
    begin();
    setDisableActions(true);
    // Commits on leaving the scope, even when the block throws, so the stack stays balanced.
    struct Closer {
        ~Closer() { LayerTransaction::commit(); }
    } closer;
    block();
}

} // namespace lumentra::ui
