#pragma once
// Asked by the stock share sheet and menu before a service shares their item: false stops that share.
namespace lumentra {

class SHRItem;
class SHRSharer;

class SHRShareItemDelegate {
public:
    virtual ~SHRShareItemDelegate() = default;
    virtual bool aboutToShareItem(const SHRItem& item, SHRSharer& sharer) = 0;
};

} // namespace lumentra
