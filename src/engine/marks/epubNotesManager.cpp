#include "engine/marks/epubNotesManager.h"

namespace lumentra {

epubNotesManager::epubNotesManager(CommonBookCache& cache)
    : m_cache(&cache)
{
}

} // namespace lumentra
