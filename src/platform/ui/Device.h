#pragma once
// The device profile: which kind of device the application runs as. A phone unless tests or the tool say
// otherwise.
#include <atomic>
#include <cstdint>

namespace lumentra::ui {

enum class UserInterfaceIdiom : uint8_t { Phone, Pad };

class Device {
public:
    // Created on first use; never destroyed.
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom.load(); }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom.store(idiom); }

private:
    Device() = default;
    std::atomic<UserInterfaceIdiom> m_idiom { UserInterfaceIdiom::Phone };
};

} // namespace lumentra::ui
