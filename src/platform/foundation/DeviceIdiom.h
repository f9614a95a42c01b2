#pragma once
// Which kind of device the application runs as, for code below the toolkit (the book engine sizes covers and
// converts screen densities by it). The toolkit's device profile keeps its idiom here, so both always agree; a
// phone unless start-up, the tool or a test says otherwise. Safe to read from any thread.
namespace lumentra::fnd {

enum class DeviceIdiom : unsigned char { Phone, Pad };

DeviceIdiom deviceIdiom();
void setDeviceIdiom(DeviceIdiom idiom);
inline bool isPadIdiom()
{
    return deviceIdiom() == DeviceIdiom::Pad;
}

} // namespace lumentra::fnd
