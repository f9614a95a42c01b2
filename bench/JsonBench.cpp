// Decodes one JSON document with each facility, values built, and prints the best of a few runs in seconds:
//   bench_json FILE [RUNS]
// Lines read "<facility> <seconds>"; the tree is freed outside the timed part, as Python's json.loads is timed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "util/json/jsoncodec/JSONDecoder.h"
#include "util/json/trace/TRJSON.h"
#include "util/json/yajl/YAJL.h"

using namespace lumentra;

namespace {

double best(int runs, const std::function<std::optional<fnd::Value>()>& decode)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        std::optional<fnd::Value> value = decode();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!value) {
            std::fprintf(stderr, "decoding failed\n");
            std::exit(1);
        }
        fastest = std::min(fastest, seconds);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_json FILE [RUNS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    fnd::Value data = fnd::Value::data(text.data(), text.size());

    std::printf("yajl %.3f\n", best(runs, [&] {
        std::optional<fnd::Error> error;
        return yajl_JSONWithOptions(data, 0, &error);
    }));
    std::printf("jsoncodec %.3f\n", best(runs, [&] {
        JSONDecoder decoder;
        return decoder.objectWithUTF8String(text.data(), text.size());
    }));
    std::printf("jsoncodec-mutable %.3f\n", best(runs, [&] {
        JSONDecoder decoder;
        return decoder.mutableObjectWithUTF8String(text.data(), text.size());
    }));
    std::printf("trace %.3f\n", best(runs, [&] {
        TRJSON json;
        return json.objectWithString(text);
    }));
    return 0;
}
