#include "ui/Application.h"

namespace lumentra::ui {

Application& Application::sharedApplication()
{
    static Application* application = new Application();
    return *application;
}

} // namespace lumentra::ui
