// Stands in for a sound card in the playback tests: ALSA's file plugin pipes
// what is played into this program, which takes it at the pace of a device
// playing it and writes it to a file.
//
//   stcr_realtime_sink BYTES_PER_SECOND OUTPUT_FILE

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const long long bytesPerSecond = std::atoll(argv[1]);
    std::FILE *out = std::fopen(argv[2], "wb");
    if (bytesPerSecond <= 0 || !out)
        return 2;

    // A small pipe keeps the player from running far ahead of the pace.
#ifdef F_SETPIPE_SZ
    fcntl(STDIN_FILENO, F_SETPIPE_SZ, 4096);
#endif

    const auto begin = std::chrono::steady_clock::now();
    const size_t chunk = size_t(bytesPerSecond / 50 + 1);
    std::vector<char> buffer(chunk);
    long long total = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), chunk);
        if (got <= 0)
            break;
        std::fwrite(buffer.data(), 1, size_t(got), out);
        std::fflush(out);
        total += got;
        std::this_thread::sleep_until(begin + std::chrono::microseconds(total * 1000000 / bytesPerSecond));
    }
    std::fclose(out);
    return 0;
}
