// Reads an array and a dictionary of n entries each, in binary and XML form, through the application's reader and
// through libplist's readers (parse only, no walk), and prints the seconds each took.
//   bench_plist_read [n ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <plist/plist.h>

#include "foundation/PropertyList.h"

using namespace lumentra::fnd;

namespace {

// Runs the work once and returns the wall time it took. The work's own result has to leave through
// what the callable captures.
template <class F> double seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<uint32_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    // Without arguments three sizes are timed, far enough apart to show how the time grows with
    // the number of entries.
    if (sizes.empty()) sizes = { 10000, 50000, 200000 };
    std::printf("%-8s %-10s %-7s %12s %12s\n", "entries", "container", "form", "ours (s)", "libplist (s)");
    for (uint32_t n : sizes) {
        for (bool dictionary : { false, true }) {
            Value value;
            if (dictionary) {
                Dictionary items;
                // The keys k0, k1, k2 and so on are all different, so the dictionary really holds
                // n entries.
                for (uint32_t i = 0; i < n; ++i) items.emplace("k" + std::to_string(i), Value::integer(i));
                value = Value::dictionary(std::move(items));
            } else {
                Array items;
                for (uint32_t i = 0; i < n; ++i) items.push_back(Value::integer(i));
                value = Value::array(std::move(items));
            }
            for (PropertyListFormat format : { PropertyListFormat::Binary, PropertyListFormat::XML }) {
                // Written once, outside the timing, so both readers get the same bytes.
                auto bytes = dataFromPropertyList(value, format);
                if (!bytes) return 1;
                bool read = false;
                // Only whether the read succeeded is kept. The value itself is a temporary that is
                // destroyed inside the lambda, so the time covers building and releasing it.
                double ours = seconds([&] { read = propertyListFromData(*bytes).has_value(); });
                // The time of a failed read would say nothing, so the program stops with status 1
                // and prints no row for it.
                if (!read) return 1;
                double theirs = seconds([&] {
                    plist_t root = nullptr;
                    auto* chars = reinterpret_cast<const char*>(bytes->data());
                    // libplist takes the length as 32 bits, hence the narrowing from size_t.
                    auto length = static_cast<uint32_t>(bytes->size());
                    if (format == PropertyListFormat::Binary)
                        plist_from_bin(chars, length, &root);
                    else
                        plist_from_xml(chars, length, &root);
                    // Inside the timing, to match the other reader, whose value is released there
                    // as well.
                    plist_free(root);
                });
                std::printf("%-8u %-10s %-7s %12.4f %12.4f\n", n, dictionary ? "dictionary" : "array",
                    format == PropertyListFormat::Binary ? "binary" : "xml", ours, theirs);
            }
        }
    }
    return 0;
}
