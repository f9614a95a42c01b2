#pragma once
// The reader settings' switch row: a cell with a switch at its right, laid on the cell itself.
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

private:
    std::shared_ptr<ui::Switch> m_switcher;
};

} // namespace lumentra
