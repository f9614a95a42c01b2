#pragma once
// Names of the toolkit's event classes, for headers that only pass them along.
#include <memory>
#include <vector>

namespace lumentra::ui {

class Event;
class GestureRecognizer;
class Responder;
class Touch;
class TouchDispatcher;
class View;
class Window;

// The touches of one delivery, in the order they began.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace lumentra::ui
