#include <cstdio>

int main() {
    std::puts("usage: bridgesim --model QMB-5R|QMB-5|QMB-4|QMB-4W|QMF-5 --link PATH");
    return 2;
}
