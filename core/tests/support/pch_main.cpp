// The executable that owns the core tests' precompiled header; it is built, never run.
int main() {
    return 0;
}
