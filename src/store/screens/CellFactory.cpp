/*
 * Loads a cell by interface name into the shared factory's outlet, then moves it out to the
 * caller; a name that matches no known interface is logged and gives null.
 */
#include "store/screens/CellFactory.h"

#include <utility>

#include "foundation/Log.h"
#include "store/screens/epubShopMerchandisesCellNib.h"

namespace lumentra {

CellFactory& CellFactory::sharedInstance()
{
    static auto* factory = new CellFactory();
    return *factory;
}

bool CellFactory::loadNibNamed(const std::string& nibName)
{
    if (nibName == epubShopMerchandisesCellNib::kName) {
        cell = epubShopMerchandisesCellNib::load();
        return true;
    }
    return false;
}

std::shared_ptr<ui::TableViewCell> CellFactory::cellWithNibNamed(const std::string& nibName)
{
    CellFactory& factory = sharedInstance();
    if (!factory.loadNibNamed(nibName)) {
        fnd::logf(fnd::LogLevel::Error, "No interface file is named %s", nibName.c_str());
        return nullptr;
    }
    // Emptying the outlet leaves the caller as owner, so the factory does not keep the cell alive.
    return std::exchange(factory.cell, nullptr);
}

} // namespace lumentra
