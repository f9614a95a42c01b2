#pragma once
// The screen of a folder's books: a plain screen with nothing of its own, which no screen opens yet.
#include "ui/controllers/ViewController.h"

namespace lumentra {

class epubFolderViewController : public ui::ViewController { };

} // namespace lumentra
