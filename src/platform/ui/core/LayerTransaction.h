#pragma once
// Groups changes to layers and views. Inside a transaction whose actions are disabled, changes apply at once,
// even within an open view animation block, which does not record them. Transactions nest; an inner one
// starts with its outer one's setting. Main thread only.
#include <functional>

namespace lumentra::ui {

class LayerTransaction {
public:
    static void begin();
    // Ignored without an open transaction.
    static void setDisableActions(bool disable);
    static void commit();
    // Whether the innermost open transaction disables actions.
    static bool disableActions();

    // Runs `block` in a transaction without actions; a null block does nothing.
    static void performWithoutActions(const std::function<void()>& block);
};

} // namespace lumentra::ui
