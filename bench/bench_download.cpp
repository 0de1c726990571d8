// Downloads one camera file with the download engine and prints the throughput and this
// process's peak memory, for comparison with curl on the same server and file.
// usage: bench_download HOST:PORT URI FOLDER

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "album/download_engine.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_download HOST:PORT URI FOLDER\n");
        return 2;
    }
    solvikar::DownloadTarget target{argv[1], "bench", argv[3]};
    solvikar::DownloadControl control;
    std::string uri = argv[2];
    std::string saved;
    auto start = std::chrono::steady_clock::now();
    int rc = solvikar::DownloadOneFile(1, 1, {uri.substr(uri.rfind('/') + 1), uri}, target, control, &saved);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 1) {
        std::fprintf(stderr, "bench_download: result %d\n", rc);
        return 1;
    }
    FILE* f = std::fopen(saved.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long long bytes = std::ftell(f);
    std::fclose(f);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes=%lld seconds=%.3f mib_per_s=%.1f peak_rss_kib=%ld path=%s\n", bytes, seconds,
                bytes / seconds / (1 << 20), usage.ru_maxrss, saved.c_str());
    return 0;
}
