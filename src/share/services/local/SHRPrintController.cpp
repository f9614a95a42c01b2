/*
 * Keeps one process-wide slot for the print controller: install replaces or clears what it holds,
 * and sharedPrintController hands out a shared owner, null until one is installed.
 */
#include "share/services/local/SHRPrintController.h"

namespace lumentra {

namespace {

std::shared_ptr<SHRPrintController>& installedPrintController()
{
    static std::shared_ptr<SHRPrintController> controller;
    return controller;
}

} // namespace

std::shared_ptr<SHRPrintController> SHRPrintController::sharedPrintController()
{
    return installedPrintController();
}

void SHRPrintController::install(std::shared_ptr<SHRPrintController> controller)
{
    installedPrintController() = std::move(controller);
}

} // namespace lumentra
