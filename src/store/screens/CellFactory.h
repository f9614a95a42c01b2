#pragma once
// Makes table cells from their interface files: the named file is loaded with the process's factory as its
// owner, which connects the factory's `cell` outlet to the file's cell; the factory hands that cell over and
// clears the outlet. Main thread only.
#include <memory>
#include <string>

namespace lumentra {

namespace ui {
class TableViewCell;
}

class CellFactory {
public:
    // The process's factory, made on first use and never freed.
    static CellFactory& sharedInstance();
    // A new cell from the interface file `nibName`; null (logged) for a name no file has.
    static std::shared_ptr<ui::TableViewCell> cellWithNibNamed(const std::string& nibName);

    // The outlet; empty between loads.
    std::shared_ptr<ui::TableViewCell> cell;

private:
    CellFactory() = default;
    // Loads the file with this factory as owner; false when no file has that name.
    bool loadNibNamed(const std::string& nibName);
};

} // namespace lumentra
