#pragma once
// The screen that opened the dictionary, as the dictionary sees it: the one that takes it away again.
namespace lumentra {

class DictionaryHost {
public:
    virtual ~DictionaryHost() = default;
    virtual void hideDictionaryPopover() = 0;
};

} // namespace lumentra
