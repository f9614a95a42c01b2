#pragma once
// Registers every sharing service of this build by its id, so that the share sheet offers it and the offline queue
// can replay its shares. Called once at launch, before the queue is flushed; calling it again changes nothing.
namespace lumentra {

void registerShareServices();

} // namespace lumentra
