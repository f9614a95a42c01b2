#pragma once
// Whoever opened the reading screen (a shelf): told once, while the screen closes and before it leaves the
// navigation stack, that reading has ended. Main thread.
namespace lumentra {

class EMBookViewDelegateOwner {
public:
    virtual ~EMBookViewDelegateOwner() = default;
    virtual void closeBook() = 0;
};

} // namespace lumentra
