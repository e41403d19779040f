// The executable that owns the interface tests' precompiled header; it is built, never run.
int main() {
    return 0;
}
