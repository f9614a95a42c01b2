// The store catalog over one store reply: the whole refresh (request, reply file, apply, save) with the longest the
// main loop went without turning meanwhile, then the reply (fetched again into a file of the bench's own, since
// the catalog removes its reply file once used) read, applied again, saveCache and loadCache alone, each the best
// of a few runs; and the SQL file that says what saveCache does, for the sqlite3 shell to run beside it.
// bench/catalog.sh runs it.
//   bench_catalog HOME STORE_ADDRESS SEED SQL_OUT
// Prints "refresh S", "block S", "read S", "apply S", "save S", "load S" (seconds), the reply's size and the
// catalog's size.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "store/catalog/epubShopManager.h"

using namespace lumentra;

namespace {

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, secondsOf(work));
    return best;
}

std::string literal(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The statements saveCache runs, with their values written out, in its order.
void writeSql(const epubShopManager& catalog, const std::string& path)
{
    std::ofstream sql(path);
    sql << "BEGIN EXCLUSIVE TRANSACTION;\nDELETE FROM categories;\nDELETE FROM merchandises;\n"
           "DELETE FROM categories_merchandises;\n";
    for (const auto& [id, category] : catalog.categories()) {
        if (id == epubShopManager::kAllCategoryId) continue;
        sql << "insert into categories (id, name, sort_order, thumb_url) values (" << literal(id) << ", "
            << literal(category->name()) << ", " << category->sortOrder() << ", " << literal(category->thumbURL())
            << ");\n";
        for (const auto& item : category->merchandises())
            sql << "insert into categories_merchandises (category_id, merchandise_id) values (" << literal(id) << ", "
                << literal(item->merchandiseId()) << ");\n";
    }
    for (const auto& [id, item] : catalog.merchandises())
        sql << "insert into merchandises (id, name, description, link, type, author, purchased, price, thumb_url) "
               "values ("
            << literal(id) << ", " << literal(item->name()) << ", " << literal(item->description()) << ", "
            << literal(item->downloadLink()) << ", " << item->type() << ", " << literal(item->author()) << ", "
            << (item->purchased() ? 1 : 0) << ", " << item->price() << ", " << literal(item->thumbURL()) << ");\n";
    sql << "COMMIT TRANSACTION;\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_catalog HOME STORE_ADDRESS SEED SQL_OUT\n");
        return 64;
    }
    fnd::RunLoop::setMainThread();
    fnd::setLogLevel(fnd::LogLevel::Error);
    fnd::AppHome::setRoot(argv[1]);
    int status = 0;
    {
        // From the catalog's making (its seed opened and loaded, a few rows) to its refresh saved.
        // A timer every millisecond shows how long the main loop went without turning.
        std::unique_ptr<epubShopManager> made;
        auto lastTurn = std::chrono::steady_clock::now();
        double block = 0;
        auto turned = [&] {
            const auto now = std::chrono::steady_clock::now();
            block = std::max(block, std::chrono::duration<double>(now - lastTurn).count());
            lastTurn = now;
        };
        const double refresh = secondsOf([&] {
            made = std::make_unique<epubShopManager>(epubShopManager::Configuration { argv[2], argv[3] });
            lastTurn = std::chrono::steady_clock::now();
            auto timer = fnd::RunLoop::main().addTimer(0.001, fnd::Repeats::Yes, [&](fnd::Timer&) { turned(); });
            fnd::RunLoop::main().runUntil([&] { return !made->isRefreshing(); }, 120);
            turned();
            timer->invalidate();
        });
        epubShopManager& catalog = *made;
        if (catalog.merchandises().empty()) {
            std::fprintf(stderr, "the store's reply was not applied\n");
            status = 1;
        }
        writeSql(catalog, argv[4]);
        const std::string reply = fnd::AppHome::cachesPath() + "/bench-reply.plist";
        fnd::URLRequest request(std::string(argv[2]) + "/shop.plist");
        request.setMaximumBodyLength(epubShopManager::kMaximumReplyLength);
        std::optional<fnd::Data> body = fnd::URLConnection::sendSynchronousRequest(request, nullptr, nullptr);
        if (body)
            std::ofstream(reply, std::ios::binary)
                .write(reinterpret_cast<const char*>(body->data()), static_cast<std::streamsize>(body->size()));
        const double read = bestOf(3, [&] { fnd::readPropertyListFile(reply); });
        const double apply = bestOf(3, [&] { catalog.reloadCacheWithFile(reply); });
        const double save = bestOf(5, [&] { catalog.saveCache(); });
        const double load = bestOf(5, [&] { catalog.loadCache(); });
        std::printf("refresh %.4f\nblock %.4f\nread %.4f\napply %.4f\nsave %.4f\nload %.4f\n", refresh, block, read,
            apply, save, load);
        std::printf("reply %zu\n", body ? body->size() : size_t(0));
        std::printf("items %zu\ncategories %zu\n", catalog.merchandises().size(), catalog.categories().size() - 1);
    }
    fnd::BackgroundWork::finish();
    return status;
}
