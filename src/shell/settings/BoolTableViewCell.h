#pragma once
// The reader settings' switch row: a cell with a switch at its right, laid on the cell itself. The title ends
// before the switch, in a smaller font where it would not fit.
#include <memory>
#include <string>

#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace ui {
class Switch;
}

class BoolTableViewCell : public ui::TableViewCell {
public:
    BoolTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    ui::Switch& switcher() { return *m_switcher; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Switch> m_switcher;
};

} // namespace lumentra
